'use strict';
// The call routes: the ICE servers in their shapes, the ending requests, and the relay of
// call signalling between two signed-in users with the sender stamped.
const test = require('node:test');
const assert = require('node:assert');
const { io } = require('socket.io-client');
const { startDouble, request } = require('../lib/test-client');

const tokenOf = async (d, email) => (await request(d, 'POST', '/__control/issue-tokens', { email })).json.accessToken;
const connect = (d, token) => new Promise((resolve, reject) => {
  const s = io(`https://127.0.0.1:${d.port}`, {
    path: '/socket.io/', transports: ['websocket'], ca: d.ca, auth: { token }, reconnection: false,
  });
  s.on('connect', () => resolve(s));
  s.on('connect_error', reject);
});
const rawGet = (d, p, token) => new Promise((resolve, reject) => {
  const req = require('https').request({ host: '127.0.0.1', port: d.port, path: p, ca: d.ca,
                                          headers: { Authorization: 'Bearer ' + token } }, (res) => {
    let text = '';
    res.on('data', (c) => { text += c; });
    res.on('end', () => resolve(text));
  });
  req.on('error', reject);
  req.end();
});
const next = (socket, event) => new Promise((resolve) => socket.once(event, resolve));

test('ICE servers in each shape the service may answer', async () => {
  const d = await startDouble();
  try {
    const token = await tokenOf(d, 'demo@zazi.test');
    const servers = [{ urls: ['turn:127.0.0.1:3478'], username: 'u@x', credential: 'p:1' }];
    const cases = [
      [{}, 200, { iceServers: [{ urls: 'stun:127.0.0.1:3478' }] }],
      [{ turn: 'array', turnServers: servers }, 200, servers],
      [{ turn: '500' }, 500, { error: 'turn unavailable' }],
    ];
    for (const [control, status, body] of cases) {
      await request(d, 'POST', '/__control/calls', control);
      const r = await request(d, 'GET', '/api/turn-credentials', undefined, token);
      assert.strictEqual(r.status, status, JSON.stringify(control));
      assert.deepStrictEqual(r.json, body);
    }
    await request(d, 'POST', '/__control/calls', { turn: 'garbage' });
    assert.strictEqual(await rawGet(d, '/api/turn-credentials', token), '{"iceServers": [');
    await request(d, 'POST', '/__control/calls', { delayMs: 300 });
    const t0 = Date.now();
    await request(d, 'GET', '/api/turn-credentials', undefined, token);
    assert.ok(Date.now() - t0 >= 300);
    const end = await request(d, 'POST', '/api/calls/end', { callId: 'x', source: 'screen' }, token);
    assert.strictEqual(end.status, 200);
    const log = (await request(d, 'GET', '/__control/calls/log')).json;
    assert.deepStrictEqual(log.requests.at(-1).body, { callId: 'x', source: 'screen' });
  } finally {
    d.child.kill();
  }
});

test('signalling is relayed with the sender stamped, endings renamed', async () => {
  const d = await startDouble();
  const sockets = [];
  try {
    const demo = await connect(d, await tokenOf(d, 'demo@zazi.test'));
    const boris = await connect(d, await tokenOf(d, 'boris@zazi.test'));
    sockets.push(demo, boris);
    const me = (await request(d, 'GET', '/api/auth/me', undefined, await tokenOf(d, 'demo@zazi.test'))).json;
    const demoId = me._id || (me.user && me.user._id);
    const borisId = '6650a0000000000000000003';
    await request(d, 'POST', '/__control/calls', { confirm: 'before' });

    let got = next(demo, 'call_offer');
    boris.emit('call_offer', { to: demoId, chatId: 'c1', isVideo: false, callSessionId: 's1', offer: { type: 'offer', sdp: 'v=0' } });
    const offer = await got;
    assert.strictEqual(offer.from, borisId);
    assert.strictEqual(offer.fromName, 'Борис &amp;amp; Ко');
    assert.strictEqual(offer.offer.sdp, 'v=0');

    const order = [];
    const confirmed = next(boris, 'call_accept_confirmed').then(() => order.push('confirmed'));
    const answered = next(boris, 'call_answer').then((a) => { order.push('answer'); return a; });
    demo.emit('call_answer', { to: borisId, chatId: 'c1', callSessionId: 's1', answer: { type: 'answer', sdp: 'v=1' } });
    const answer = (await Promise.all([confirmed, answered]))[1];
    assert.deepStrictEqual(order, ['confirmed', 'answer']);
    assert.strictEqual(answer.from, demoId);

    got = next(boris, 'ice_candidate');
    demo.emit('ice_candidate', { to: borisId, chatId: 'c1', callSessionId: 's1', candidate: { candidate: 'candidate:1', sdpMid: '', sdpMLineIndex: 0 } });
    assert.deepStrictEqual((await got).candidate, { candidate: 'candidate:1', sdpMid: '', sdpMLineIndex: 0 });

    for (const [sent, received] of [['call_hangup', 'call_ended_by_partner'], ['call_cancel', 'call_canceled_incoming'],
                                    ['call_reject', 'call_rejected_by_partner']]) {
      got = next(boris, received);
      demo.emit(sent, { to: borisId, chatId: 'c1', duration: '00:05', callSessionId: 's1' });
      assert.deepStrictEqual(await got, { from: demoId, chatId: 'c1', callSessionId: 's1' });
    }
    got = next(boris, 'call_force_end');
    await request(d, 'POST', '/__control/calls/emit', { userId: borisId, event: 'call_force_end', payload: { callSessionId: 's1' } });
    assert.deepStrictEqual(await got, { callSessionId: 's1' });
  } finally {
    for (const s of sockets) s.close();
    d.child.kill();
  }
});
