'use strict';
// Seeds for the chat view's end-to-end tests, made on request so other tests keep their
// chat list:
//   POST /__control/chat-view/seed  the demo account's private chat "6650b00000000000000000e1"
//     with Лиза Орлова (liza@zazi.test): 90 messages, one a minute, the newest now (three
//     pages of 30), "Длинная история 1" … "Длинная история 90"; two pins, message 10 (its
//     text has a line break) and then message 50, which 40 newer messages follow.
// Lisa types and writes through POST /__control/messages/act with her e-mail.
// GET /public/stickers/<prefix><n>.png answers a 64 × 64 PNG: a disc whose colour follows the
// file name, so every sticker of a pack differs.
const zlib = require('zlib');
const { isoNow } = require('../lib/store');

const CRC_TABLE = Array.from({ length: 256 }, (_, n) => {
  let c = n;
  for (let k = 0; k < 8; k += 1) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
  return c >>> 0;
});
const crc32 = (buf) => {
  let c = 0xffffffff;
  for (const b of buf) c = CRC_TABLE[(c ^ b) & 0xff] ^ (c >>> 8);
  return (c ^ 0xffffffff) >>> 0;
};
const chunk = (type, data) => {
  const head = Buffer.alloc(8);
  head.writeUInt32BE(data.length, 0);
  head.write(type, 4, 'latin1');
  const crc = Buffer.alloc(4);
  crc.writeUInt32BE(crc32(Buffer.concat([head.subarray(4), data])), 0);
  return Buffer.concat([head, data, crc]);
};
// An RGBA disc on a transparent square.
const discPng = (size, [r, g, b]) => {
  const rows = [];
  for (let y = 0; y < size; y += 1) {
    const row = Buffer.alloc(1 + size * 4);
    for (let x = 0; x < size; x += 1) {
      const dx = x - size / 2 + 0.5;
      const dy = y - size / 2 + 0.5;
      if (dx * dx + dy * dy <= (size / 2 - 2) ** 2) row.set([r, g, b, 255], 1 + x * 4);
    }
    rows.push(row);
  }
  const ihdr = Buffer.alloc(13);
  ihdr.writeUInt32BE(size, 0);
  ihdr.writeUInt32BE(size, 4);
  ihdr.set([8, 6, 0, 0, 0], 8);
  return Buffer.concat([Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]), chunk('IHDR', ihdr),
    chunk('IDAT', zlib.deflateSync(Buffer.concat(rows))), chunk('IEND', Buffer.alloc(0))]);
};

const LONG_CHAT = '6650b00000000000000000e1';
const LONG_COUNT = 90;

module.exports = (ctx) => {
  const { app, store } = ctx;

  const seed = () => {
    const demo = store.userByEmail('demo@zazi.test');
    if (!demo || store.chats.has(LONG_CHAT)) return;
    const liza = store.userByEmail('liza@zazi.test') || store.addUser({
      username: 'liza', name: 'Лиза Орлова', email: 'liza@zazi.test', password: 'x-liza-2026',
    });
    const pub = (u) => store.publicUser(u);
    const chat = store.addChat({ _id: LONG_CHAT, type: 'private', participants: [pub(demo), pub(liza)] });
    const sent = [];
    for (let i = 1; i <= LONG_COUNT; i += 1) {
      const content = i === 10 ? 'Длинная история 10\nвторая строка' : 'Длинная история ' + i;
      sent.push(store.addMessage(chat._id, {
        _id: 'long' + String(i).padStart(4, '0'),
        sender: pub(i % 4 === 0 ? demo : liza), content, createdAt: isoNow((i - LONG_COUNT) * 60000),
      }));
    }
    chat.pinnedMessages = [sent[9], sent[49]].map((m) => ({ _id: m._id, content: m.content }));
  };

  app.get('/public/stickers/:file', (req, res, next) => {
    const file = String(req.params.file);
    if (!/^[A-Za-z]+\d+\.png$/.test(file)) return next();
    const hash = crc32(Buffer.from(file, 'utf8'));
    const colour = [60 + (hash & 0x7f), 60 + ((hash >>> 8) & 0x7f), 60 + ((hash >>> 16) & 0x7f)];
    res.type('png').send(discPng(64, colour));
  });

  app.post('/__control/chat-view/seed', (req, res) => {
    seed();
    res.json({ ok: true, chatId: LONG_CHAT });
  });
};
