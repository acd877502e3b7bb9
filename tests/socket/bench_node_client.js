'use strict';
// Reference reader for the socket throughput run: node's socket.io-client connects to the
// double with a token, asks the double to flood `count` events and reports how long it took
// to read them all.
//   node bench_node_client.js <port> <ca file> <token> <user id> <count>
const fs = require('fs');
const https = require('https');
const path = require('path');
const { io } = require(path.join(__dirname, '..', 'service', 'node_modules', 'socket.io-client'));

const [port, caFile, token, userId, countText] = process.argv.slice(2);
const count = Number(countText);
const ca = fs.readFileSync(caFile);

function control(p, body) {
  return new Promise((resolve, reject) => {
    const data = Buffer.from(JSON.stringify(body));
    const req = https.request({ host: '127.0.0.1', port, method: 'POST', path: p, ca,
                                headers: { 'Content-Type': 'application/json' } }, (res) => {
      res.resume();
      res.on('end', resolve);
    });
    req.on('error', reject);
    req.end(data);
  });
}

const socket = io(`https://127.0.0.1:${port}`, {
  path: '/socket.io/', transports: ['websocket'], ca, auth: { token }, reconnection: false,
});
let seen = 0;
let started = 0n;
socket.on('zz_flood', () => {
  seen += 1;
  if (seen === count) {
    const ms = Number(process.hrtime.bigint() - started) / 1e6;
    process.stdout.write(JSON.stringify({ count, ms }) + '\n');
    socket.close();
    process.exit(0);
  }
});
socket.on('connect', () => {
  started = process.hrtime.bigint();
  control('/__control/flood', { userId, count, event: 'zz_flood' }).catch((e) => {
    process.stderr.write(String(e) + '\n');
    process.exit(1);
  });
});
socket.on('connect_error', (e) => {
  process.stderr.write('connect_error ' + e.message + '\n');
  process.exit(1);
});
setTimeout(() => { process.stderr.write(`timed out after ${seen} events\n`); process.exit(1); }, 120000);
