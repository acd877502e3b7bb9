'use strict';
// The seeded chat of every message kind: both chats exist under their title, every kind
// comes from the demo user and from someone else, and the pictures are real PNG files.
const test = require('node:test');
const assert = require('node:assert');
const { Store } = require('../lib/store');
const { seed } = require('../lib/seed');

function seeded() {
  const store = new Store();
  seed(store);
  store.extra.refreshUpload = { files: new Map() };
  require('../routes/75-message-kinds.js')({ app: null, store });
  return store;
}

test('both chats hold every kind from the user and from others', () => {
  const store = seeded();
  const demo = store.userByEmail('demo@zazi.test');
  const chats = [...store.chats.values()].filter((c) => c.name === 'Все виды сообщений');
  assert.deepStrictEqual(chats.map((c) => c.type).sort(), ['group', 'private']);
  const kinds = ['text', 'image', 'sticker', 'gif', 'video', 'circle', 'voice', 'file', 'poll',
                 'location', 'call_log', 'checklist'];
  for (const chat of chats) {
    const list = store.messages.get(chat._id);
    for (const mine of [true, false]) {
      const from = list.filter((m) => (m.sender._id === demo._id) === mine);
      for (const kind of kinds)
        assert.ok(from.some((m) => (m.type || 'text') === kind), `${chat.type}: ${kind} from ${mine ? 'me' : 'others'}`);
      assert.ok(from.some((m) => m.forwardedFrom), 'forward');
      assert.ok(from.some((m) => m.replyTo), 'reply');
      assert.ok(from.some((m) => m.isEdited), 'edited');
      assert.ok(from.some((m) => m.type === 'poll' && !m.poll), 'poll without data');
      assert.ok(from.some((m) => m.type === 'poll' && m.poll && m.poll.closed), 'closed poll');
      assert.ok(from.some((m) => m.type === 'poll' && m.poll && m.poll.multipleChoice), 'multiple choice');
      assert.ok(from.some((m) => (m.reactions || []).some((r) => r.users.length >= 10)), 'two-digit reaction');
      assert.ok(from.some((m) => m.content === 'Tom &amp; Jerry'), 'entity');
    }
    assert.ok(list.some((m) => m.type === 'system'), 'system line');
    const ids = list.map((m) => m._id);
    assert.strictEqual(new Set(ids).size, ids.length);
    for (const id of ids) assert.match(id, /^[0-9a-f]{24}$/);
  }
});

test('pictures are served from committed PNG files', () => {
  const store = seeded();
  const files = store.extra.refreshUpload.files;
  assert.strictEqual(files.size, 3);
  for (const f of files.values()) {
    assert.strictEqual(f.type, 'image/png');
    assert.deepStrictEqual([...f.bytes.subarray(0, 4)], [0x89, 0x50, 0x4e, 0x47]);
  }
  const photoUrls = [...store.messages.values()].flat().filter((m) => m.type === 'image').map((m) => m.fileUrl);
  for (const url of photoUrls) assert.ok(files.has(url.split('/')[2]), url);
});
