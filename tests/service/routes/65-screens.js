'use strict';
// Seeds for looking at the side column and the demo screens.
//
// The demo account gets a group "Тестовая группа · Зази" with members, a conversation and two
// pinned messages (the demo screens "group", "jump", "group-info" and "members" open it; its
// "Избранное" is the self chat of routes/60-chats.js).
//
// Two more accounts, outside the demo set:
//   side@zazi.test / side-pass-2026    500 chats of every kind (long titles and previews,
//                                      muted, pinned, unread 1, 9 and 1234), ten folders with
//                                      long titles, contacts online and offline, calls of
//                                      every kind;
//   empty@zazi.test / empty-pass-2026  no chats, contacts, folders or calls.
// "/contacts" and "/calls/history" are delayed with the chats control
// (POST /__control/chats/next {"path": "/contacts", "delayMs": 3000}).
const { isoNow } = require('../lib/store');

const TEST_GROUP_ID = '6650b00000000000000000a1';
const SIDE_CHAT_COUNT = 500;

module.exports = (ctx) => {
  const { store } = ctx;
  const chats = store.extra.chats;
  const demo = store.userByEmail('demo@zazi.test');
  const anna = store.userByEmail('anna@zazi.test');
  const boris = store.userByEmail('boris@zazi.test');
  if (!demo || !anna || !boris || !chats) return;
  const pub = (u) => store.publicUser(u);
  const setOf = (map, userId) => {
    if (!map.has(userId)) map.set(userId, new Set());
    return map.get(userId);
  };

  // --- The demo account's test group.
  const vera = store.userByEmail('vera@zazi.test');
  const gleb = store.userByEmail('gleb@zazi.test');
  const members = [demo, anna, boris, vera, gleb].filter(Boolean);
  const group = store.addChat({ _id: TEST_GROUP_ID, type: 'group', name: 'Тестовая группа · Зази',
    participants: members.map(pub), owner: demo._id });
  const lines = [
    [anna, 'Всем привет! Это группа для проверки клиента.'],
    [boris, 'Привет. Что смотрим сегодня?'],
    [demo, 'Боковую колонку, меню и закреплённые сообщения.'],
    [anna, 'Напоминаю: встреча в четверг в 15:00.'],
    [vera || anna, 'Я подготовлю список вопросов.'],
    [boris, 'Сборка зелёная, можно смотреть.'],
    [gleb || boris, 'Отлично, спасибо!'],
    [demo, 'Итоги недели — в закреплённом сообщении.'],
    [anna, 'Итоги недели: боковая колонка готова, меню готовы, дальше — экраны.'],
    [boris, 'Принято.'],
  ];
  const sent = lines.map(([who, text], i) => store.addMessage(group._id, { sender: pub(who), content: text,
    createdAt: isoNow(-(lines.length - i) * 15 * 60 * 1000) }));
  group.pinnedMessages = [sent[3], sent[8]].map((m) => ({ _id: m._id, content: m.content }));
  chats.chatInfo.set(group._id, { description: 'Группа для проверки экранов клиента',
    inviteLink: 'https://zazi.test/j/test', admins: [{ _id: anna._id }] });

  // --- The side-column account: a long list of every kind.
  const side = store.userByEmail('side@zazi.test') || store.addUser({ username: 'side', name: 'Боковая Колонка',
    email: 'side@zazi.test', password: 'side-pass-2026' });
  store.userByEmail('empty@zazi.test') || store.addUser({ username: 'empty', name: 'Пустой Аккаунт',
    email: 'empty@zazi.test', password: 'empty-pass-2026' });

  const people = [];
  for (let i = 0; i < 24; i += 1) {
    const online = i % 3 === 0;
    people.push(store.userByEmail(`person${i}@zazi.test`) || store.addUser({
      username: `person${i}`,
      name: i % 5 === 0 ? `Очень длинное имя собеседника номер ${i} с фамилией Константинопольская` : `Собеседник ${i}`,
      email: `person${i}@zazi.test`, password: `person-pass-${i}`,
      isOnline: online, lastSeen: online ? '' : isoNow(-(i + 1) * 3600 * 1000),
    }));
  }
  const bot = store.userByEmail('sidebot@zazi.test') || store.addUser({ username: 'sidebot', name: 'Бот погоды',
    email: 'sidebot@zazi.test', password: 'x-sidebot-2026', isBot: true });

  const kinds = ['private', 'group', 'channel', 'bot', 'Channel'];
  const unreadOf = [0, 1, 9, 1234, 0, 0, 3];
  const ids = [];
  for (let i = 0; i < SIDE_CHAT_COUNT; i += 1) {
    const kind = kinds[i % kinds.length];
    const partner = people[i % people.length];
    const long = i % 7 === 0;
    const fields = { _id: `6650c${String(i).padStart(19, '0')}`, type: kind, unreadCount: unreadOf[i % unreadOf.length] };
    if (kind === 'private') fields.participants = [pub(side), pub(partner)];
    else if (kind === 'bot') fields.participants = [pub(side), pub(bot)];
    else {
      fields.name = long ? `Очень длинное название чата номер ${i}, которое не помещается в строку списка` : `Чат ${kind} ${i}`;
      fields.participants = [pub(side), pub(partner), pub(people[(i + 1) % people.length])];
      fields.owner = side._id;
    }
    const chat = store.addChat(fields);
    if (i % 11 !== 5) {
      store.addMessage(chat._id, { sender: pub(i % 2 ? partner : side),
        content: long ? `Длинный предпросмотр сообщения ${i}: ${'слово '.repeat(30)}конец` : `Сообщение ${i}`,
        createdAt: isoNow(-(i + 1) * 60 * 1000) });
    }
    if (i % 13 === 0) setOf(chats.muted, side._id).add(chat._id);
    if (i < 3) setOf(chats.pinned, side._id).add(chat._id);
    ids.push(chat._id);
  }
  chats.contacts.set(side._id, people.map((p) => p._id));
  chats.folders.set(side._id, {
    builtIn: [{ kind: 'all', title: 'Все чаты' }, { kind: 'personal', title: 'Личные' },
      { kind: 'channels', title: 'Каналы' }, { kind: 'bots', title: 'Боты' }],
    folders: Array.from({ length: 10 }, (_, k) => ({
      title: `Папка с длинным названием ${k + 1}`, chatIds: ids.filter((_, j) => j % 10 === k) })),
  });
  const callKinds = [
    { callType: 'missed', isOutgoing: false },
    { callType: 'missed', isOutgoing: true },
    { callType: 'voice', isOutgoing: true, duration: '01:05' },
    { callType: 'voice', isOutgoing: false, duration: 42 },
    { callType: 'video', isOutgoing: true, duration: '12:30' },
    { callType: 'video', isOutgoing: false },
  ];
  chats.calls.set(side._id, Array.from({ length: 30 }, (_, k) => ({
    _id: `side-call-${k}`, partner: pub(people[k % people.length]), ...callKinds[k % callKinds.length],
    createdAt: isoNow(-(k + 1) * 5400 * 1000) })));
};
