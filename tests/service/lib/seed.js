'use strict';
// Demo data: the README's demo account and a few chats to look at. Tests use the same
// accounts; a route module that needs more seeds it from its own file.
const { isoNow } = require('./store');

const DEMO = {
  email: 'demo@zazi.test',
  password: 'demo-pass-2026',
};

function seed(store) {
  const demo = store.addUser({
    _id: '6650a0000000000000000001',
    username: 'demo',
    name: 'Демо Пользователь',
    email: DEMO.email,
    password: DEMO.password,
    bio: 'Аккаунт для проверки клиента',
  });
  const anna = store.addUser({
    _id: '6650a0000000000000000002',
    username: 'anna',
    name: 'Анна Смирнова',
    email: 'anna@zazi.test',
    password: 'anna-pass-2026',
    isOnline: true,
  });
  const boris = store.addUser({
    _id: '6650a0000000000000000003',
    username: 'boris',
    name: 'Борис &amp; Ко',
    email: 'boris@zazi.test',
    password: 'boris-pass-2026',
  });

  const withAnna = store.addChat({
    _id: '6650b0000000000000000001',
    type: 'private',
    participants: [store.publicUser(demo), store.publicUser(anna)],
  });
  store.addMessage(withAnna._id, {
    sender: store.publicUser(anna), content: 'Привет! Как дела?', createdAt: isoNow(-7200 * 1000),
  });
  store.addMessage(withAnna._id, {
    sender: store.publicUser(demo), content: 'Всё хорошо, спасибо.', createdAt: isoNow(-7100 * 1000),
  });

  const group = store.addChat({
    _id: '6650b0000000000000000002',
    type: 'group',
    name: 'Проект «Зази»',
    participants: [store.publicUser(demo), store.publicUser(anna), store.publicUser(boris)],
    owner: demo._id,
  });
  store.addMessage(group._id, {
    sender: store.publicUser(boris), content: 'Сборка зелёная &lt;3', createdAt: isoNow(-600 * 1000),
  });
  return { demo, anna, boris };
}

module.exports = { seed, DEMO };
