'use strict';
// What the double's own tests share: starting a double on a free port (its certificate made
// for the run) and one HTTPS request to it as the client makes them.
const https = require('https');
const fs = require('fs');
const path = require('path');
const { spawn } = require('child_process');

function startDouble() {
  return new Promise((resolve, reject) => {
    const child = spawn(process.execPath, [path.join(__dirname, '..', 'server.js'), '--port', '0'],
                        { stdio: ['ignore', 'pipe', 'inherit'] });
    let out = '';
    child.stdout.on('data', (d) => {
      out += d;
      const m = /ZZ_SERVICE_READY port=(\d+) ca=(\S+)/.exec(out);
      if (m) resolve({ child, port: Number(m[1]), ca: fs.readFileSync(m[2]) });
    });
    child.on('exit', (code) => reject(new Error('double exited ' + code)));
  });
}

function request(d, method, p, body, token, extraHeaders = {}) {
  return new Promise((resolve, reject) => {
    const data = body === undefined ? undefined : Buffer.from(JSON.stringify(body));
    const headers = { Accept: 'application/json', ...extraHeaders };
    if (data) headers['Content-Type'] = 'application/json';
    if (token) headers.Authorization = 'Bearer ' + token;
    const req = https.request({ host: '127.0.0.1', port: d.port, method, path: p, ca: d.ca, headers }, (res) => {
      let text = '';
      res.on('data', (c) => { text += c; });
      res.on('end', () => resolve({ status: res.statusCode, json: text ? JSON.parse(text) : null }));
    });
    req.on('error', reject);
    if (data) req.write(data);
    req.end();
  });
}

module.exports = { startDouble, request };
