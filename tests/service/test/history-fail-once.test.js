'use strict';
// The switch that fails one history request: the next request of the busy chat's history
// answers the status asked for, the one after it the page again.
const test = require('node:test');
const assert = require('node:assert');
const { startDouble, request } = require('../lib/test-client');

test('historyFailOnce fails the next history request only', async () => {
  const d = await startDouble();
  try {
    assert.strictEqual((await request(d, 'POST', '/__control/messages/seed')).status, 200);
    const token = (await request(d, 'POST', '/__control/issue-tokens', { email: 'demo@zazi.test' })).json.accessToken;
    const history = (p) => request(d, 'GET', '/api/chats/6650b0000000000000000009/messages' + p, undefined, token);
    await request(d, 'POST', '/__control/messages/switches', { historyFailOnce: 500 });
    const failed = await history('?before=busy0050');
    assert.strictEqual(failed.status, 500);
    assert.strictEqual(failed.json.error, 'Ошибка сервера');
    const again = await history('');
    assert.strictEqual(again.status, 200);
    assert.strictEqual(again.json.length, 30);
    assert.strictEqual(again.json[29]._id, 'busy0120');
    await request(d, 'POST', '/__control/messages/switches', {});
  } finally {
    d.child.kill('SIGTERM');
  }
});
