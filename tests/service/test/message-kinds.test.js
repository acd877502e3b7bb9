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

// Every picture, video and voice note of the chats is served (none answers 404), and with
// content of its kind that a player opens: PNG pictures, MP4 videos, a WAV voice note.
test('pictures, videos and the voice note are served with playable content', () => {
  const store = seeded();
  const files = store.extra.refreshUpload.files;
  const magic = (bytes, at, text) => bytes.subarray(at, at + text.length).toString('latin1') === text;
  const looks = {
    image: (f) => f.type === 'image/png' && magic(f.bytes, 1, 'PNG'),
    sticker: (f) => f.type === 'image/png' && magic(f.bytes, 1, 'PNG'),
    gif: (f) => f.type === 'image/png' && magic(f.bytes, 1, 'PNG'),
    video: (f) => f.type === 'video/mp4' && magic(f.bytes, 4, 'ftyp') && f.bytes.length > 1000,
    circle: (f) => f.type === 'video/mp4' && magic(f.bytes, 4, 'ftyp') && f.bytes.length > 1000,
    voice: (f) => f.type === 'audio/wav' && magic(f.bytes, 0, 'RIFF') && magic(f.bytes, 8, 'WAVE') &&
      f.bytes.readUInt32LE(40) === f.bytes.length - 44 && f.bytes.length > 16000 * 2 * 5,
  };
  const media = [...store.messages.values()].flat().filter((m) => looks[m.type] && m.fileUrl);
  for (const kind of Object.keys(looks)) assert.ok(media.some((m) => m.type === kind), kind);
  for (const m of media) {
    const f = files.get(m.fileUrl.split('/')[2]);
    assert.ok(f, `${m.type} ${m.fileUrl} is not served`);
    assert.ok(looks[m.type](f), `${m.type} ${m.fileUrl}: ${f.type}, ${f.bytes.length} bytes`);
  }
});
