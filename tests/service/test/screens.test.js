'use strict';
// The seeds of the side column and the demo screens, as the client reads them over HTTPS:
// the 500-chat account, the empty one, the demo account's test group, and a delayed contact
// list.
const test = require('node:test');
const assert = require('node:assert');
const { startDouble, request } = require('../lib/test-client');

const tokenOf = async (d, email) => (await request(d, 'POST', '/__control/issue-tokens', { email })).json.accessToken;
const chatsOf = async (d, token) => {
  const r = await request(d, 'GET', '/api/chats', undefined, token);
  return Array.isArray(r.json) ? r.json : r.json.chats;
};

test('the side account, the empty account and the demo test group', async () => {
  const d = await startDouble();
  try {
    const side = await tokenOf(d, 'side@zazi.test');
    const chats = await chatsOf(d, side);
    assert.strictEqual(chats.length, 500);
    assert.deepStrictEqual([...new Set(chats.map((c) => c.type))].sort(), ['Channel', 'bot', 'channel', 'group', 'private']);
    for (const n of [0, 1, 9, 1234]) assert.ok(chats.some((c) => c.unreadCount === n), `unread ${n}`);
    assert.ok(chats.some((c) => c.isMuted) && chats.some((c) => c.isPinned));
    assert.ok(chats.some((c) => !c.lastMessage), 'a chat without a preview');
    assert.ok(chats.some((c) => (c.name || '').length > 60), 'a long title');
    const folders = (await request(d, 'GET', '/api/chat-folders', undefined, side)).json;
    assert.strictEqual(folders.folders.length, 10);
    const contacts = (await request(d, 'GET', '/api/contacts', undefined, side)).json;
    assert.ok(contacts.some((c) => c.status === 'online') && contacts.some((c) => c.status !== 'online'));
    const calls = (await request(d, 'GET', '/api/calls/history', undefined, side)).json;
    for (const [type, out] of [['missed', false], ['missed', true], ['voice', true], ['voice', false], ['video', true]])
      assert.ok(calls.some((c) => c.callType === type && c.isOutgoing === out), `${type} ${out}`);

    const empty = await tokenOf(d, 'empty@zazi.test');
    assert.deepStrictEqual(await chatsOf(d, empty), []);
    assert.deepStrictEqual((await request(d, 'GET', '/api/contacts', undefined, empty)).json, []);
    assert.deepStrictEqual((await request(d, 'GET', '/api/calls/history', undefined, empty)).json, []);

    const demo = await tokenOf(d, 'demo@zazi.test');
    const group = (await chatsOf(d, demo)).find((c) => c.type === 'group' && c.name.startsWith('Тестовая группа'));
    assert.ok(group, 'the test group');
    assert.strictEqual(group.pinnedMessages.length, 2);
    assert.ok(group.participants.length >= 4);
  } finally {
    d.child.kill();
  }
});

test('a delayed contact list answers after its delay', async () => {
  const d = await startDouble();
  try {
    const side = await tokenOf(d, 'side@zazi.test');
    await request(d, 'POST', '/__control/chats/next', { path: '/contacts', delayMs: 700 });
    const t0 = Date.now();
    const r = await request(d, 'GET', '/api/contacts', undefined, side);
    assert.ok(Date.now() - t0 >= 650);
    assert.strictEqual(r.json.length, 24);
  } finally {
    d.child.kill();
  }
});
