'use strict';
// The double itself: starts over HTTPS, answers REST with a bearer token, accepts a Socket.IO
// connect with a good token and refuses a bad one with a message that names the token.
const test = require('node:test');
const assert = require('node:assert');
const { io } = require('socket.io-client');
const { startDouble, request } = require('../lib/test-client');

function connect(d, token) {
  return io(`https://127.0.0.1:${d.port}`, {
    path: '/socket.io/', transports: ['websocket'], ca: d.ca, auth: { token }, reconnection: false,
  });
}

test('REST and Socket.IO round trip over HTTPS', async () => {
  const d = await startDouble();
  try {
    const bad = await request(d, 'POST', '/api/auth/login', { email: 'demo@zazi.test', password: 'x' });
    assert.strictEqual(bad.status, 401);
    const login = await request(d, 'POST', '/api/auth/login', { email: 'demo@zazi.test', password: 'demo-pass-2026' });
    assert.strictEqual(login.status, 200);
    const me = await request(d, 'GET', '/api/auth/me', undefined, login.json.accessToken);
    assert.strictEqual(me.json.email, 'demo@zazi.test');
    assert.strictEqual(me.json.password, undefined);

    const refused = await new Promise((resolve) => {
      const s = connect(d, 'not-a-token');
      s.on('connect_error', (e) => { s.close(); resolve(e.message); });
    });
    assert.match(refused.toUpperCase(), /TOKEN/);

    const event = await new Promise((resolve, reject) => {
      const s = connect(d, login.json.accessToken);
      s.on('connect_error', reject);
      s.on('hello', (payload) => { s.close(); resolve(payload); });
      s.on('connect', async () => {
        await request(d, 'POST', '/__control/emit', { userId: login.json.user._id, event: 'hello', payload: { n: 1 } });
      });
    });
    assert.deepStrictEqual(event, { n: 1 });

    const expired = await request(d, 'POST', '/__control/expire-token', { token: login.json.accessToken });
    assert.strictEqual(expired.json.expired, 1);
    const after = await request(d, 'GET', '/api/auth/me', undefined, login.json.accessToken);
    assert.strictEqual(after.status, 401);
  } finally {
    d.child.kill('SIGTERM');
  }
});
