'use strict';
// The chat "Все виды сообщений": every kind of message a bubble can show, from the demo user
// and from others, once in a group and once in a private chat. Its pictures are small files
// of uploads/, served under /uploads/ like uploaded files. No endpoints of its own.
const fs = require('fs');
const path = require('path');
const { isoNow } = require('../lib/store');

const TITLE = 'Все виды сообщений';
const GROUP_ID = '6650b00000000000000000c1';
const PRIVATE_ID = '6650b00000000000000000c2';

// A WAV file of a soft tone: 16-bit mono PCM at 16 kHz, `seconds` long.
function toneWav(seconds, hz) {
  const rate = 16000;
  const samples = rate * seconds;
  const out = Buffer.alloc(44 + samples * 2);
  out.write('RIFF', 0);
  out.writeUInt32LE(36 + samples * 2, 4);
  out.write('WAVEfmt ', 8);
  out.writeUInt32LE(16, 16);
  out.writeUInt16LE(1, 20);  // PCM
  out.writeUInt16LE(1, 22);  // mono
  out.writeUInt32LE(rate, 24);
  out.writeUInt32LE(rate * 2, 28);
  out.writeUInt16LE(2, 32);
  out.writeUInt16LE(16, 34);
  out.write('data', 36);
  out.writeUInt32LE(samples * 2, 40);
  for (let i = 0; i < samples; i++) {
    out.writeInt16LE(Math.round(8000 * Math.sin((2 * Math.PI * hz * i) / rate)), 44 + i * 2);
  }
  return out;
}

module.exports = (ctx) => {
  const { store } = ctx;
  const demo = store.userByEmail('demo@zazi.test');
  const anna = store.userByEmail('anna@zazi.test');
  const boris = store.userByEmail('boris@zazi.test');
  if (!demo || !anna || !boris) return;

  // The pictures, videos and the voice note, registered with the upload routes' file table so
  // /uploads/:id/:name serves them and the demo chat can show and play every one.
  const files = store.extra.refreshUpload && store.extra.refreshUpload.files;
  const serve = (id, name, bytes, type) => {
    if (files) files.set(id, { bytes, type });
    return `/uploads/${id}/${name}`;
  };
  const upload = (id, name, type = 'image/png', file = name) =>
    serve(id, name, fs.readFileSync(path.join(__dirname, '..', 'uploads', file)), type);
  const photo = upload('6650f00000000000000000c1', 'photo.png');
  const sticker = upload('6650f00000000000000000c2', 'sticker.png');
  const avatar = upload('6650f00000000000000000c3', 'avatar.png');
  anna.avatar = anna.avatar || avatar;
  const clip = upload('6650f00000000000000000c4', 'clip.mp4', 'video/mp4');
  const plain = upload('6650f00000000000000000c5', 'plain.mp4', 'video/mp4', 'clip.mp4');
  const round = upload('6650f00000000000000000c6', 'round.mp4', 'video/mp4');
  const voice = serve('6650f00000000000000000c7', 'voice.wav', toneWav(7, 440), 'audio/wav');

  const me = store.publicUser(demo);
  const others = [store.publicUser(anna), store.publicUser(boris)];
  const many = Array.from({ length: 12 }, (_, i) => `6650a00000000000000000${(0xd0 + i).toString(16)}`);

  function fill(chatId, prefix) {
    let n = 0;
    const id = () => `${prefix}${(++n).toString(16).padStart(4, '0')}`;
    const at = () => isoNow(-(200 - n) * 60 * 1000);
    const add = (sender, fields) => store.addMessage(chatId, { _id: id(), createdAt: at(), sender, ...fields });
    const readByAnna = { readBy: [me._id, others[0]._id] };
    for (const [from, mine] of [[others[0], false], [me, true]]) {
      const read = mine ? readByAnna : {};
      const first = add(from, { content: 'Привет! Это обычное сообщение.', ...read });
      add(from, { content: 'Несколько строк:\nвторая\nтретья', ...read });
      add(from, { content: 'Ссылка: https://example.com/a/very/long/link/that/does/not/fit/on/one/line/at/all/anywhere?q=1' });
      add(from, { content: 'Tom &amp; Jerry' });
      add(from, { content: '&lt;b&gt;x&lt;/b&gt;' });
      add(from, { type: 'image', fileUrl: photo, mediaWidth: 320, mediaHeight: 240, content: 'Фото с подписью', ...read });
      add(from, { type: 'sticker', fileUrl: sticker });
      add(from, { type: 'gif', fileUrl: photo, mediaWidth: '320', mediaHeight: '240' });
      add(from, { type: 'video', fileUrl: clip, mediaWidth: 1920, mediaHeight: 1080, duration: '1:05' });
      add(from, { type: 'video', fileUrl: plain, duration: 30 });
      add(from, { type: 'circle', fileUrl: round, duration: '0:15' });
      add(from, { type: 'voice', fileUrl: voice, duration: '0:07' });
      add(from, { type: 'file', fileUrl: '/uploads/6650f00000000000000000c8/report.pdf', fileName: 'отчёт за квартал.pdf', size: 1258291 });
      add(from, { type: 'file', fileUrl: '/uploads/6650f00000000000000000c9/blob' });
      add(from, {
        type: 'poll',
        poll: { question: 'Когда встречаемся?', multipleChoice: false, closed: false, anonymous: false,
          options: [{ text: 'Утром', votes: [others[0]._id] }, { text: 'Вечером', votes: [me._id, others[1]._id] }] },
      });
      add(from, {
        type: 'poll',
        poll: { question: 'Закрытый опрос', multipleChoice: false, closed: true, anonymous: false,
          options: [{ text: 'Да', votes: [others[1]] }, { text: 'Нет', votes: [] }] },
      });
      add(from, {
        type: 'poll',
        poll: { question: 'Что взять с собой?', multipleChoice: true, closed: false, anonymous: true,
          options: [{ text: 'Чай', votes: [me._id, others[0]._id] }, { text: 'Кофе', votes: [me._id] }, { text: 'Печенье', votes: [] }] },
      });
      add(from, {
        type: 'poll',
        poll: { question: 'Без голосов', multipleChoice: false, closed: false, anonymous: false,
          options: [{ text: 'Первый', votes: [] }, { text: 'Второй', votes: [] }] },
      });
      add(from, { type: 'poll', content: '' });
      add(from, { type: 'location', content: 'Встречаемся здесь' });
      add(from, { type: 'call_log' });
      add(from, { type: 'checklist' });
      add(from, { content: 'Пересланное сообщение', forwardedFrom: { _id: others[1]._id, name: 'Борис Пастернак' } });
      add(from, { content: 'Ответ на первое', replyTo: { _id: first._id, sender: others[0], content: first.content } });
      add(from, {
        content: 'С реакциями',
        reactions: [
          { emoji: '👍', users: [me._id, others[0]._id, others[1]._id] },
          { emoji: '❤', users: [others[0]._id] },
          { emoji: '🔥', users: many },
        ],
      });
      add(from, { content: 'Исправленное сообщение', isEdited: true, ...read });
    }
    add(others[0], { type: 'system', content: 'sys_join' });
  }

  store.addChat({
    _id: GROUP_ID, type: 'group', name: TITLE, owner: demo._id,
    participants: [me, ...others],
  });
  fill(GROUP_ID, '6650c000000000000000');
  store.addChat({
    _id: PRIVATE_ID, type: 'private', name: TITLE,
    participants: [me, others[0]],
  });
  fill(PRIVATE_ID, '6650c100000000000000');
};
