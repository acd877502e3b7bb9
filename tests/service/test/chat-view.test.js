'use strict';
// The chat view's seeds: the long chat once, with its pages and pins, and sticker pictures
// that are whole PNG files, one colour per file name.
const test = require('node:test');
const assert = require('node:assert');
const zlib = require('zlib');
const { Store } = require('../lib/store');
const { seed } = require('../lib/seed');

// The route module over a store, its handlers reachable by "METHOD path".
function routes() {
  const store = new Store();
  seed(store);
  const handlers = new Map();
  const app = {
    get: (p, ...fns) => handlers.set('GET ' + p, fns[fns.length - 1]),
    post: (p, ...fns) => handlers.set('POST ' + p, fns[fns.length - 1]),
  };
  require('../routes/80-chat-view.js')({ app, store });
  return { store, handlers };
}

// Calls a handler; resolves with what it sent, or 'next' when it passed the request on.
function call(handler, params = {}) {
  return new Promise((resolve) => {
    const res = {
      type(t) { this.contentType = t; return this; },
      json(body) { resolve({ json: body }); },
      send(body) { resolve({ type: this.contentType, body }); },
    };
    handler({ params, body: {} }, res, () => resolve('next'));
  });
}

// The chunks of a PNG file, each with its CRC checked.
function chunks(png) {
  assert.deepStrictEqual([...png.subarray(0, 8)], [0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]);
  const out = [];
  for (let at = 8; at < png.length;) {
    const length = png.readUInt32BE(at);
    const type = png.toString('latin1', at + 4, at + 8);
    const data = png.subarray(at + 8, at + 8 + length);
    const crc = png.readUInt32BE(at + 8 + length);
    assert.strictEqual(crc, crc32(png.subarray(at + 4, at + 8 + length)), type);
    out.push({ type, data });
    at += 12 + length;
  }
  return out;
}
function crc32(buf) {
  let c = 0xffffffff;
  for (const b of buf) {
    c ^= b;
    for (let k = 0; k < 8; k += 1) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
  }
  return (c ^ 0xffffffff) >>> 0;
}

test('the long chat: three pages, two pins, the newer one followed by 40 messages, seeded once', async () => {
  const { store, handlers } = routes();
  const seedRoute = handlers.get('POST /__control/chat-view/seed');
  const first = await call(seedRoute);
  await call(seedRoute);
  const chat = store.chats.get(first.json.chatId);
  assert.ok(chat);
  assert.strictEqual(chat.type, 'private');
  const list = store.messages.get(chat._id);
  assert.strictEqual(list.length, 90);
  assert.deepStrictEqual(list.map((m) => m._id).slice(0, 2), ['long0001', 'long0002']);
  for (let i = 1; i < list.length; i += 1) assert.ok(list[i].createdAt > list[i - 1].createdAt);
  assert.deepStrictEqual(chat.pinnedMessages.map((p) => p._id), ['long0010', 'long0050']);
  assert.strictEqual(chat.pinnedMessages[0].content, 'Длинная история 10\nвторая строка');
  assert.strictEqual(list.length - list.findIndex((m) => m._id === 'long0050') - 1, 40);
  const liza = store.userByEmail('liza@zazi.test');
  assert.ok(chat.participants.some((p) => p._id === liza._id));
});

test('sticker pictures are whole 64 × 64 PNG discs, one colour per file', async () => {
  const { handlers } = routes();
  const sticker = handlers.get('GET /public/stickers/:file');
  const centres = [];
  for (const file of ['cats1.png', 'cats2.png', 'Cats1.png']) {
    const answer = await call(sticker, { file });
    assert.strictEqual(answer.type, 'png');
    const parts = chunks(answer.body);
    assert.deepStrictEqual(parts.map((c) => c.type), ['IHDR', 'IDAT', 'IEND']);
    const ihdr = parts[0].data;
    assert.deepStrictEqual([ihdr.readUInt32BE(0), ihdr.readUInt32BE(4), ihdr[8], ihdr[9]], [64, 64, 8, 6]);
    const pixels = zlib.inflateSync(parts[1].data);
    assert.strictEqual(pixels.length, 64 * (1 + 64 * 4));
    const at = (x, y) => [...pixels.subarray(y * 257 + 1 + x * 4, y * 257 + 1 + x * 4 + 4)];
    assert.strictEqual(at(0, 0)[3], 0, file + ': corner');
    assert.strictEqual(at(32, 32)[3], 255, file + ': centre');
    centres.push(at(32, 32).join(','));
  }
  assert.strictEqual(new Set(centres).size, centres.length);
  for (const file of ['cats1.webp', '../x.png', 'cats.png']) assert.strictEqual(await call(sticker, { file }), 'next', file);
});
