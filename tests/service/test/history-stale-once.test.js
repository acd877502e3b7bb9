'use strict';
// The switch that answers one newest page as it was before the newest messages came: the next
// newest-page request lacks them, the one after it is the page again; paging is not touched.
const test = require('node:test');
const assert = require('node:assert');
const { startDouble, request } = require('../lib/test-client');

test('historyStaleOnce answers the next newest page without the newest messages, once', async () => {
  const d = await startDouble();
  try {
    assert.strictEqual((await request(d, 'POST', '/__control/messages/seed')).status, 200);
    const token = (await request(d, 'POST', '/__control/issue-tokens', { email: 'demo@zazi.test' })).json.accessToken;
    const history = (p) => request(d, 'GET', '/api/chats/6650b0000000000000000009/messages' + p, undefined, token);
    await request(d, 'POST', '/__control/messages/switches', { historyStaleOnce: 15 });
    const older = await history('?before=busy0050');
    assert.strictEqual(older.json[older.json.length - 1]._id, 'busy0049');
    const stale = await history('');
    assert.strictEqual(stale.status, 200);
    assert.strictEqual(stale.json.length, 30);
    assert.strictEqual(stale.json[29]._id, 'busy0105');
    const again = await history('');
    assert.strictEqual(again.json[29]._id, 'busy0120');
    await request(d, 'POST', '/__control/messages/switches', {});
  } finally {
    d.child.kill('SIGTERM');
  }
});

test('historyStaleOnce with historyDelayMs holds the answer, then lacks that many of the newest when it leaves', async () => {
  const d = await startDouble();
  try {
    assert.strictEqual((await request(d, 'POST', '/__control/messages/seed')).status, 200);
    const token = (await request(d, 'POST', '/__control/issue-tokens', { email: 'demo@zazi.test' })).json.accessToken;
    const chat = '6650b0000000000000000009';
    await request(d, 'POST', '/__control/messages/switches', { historyStaleOnce: 2, historyDelayMs: 2000 });
    const asked = request(d, 'GET', `/api/chats/${chat}/messages`, undefined, token);
    // Written while the answer is held: the answer still lacks the two newest, these two.
    for (const text of ['одно', 'другое']) {
      const written = await request(d, 'POST', '/__control/messages/act', { email: 'anna@zazi.test', chatId: chat, action: 'write', text });
      assert.strictEqual(written.status, 200);
    }
    const stale = await asked;
    assert.strictEqual(stale.status, 200);
    assert.strictEqual(stale.json.length, 30);
    assert.strictEqual(stale.json[29]._id, 'busy0120');
    await request(d, 'POST', '/__control/messages/switches', {});
    const again = await request(d, 'GET', `/api/chats/${chat}/messages`, undefined, token);
    assert.strictEqual(again.json[29].content, 'другое');
  } finally {
    d.child.kill('SIGTERM');
  }
});
