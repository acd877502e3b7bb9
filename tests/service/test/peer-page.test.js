'use strict';
// The browser peer page: its files and the Socket.IO client it loads (from under /peer/) are
// served, and the reports it posts come back in order, by page and by step.
const test = require('node:test');
const assert = require('node:assert');
const https = require('https');
const { startDouble, request } = require('../lib/test-client');

const get = (d, p) => new Promise((resolve, reject) => {
  https.get({ host: '127.0.0.1', port: d.port, path: p, ca: d.ca }, (res) => {
    let text = '';
    res.on('data', (c) => { text += c; });
    res.on('end', () => resolve({ status: res.statusCode, type: String(res.headers['content-type']), text }));
  }).on('error', reject);
});

test('the page, its scripts and the socket client are served', async () => {
  const d = await startDouble();
  try {
    const page = await get(d, '/peer/?user=anna@zazi.test&answer=auto');
    assert.strictEqual(page.status, 200);
    assert.match(page.type, /text\/html/);
    for (const label of ['Позвонить', 'Ответить', 'Завершить']) assert.ok(page.text.includes(`>${label}<`), label);
    for (const [p, marker] of [['/peer/peer.js', "socket.emit('call_offer'"],
                               ['/peer/recorder.js', "registerProcessor('recorder'"],
                               ['/peer/socket.io.js', 'io']]) {
      const r = await get(d, p);
      assert.strictEqual(r.status, 200, p);
      assert.match(r.type, /javascript/, p);
      assert.ok(r.text.includes(marker), p);
    }
    assert.strictEqual((await get(d, '/peer/missing.js')).status, 404);
  } finally {
    d.child.kill();
  }
});

test('each file served to a named page is among its reports', async () => {
  const d = await startDouble();
  try {
    assert.strictEqual((await get(d, '/peer/?user=anna@zazi.test&name=p1')).status, 200);
    const script = await new Promise((resolve, reject) => {
      https.get({ host: '127.0.0.1', port: d.port, path: '/peer/peer.js', ca: d.ca,
                  headers: { Referer: `https://127.0.0.1:${d.port}/peer/?name=p1` } }, (res) => {
        res.resume();
        res.on('end', () => resolve(res.statusCode));
      }).on('error', reject);
    });
    assert.strictEqual(script, 200);
    assert.strictEqual((await get(d, '/peer/recorder.js')).status, 200);  // no page named: not kept
    const served = (await request(d, 'GET', '/__control/peer/reports?name=p1&step=served')).json;
    assert.deepStrictEqual(served.map((r) => r.path), ['/', '/peer.js']);
    assert.deepStrictEqual((await request(d, 'GET', '/__control/peer/reports?step=served')).json.length, 2);
  } finally {
    d.child.kill();
  }
});

test('reports come back in order, by page and by step', async () => {
  const d = await startDouble();
  try {
    const sent = [['a', 'ready'], ['b', 'ready'], ['a', 'state', { state: 'connected' }], ['a', 'ready']];
    for (const [name, step, extra] of sent) {
      assert.strictEqual((await request(d, 'POST', '/__control/peer/report', { name, step, ...extra })).status, 200);
    }
    const byPage = (await request(d, 'GET', '/__control/peer/reports?name=a')).json;
    assert.deepStrictEqual(byPage.map((r) => r.step), ['ready', 'state', 'ready']);
    assert.strictEqual(byPage[1].state, 'connected');
    const byStep = (await request(d, 'GET', '/__control/peer/reports?step=ready')).json;
    assert.deepStrictEqual(byStep.map((r) => r.name), ['a', 'b', 'a']);
    assert.strictEqual((await request(d, 'POST', '/__control/peer/report', { step: 'ready' })).status, 400);
    await request(d, 'POST', '/__control/peer/clear');
    assert.deepStrictEqual((await request(d, 'GET', '/__control/peer/reports')).json, []);
  } finally {
    d.child.kill();
  }
});
