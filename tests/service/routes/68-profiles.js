'use strict';
// People and chats for looking at profiles and chat info, made on request so the demo
// account's chat and contact lists stay as other tests know them.
//
// POST /__control/profiles/seed adds (once):
//   ann   "6650a0000000000000000011", a contact of the demo account: handle "@@ann", "numericId"
//         1234567 as a number, "birthdayDate" "1990-04-01", and a bio of an escaped <img> tag
//         pointing at the double's own "/uploads/a.png" followed by "&amp;lt;b&amp;gt;";
//   lev   "6650a0000000000000000012", not a contact, with a long bio of many paragraphs, and a
//         private chat with the demo account "6650b00000000000000000d3";
//   the channel "6650b00000000000000000d1" owned by anna where the demo user is an admin (the
//   admins given as objects), and the group "6650b00000000000000000d2" owned by anna where the
//   demo user is a plain member.
// GET /__control/profiles/picture-hits counts requests for "/uploads/a.png" (answered 404), so a
// test can tell that no one loaded the bio's picture.
const express = require('express');
const { isoNow } = require('../lib/store');

const ANN_ID = '6650a0000000000000000011';
const LEV_ID = '6650a0000000000000000012';
const CHANNEL_ID = '6650b00000000000000000d1';
const MEMBER_GROUP_ID = '6650b00000000000000000d2';
const LEV_CHAT_ID = '6650b00000000000000000d3';

module.exports = (ctx) => {
  const { app, store } = ctx;
  let pictureHits = 0;

  app.get('/uploads/a.png', (req, res) => {
    pictureHits += 1;
    res.status(404).end();
  });
  app.get('/__control/profiles/picture-hits', (req, res) => res.json({ hits: pictureHits }));

  app.post('/__control/profiles/seed', express.json(), (req, res) => {
    const demo = store.userByEmail('demo@zazi.test');
    const anna = store.userByEmail('anna@zazi.test');
    const chats = store.extra.chats;
    if (!demo || !anna || !chats) return res.status(409).json({ error: 'demo data missing' });
    if (!store.users.has(ANN_ID)) {
      store.addUser({
        _id: ANN_ID, username: 'ann', name: 'Ann', email: 'ann@zazi.test', password: 'x-ann-2026',
        handle: '@@ann', numericId: 1234567, birthdayDate: '1990-04-01',
        bio: '&lt;img src="/uploads/a.png"&gt;&amp;lt;b&amp;gt;',
      });
      const paragraphs = [];
      for (let i = 1; i <= 12; i += 1) {
        paragraphs.push(`Абзац ${i}. Люблю длинные прогулки, книги о путешествиях и хорошие вопросы; ` +
          'пишу редко, но отвечаю всем.');
      }
      const lev = store.addUser({
        _id: LEV_ID, username: 'lev', name: 'Лев Долгописцев', email: 'lev@zazi.test', password: 'x-lev-2026',
        handle: 'lev_long', bio: paragraphs.join('\n\n'),
      });
      const ann = store.users.get(ANN_ID);
      const contacts = chats.contacts.get(demo._id) || [];
      if (!contacts.includes(ANN_ID)) chats.contacts.set(demo._id, [...contacts, ANN_ID]);
      const pub = (u) => store.publicUser(u);
      store.addChat({ _id: CHANNEL_ID, type: 'channel', name: 'Канал, где вы админ',
        participants: [pub(anna), pub(demo), pub(ann)], owner: anna._id, updatedAt: isoNow(-60 * 1000) });
      chats.chatInfo.set(CHANNEL_ID, { description: 'Канал для проверки прав администратора',
        inviteLink: 'https://zazi.test/j/admin', admins: [{ _id: demo._id, name: demo.name }] });
      store.addChat({ _id: MEMBER_GROUP_ID, type: 'group', name: 'Группа, где вы участник',
        participants: [pub(anna), pub(demo), pub(lev)], owner: anna._id, updatedAt: isoNow(-120 * 1000) });
      chats.chatInfo.set(MEMBER_GROUP_ID, { description: 'Здесь вы только участник', admins: [] });
      const withLev = store.addChat({ _id: LEV_CHAT_ID, type: 'private', participants: [pub(demo), pub(lev)],
        updatedAt: isoNow(-180 * 1000) });
      store.addMessage(withLev._id, { sender: pub(lev), content: 'Здравствуйте! Мы не знакомы.',
        createdAt: isoNow(-180 * 1000) });
    }
    res.json({ ann: ANN_ID, lev: LEV_ID, channel: CHANNEL_ID, memberGroup: MEMBER_GROUP_ID, levChat: LEV_CHAT_ID });
  });
};
