'use strict';
// Seeds for the chat view's end-to-end tests, made on request so other tests keep their
// chat list:
//   POST /__control/chat-view/seed  the demo account's private chat "6650b00000000000000000c1"
//     with Лиза Орлова (liza@zazi.test): 90 messages, one a minute, the newest now (three
//     pages of 30), "Длинная история 1" … "Длинная история 90"; two pins, message 10 (its
//     text has a line break) and then message 50, which 40 newer messages follow.
// Lisa types and writes through POST /__control/messages/act with her e-mail.
const { isoNow } = require('../lib/store');

const LONG_CHAT = '6650b00000000000000000c1';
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

  app.post('/__control/chat-view/seed', (req, res) => {
    seed();
    res.json({ ok: true, chatId: LONG_CHAT });
  });
};
