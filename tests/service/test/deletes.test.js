'use strict';
// Deletes and the chat list: a chat's last message deleted for everyone gives way to the one
// before it, and to none after the last one; deleted for one user, only that user's list
// changes.
const test = require('node:test');
const assert = require('node:assert');
const { startDouble, request } = require('../lib/test-client');

const ANNA_CHAT = '6650b0000000000000000001';

async function signIn(d, email, password) {
  const login = await request(d, 'POST', '/api/auth/login', { email, password });
  assert.strictEqual(login.status, 200);
  return login.json.accessToken;
}

// The chat's last message text in the user's chat list; null when it has none.
async function lastText(d, token, chatId) {
  const answer = await request(d, 'GET', '/api/chats', undefined, token);
  const list = Array.isArray(answer.json) ? answer.json : answer.json.chats;
  const chat = list.find((c) => c._id === chatId);
  assert.ok(chat, chatId);
  return chat.lastMessage ? chat.lastMessage.content : null;
}

async function history(d, token, chatId) {
  return (await request(d, 'GET', `/api/chats/${chatId}/messages`, undefined, token)).json;
}

test('the chat list follows the last message through deletes', async () => {
  const d = await startDouble();
  try {
    const demo = await signIn(d, 'demo@zazi.test', 'demo-pass-2026');
    const anna = await signIn(d, 'anna@zazi.test', 'anna-pass-2026');
    const messages = await history(d, demo, ANNA_CHAT);
    const list = Array.isArray(messages) ? messages : messages.messages;
    assert.deepStrictEqual(list.map((m) => m.content), ['Привет! Как дела?', 'Всё хорошо, спасибо.']);
    const [first, second] = list.map((m) => m._id);

    // Deleted for demo alone: demo's list shows the one before it, Anna's is as it was.
    assert.strictEqual((await request(d, 'POST', `/api/messages/${second}/delete-for-me`, {}, demo)).status, 200);
    assert.strictEqual(await lastText(d, demo, ANNA_CHAT), 'Привет! Как дела?');
    assert.strictEqual(await lastText(d, anna, ANNA_CHAT), 'Всё хорошо, спасибо.');

    // Deleted for everyone: the one before it for both, then none at all.
    assert.strictEqual((await request(d, 'DELETE', `/api/messages/${second}`, undefined, anna)).status, 200);
    assert.strictEqual(await lastText(d, anna, ANNA_CHAT), 'Привет! Как дела?');
    assert.strictEqual((await request(d, 'DELETE', `/api/messages/${first}`, undefined, demo)).status, 200);
    assert.strictEqual(await lastText(d, demo, ANNA_CHAT), null);
    assert.strictEqual(await lastText(d, anna, ANNA_CHAT), null);
  } finally {
    d.child.kill('SIGTERM');
  }
});
