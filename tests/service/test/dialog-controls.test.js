'use strict';
// What the dialogs' end-to-end tests lean on: a profile save refused once by the control and
// then stored, and a forward stored with its author nested and its text as the content.
const test = require('node:test');
const assert = require('node:assert');
const { startDouble, request } = require('../lib/test-client');

test('profile update refused once, then stored', async () => {
  const d = await startDouble();
  try {
    const login = await request(d, 'POST', '/api/auth/login', { email: 'demo@zazi.test', password: 'demo-pass-2026' });
    const token = login.json.accessToken;
    const me = login.json.user._id;
    const stored = async () => (await request(d, 'GET', '/api/users/profile/' + me, undefined, token)).json.user;
    const cases = [
      { control: { status: 503, error: 'Сервис профилей недоступен' }, status: 503, error: 'Сервис профилей недоступен' },
      { control: {}, status: 500, error: 'Не удалось сохранить профиль' },
    ];
    for (const c of cases) {
      await request(d, 'POST', '/__control/account/update-fail-once', c.control);
      const refused = await request(d, 'POST', '/api/users/update', { username: 'Отказ', bio: 'нет' }, token);
      assert.strictEqual(refused.status, c.status);
      assert.deepStrictEqual(refused.json, { error: c.error });
      assert.notStrictEqual((await stored()).customName, 'Отказ');
      const saved = await request(d, 'POST', '/api/users/update', { username: 'Принято', bio: 'да' }, token);
      assert.strictEqual(saved.status, 200);
      const user = await stored();
      assert.strictEqual(user.customName, 'Принято');
      assert.strictEqual(user.bio, 'да');
    }
  } finally {
    d.child.kill('SIGTERM');
  }
});

test('a forward keeps its author and text', async () => {
  const d = await startDouble();
  try {
    const login = await request(d, 'POST', '/api/auth/login', { email: 'demo@zazi.test', password: 'demo-pass-2026' });
    const token = login.json.accessToken;
    const anna = '6650a0000000000000000002';
    const cases = [
      { body: { forwardedFrom: anna, forwardedContent: 'Привет!' }, content: 'Привет!', author: 'Анна Смирнова' },
      { body: { content: 'Своё', forwardedFrom: anna, forwardedContent: 'Чужое' }, content: 'Своё', author: 'Анна Смирнова' },
      { body: { forwardedFrom: 'ffffffffffffffffffffffff', forwardedContent: 'Кто-то' }, content: 'Кто-то', author: null },
    ];
    for (const c of cases) {
      const r = await request(d, 'POST', '/api/messages', { chatId: '6650b0000000000000000002', content: '', ...c.body }, token);
      assert.strictEqual(r.status, 200, JSON.stringify(r.json));
      assert.strictEqual(r.json.content, c.content);
      assert.strictEqual(r.json.forwardedContent, c.body.forwardedContent);
      if (c.author) assert.strictEqual(r.json.forwardedFrom.name, c.author);
      else assert.strictEqual(r.json.forwardedFrom, c.body.forwardedFrom);
    }
  } finally {
    d.child.kill('SIGTERM');
  }
});

test('a group of twenty thousand members in the demo account', async () => {
  const d = await startDouble();
  try {
    const seeded = await request(d, 'POST', '/__control/chats/big-group', { count: 20000 });
    assert.strictEqual(seeded.status, 200);
    assert.strictEqual(seeded.json.members, 20001);
    const login = await request(d, 'POST', '/api/auth/login', { email: 'demo@zazi.test', password: 'demo-pass-2026' });
    const answer = (await request(d, 'GET', '/api/chats', undefined, login.json.accessToken)).json;
    const chats = Array.isArray(answer) ? answer : answer.chats;
    const group = chats.find((c) => c._id === seeded.json.chatId);
    assert.ok(group, 'the group is listed');
    assert.strictEqual(group.type, 'group');
    assert.strictEqual(group.name, 'Большая группа · 20000');
    assert.strictEqual(group.participants.length, 20001);
    assert.strictEqual(group.participants[20000].name, 'Участник 20000');
    assert.strictEqual(new Set(group.participants.map((p) => p._id)).size, 20001);
    assert.strictEqual(group.owner, group.participants[1]._id);
  } finally {
    d.child.kill('SIGTERM');
  }
});
