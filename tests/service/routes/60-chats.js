'use strict';
// Chats and groups: the chat list (served in turn as a bare array and as {"chats": [...]}),
// folders, chat actions, contacts, call history, people and message search, creating chats,
// members, chat info and group editing.
//
// Per-user state (pins, mutes, deleted and cleared chats, contacts) lives in
// store.extra.chats; "blockedByMe" follows the account routes' block list.
//
// Test control:
//   POST /__control/chats/next {"method"?, "path", "delayMs"?, "status"?, "body"?}
//     the next request whose method (any when absent) and path (the part after /api, without
//     the query) match is held for delayMs and/or answered with status and body instead;
//     with "hold": true it is held until POST /__control/chats/release; with "pieces": n the
//     route's own answer goes out in n pieces, "pieceDelayMs" apart, and with "cutAfter": bytes
//     the connection closes after that many bytes of it (its full length announced); with
//     "snapshot": true the route's own answer is made when the request comes (the service's
//     state then) and only its sending is held or delayed, as an answer on its way is.
//   POST /__control/chats/release  answers every request held so far; {"held": how many}
//   POST /__control/chats/fail-participant {"userId"}  adding that user to a chat fails ("" none)
//   POST /__control/chats/many {"count", "email"?}  a large account: that many private chats more
//     for the account (demo when no email), each with a partner of its own and a last message
//     from them, a minute apart, about 1.3 KB apiece as served; answers {"chats": the account's
//     chats now}.
//   POST /__control/chats/big-group {"count", "email"?}  a group of the account (demo when no
//     email) with that many members more (up to 200 000), named "Большая группа · <count>"; the
//     account's first contact owns it; answers {"chatId", "members"}.
//   POST /__control/chats/description {"chatId", "text", "repeat"?}  the chat's description becomes
//     text repeated that many times (a description of megabytes without a request that large).
const express = require('express');
const { newId, isoNow } = require('../lib/store');

module.exports = (ctx) => {
  const { app, store, requireAuth } = ctx;
  const json = express.json();

  const state = (store.extra.chats = {
    pinned: new Map(),    // userId -> Set of chat ids
    muted: new Map(),     // userId -> Set of chat ids
    hidden: new Map(),    // userId -> Set of chat ids (deleted for that user)
    contacts: new Map(),  // userId -> [user ids]
    calls: new Map(),     // userId -> [call objects]
    folders: new Map(),   // userId -> folder answer
    chatInfo: new Map(),  // chatId -> { description, inviteLink, admins }
    next: [],             // pending faults: { method, path, delayMs, status, body, hold }
    held: [],             // requests held until released: their answering functions
    failParticipant: '',
    servedAsObject: false,
  });
  const setOf = (map, userId) => {
    if (!map.has(userId)) map.set(userId, new Set());
    return map.get(userId);
  };
  const idOf = (p) => (typeof p === 'string' ? p : p && (p._id || p.id));
  const isMember = (chat, userId) => chat.participants.some((p) => idOf(p) === userId);

  // Faults first: they apply to every route registered after this module's start.
  // An answer given here may be megabytes (a history whose message carries ten thousand reactions).
  app.post('/__control/chats/next', express.json({ limit: '32mb' }), (req, res) => {
    const b = req.body || {};
    state.next.push({ method: b.method || '', path: String(b.path || ''), delayMs: Number(b.delayMs || 0),
      status: b.status ? Number(b.status) : 0, body: b.body === undefined ? { error: 'Ошибка сервера' } : b.body,
      hold: b.hold === true, pieces: Number(b.pieces || 0), pieceDelayMs: Number(b.pieceDelayMs || 0),
      cutAfter: b.cutAfter === undefined ? -1 : Number(b.cutAfter), snapshot: b.snapshot === true });
    res.json({ pending: state.next.length });
  });
  // An answer written a piece at a time, or cut off: how a long list arrives over a slow link.
  const sendInPieces = (res, value, fault) => {
    const text = Buffer.from(JSON.stringify(value));
    const cut = fault.cutAfter >= 0;
    const end = cut ? Math.min(fault.cutAfter, text.length) : text.length;
    const size = Math.max(1, Math.ceil(end / Math.max(1, fault.pieces)));
    res.setHeader('Content-Type', 'application/json; charset=utf-8');
    res.setHeader('Content-Length', text.length);
    let at = 0;
    const step = () => {
      if (at >= end) {
        if (cut) res.socket.destroy(); else res.end();
        return;
      }
      res.write(text.subarray(at, Math.min(end, at + size)));
      at += size;
      setTimeout(step, fault.pieceDelayMs);
    };
    step();
    return res;
  };
  app.post('/__control/chats/release', json, (req, res) => {
    const held = state.held.splice(0);
    held.forEach((go) => go());
    res.json({ held: held.length });
  });
  app.post('/__control/chats/fail-participant', json, (req, res) => {
    state.failParticipant = String((req.body && req.body.userId) || '');
    res.json({ ok: true });
  });
  app.post('/__control/chats/many', json, (req, res) => {
    const b = req.body || {};
    const owner = store.userByEmail(String(b.email || 'demo@zazi.test'));
    if (!owner) return res.status(404).json({ error: 'Нет такого пользователя' });
    const count = Math.max(0, Math.min(Number(b.count) || 0, 200000));
    const me = store.publicUser(owner);
    const hex = (prefix, i) => prefix + i.toString(16).padStart(24 - prefix.length, '0');
    const start = Date.now();
    const first = store.chats.size;
    for (let i = 0; i < count; i++) {
      const k = first + i;
      const when = new Date(start - (i + 1) * 60000).toISOString();
      const partner = { _id: hex('a1', k), username: 'user' + k, name: 'Собеседник ' + k, email: `u${k}@zazi.test`,
        avatar: '', bio: '', isOnline: k % 7 === 0, lastSeen: when };
      const chatId = hex('b1', k);
      store.addChat({ _id: chatId, type: 'private', participants: [me, partner], createdAt: when, updatedAt: when,
        unreadCount: k % 5, lastMessage: { _id: hex('c1', k), chatId, type: 'text', sender: partner,
          content: `Сообщение номер ${k}, последнее в чате`, createdAt: when,
          readBy: [], reactions: [] } });
    }
    res.json({ chats: store.chatsOf(owner._id).length });
  });
  app.post('/__control/chats/big-group', json, (req, res) => {
    const b = req.body || {};
    const owner = store.userByEmail(String(b.email || 'demo@zazi.test'));
    if (!owner) return res.status(404).json({ error: 'Нет такого пользователя' });
    const count = Math.max(0, Math.min(Number(b.count) || 0, 200000));
    const hex = (prefix, i) => prefix + i.toString(16).padStart(24 - prefix.length, '0');
    const first = store.chats.size;
    const members = [store.publicUser(owner)];
    for (let i = 0; i < count; i++)
      members.push({ _id: hex('d1', first * 200000 + i), username: 'member' + i, name: 'Участник ' + (i + 1),
        avatar: '', isOnline: i % 9 === 0 });
    const chat = store.addChat({ _id: hex('e1', first), type: 'group', name: 'Большая группа · ' + count,
      participants: members, owner: count > 0 ? members[1]._id : owner._id, updatedAt: isoNow() });
    res.json({ chatId: chat._id, members: members.length });
  });
  app.post('/__control/chats/description', json, (req, res) => {
    const b = req.body || {};
    const chatId = String(b.chatId || '');
    if (!store.chats.has(chatId)) return res.status(404).json({ error: 'Нет такого чата' });
    const info = state.chatInfo.get(chatId) || {};
    info.description = String(b.text || '').repeat(Math.max(1, Math.min(Number(b.repeat) || 1, 10000000)));
    state.chatInfo.set(chatId, info);
    res.json({ length: info.description.length });
  });
  app.use('/api', (req, res, next) => {
    const path = req.path;
    const i = state.next.findIndex((f) => f.path === path && (!f.method || f.method === req.method));
    if (i < 0) return next();
    const fault = state.next.splice(i, 1)[0];
    if (fault.pieces > 0 || fault.cutAfter >= 0) res.json = (value) => sendInPieces(res, value, fault);
    const go = () => (fault.status ? res.status(fault.status).json(fault.body) : next());
    if (fault.snapshot && !fault.status) {
      // The answer as the service has it now, sent later.
      const send = res.json.bind(res);
      res.json = (value) => {
        const made = JSON.parse(JSON.stringify(value));
        const later = () => send(made);
        if (fault.hold) state.held.push(later); else setTimeout(later, fault.delayMs);
        return res;
      };
      return next();
    }
    if (fault.hold) state.held.push(go); else if (fault.delayMs > 0) setTimeout(go, fault.delayMs); else go();
  });

  // --- Seeds for the demo account.
  const demo = store.userByEmail('demo@zazi.test');
  const anna = store.userByEmail('anna@zazi.test');
  const boris = store.userByEmail('boris@zazi.test');
  const pub = (u) => store.publicUser(u);
  const addSeedUser = (fields) => store.userByEmail(fields.email) || store.addUser(fields);
  if (demo && anna && boris) {
    const vera = addSeedUser({ username: 'vera', name: 'вера', email: 'vera@zazi.test', password: 'x-vera-2026',
      lastSeen: isoNow(-60 * 1000) });
    const vera2 = addSeedUser({ username: 'vera2', name: 'Вера', email: 'vera2@zazi.test', password: 'x-vera2-2026',
      lastSeen: isoNow(-9 * 86400 * 1000) });
    const gleb = addSeedUser({ username: 'gleb', name: 'Глеб', email: 'gleb@zazi.test', password: 'x-gleb-2026',
      handle: 'gleb_h', lastSeen: '' });
    const dima = addSeedUser({ username: 'dima', name: 'Дима', email: 'dima@zazi.test', password: 'x-dima-2026',
      lastSeen: '' });
    const helper = addSeedUser({ username: 'helper', name: 'Помощник', email: 'bot@zazi.test', password: 'x-bot-2026',
      isBot: true });
    state.contacts.set(demo._id, [anna._id, boris._id, vera._id, vera2._id, gleb._id, dima._id]);
    const bot = store.addChat({ _id: '6650b0000000000000000003', type: 'bot', participants: [pub(demo), pub(helper)],
      unreadCount: 3, updatedAt: isoNow(-3 * 86400 * 1000) });
    store.addChat({ _id: '6650b0000000000000000004', type: 'channel', name: 'Новости &amp; анонсы',
      participants: [pub(demo), pub(anna)], owner: anna._id, updatedAt: isoNow(-2 * 86400 * 1000), unreadCount: 5 });
    store.addChat({ _id: '6650b0000000000000000005', type: 'private', participants: [demo._id],
      updatedAt: isoNow(-5 * 86400 * 1000) });
    store.addChat({ _id: '6650b0000000000000000006', type: 'private', participants: [pub(demo), pub(boris)],
      updatedAt: isoNow(-4 * 86400 * 1000) });
    setOf(state.muted, demo._id).add(bot._id);
    state.chatInfo.set('6650b0000000000000000002', { description: 'Рабочий чат проекта', inviteLink: 'https://zazi.test/j/zz',
      admins: [{ _id: anna._id }] });
    state.folders.set(demo._id, {
      builtIn: [
        { kind: 'all', title: 'Все чаты' },
        { kind: 'personal', title: 'Личные' },
        { kind: 'channels', title: 'Каналы' },
        { kind: 'bots', title: 'Боты', visible: false },
      ],
      folders: [{ title: 'Работа', chatIds: ['6650b0000000000000000002', 6650] }],
    });
    state.calls.set(demo._id, [
      { _id: 'call-1', partner: pub(anna), chatId: '6650b0000000000000000001', callType: 'missed', isOutgoing: false,
        createdAt: isoNow(-3600 * 1000) },
      { _id: 'call-2', partner: pub(boris), callType: 'missed', isOutgoing: true, createdAt: isoNow(-7200 * 1000) },
      { _id: 'call-3', partner: pub(anna), callType: 'voice', isOutgoing: true, duration: '01:05',
        createdAt: isoNow(-86400 * 1000) },
      { _id: 'call-4', partner: pub(vera), callType: 'voice', isOutgoing: false, duration: 42, content: 'Видеозвонок',
        createdAt: isoNow(-2 * 86400 * 1000) },
      { _id: 'call-5', callType: 'video', createdAt: isoNow(-3 * 86400 * 1000) },
      'not a call',
    ]);
  }

  // --- The chat list as one user sees it.
  const blockedBy = (userId) => {
    const account = store.extra.account;
    return (account && account.blocked && account.blocked.get(userId)) || new Set();
  };
  const view = (chat, userId) => {
    const partner = chat.participants.map(idOf).find((id) => id !== userId);
    const out = { ...chat };
    const last = store.lastMessageFor(chat, userId);
    if (last) out.lastMessage = last; else delete out.lastMessage;
    out.isPinned = setOf(state.pinned, userId).has(chat._id);
    out.isMuted = setOf(state.muted, userId).has(chat._id);
    out.blockedByMe = chat.type === 'private' && !!partner && blockedBy(userId).has(partner);
    return out;
  };
  const visibleChats = (userId) =>
    store.chatsOf(userId).filter((c) => !setOf(state.hidden, userId).has(c._id)).map((c) => view(c, userId));

  app.get('/api/chats', requireAuth, (req, res) => {
    const list = visibleChats(req.userId);
    state.servedAsObject = !state.servedAsObject;
    res.json(state.servedAsObject ? list : { chats: list });
  });

  app.get('/api/chat-folders', requireAuth, (req, res) => {
    res.json(state.folders.get(req.userId) || { builtIn: [], folders: [] });
  });

  // A chat of the user, or a 404 answer sent.
  const memberChat = (req, res) => {
    const chat = store.chats.get(req.params.chatId);
    if (!chat || !isMember(chat, req.userId)) {
      res.status(404).json({ error: 'Чат не найден' });
      return null;
    }
    return chat;
  };

  app.post('/api/chats/:chatId/pin', requireAuth, (req, res) => {
    const chat = memberChat(req, res);
    if (!chat) return;
    const pins = setOf(state.pinned, req.userId);
    if (pins.has(chat._id)) pins.delete(chat._id); else pins.add(chat._id);
    res.json({ ok: true, isPinned: pins.has(chat._id) });
  });
  app.post('/api/chats/:chatId/mute', requireAuth, (req, res) => {
    const chat = memberChat(req, res);
    if (!chat) return;
    setOf(state.muted, req.userId).add(chat._id);
    res.json({ ok: true });
  });
  app.delete('/api/chats/:chatId/mute', requireAuth, (req, res) => {
    const chat = memberChat(req, res);
    if (!chat) return;
    setOf(state.muted, req.userId).delete(chat._id);
    res.json({ ok: true });
  });
  app.post('/api/chats/:chatId/clear', requireAuth, (req, res) => {
    const chat = memberChat(req, res);
    if (!chat) return;
    delete chat.lastMessage;
    res.json({ ok: true });
  });
  app.delete('/api/chats/:chatId', requireAuth, (req, res) => {
    const chat = memberChat(req, res);
    if (!chat) return;
    setOf(state.hidden, req.userId).add(chat._id);
    res.json({ ok: true });
  });
  app.post('/api/chats/:chatId/leave', requireAuth, (req, res) => {
    const chat = memberChat(req, res);
    if (!chat) return;
    if (chat.type !== 'group' && chat.type !== 'channel') return res.status(400).json({ error: 'Это не группа' });
    chat.participants = chat.participants.filter((p) => idOf(p) !== req.userId);
    res.json({ ok: true });
  });

  // --- Contacts.
  const contactObject = (user) => {
    const out = { _id: user._id, username: user.username, name: user.name, avatar: user.avatar || '' };
    if (user.customName) out.customName = user.customName;
    if (user.isOnline) out.status = 'online';
    if (user.lastSeen) out.lastSeen = user.lastSeen;
    if (user.handle) out.handle = user.handle;
    return out;
  };
  app.get('/api/contacts', requireAuth, (req, res) => {
    const ids = state.contacts.get(req.userId) || [];
    res.json(ids.map((id) => store.users.get(id)).filter(Boolean).map(contactObject));
  });
  const changeContact = (add) => (req, res) => {
    const target = store.users.get(String((req.body && req.body.userId) || ''));
    if (!target) return res.status(404).json({ error: 'Пользователь не найден' });
    const ids = (state.contacts.get(req.userId) || []).filter((id) => id !== target._id);
    if (add) ids.push(target._id);
    state.contacts.set(req.userId, ids);
    res.json({ ok: true });
  };
  app.post('/api/contacts/add', requireAuth, changeContact(true));
  app.post('/api/contacts/remove', requireAuth, changeContact(false));

  // --- Calls.
  app.get('/api/calls/history', requireAuth, (req, res) => res.json(state.calls.get(req.userId) || []));

  // --- Search.
  app.get('/api/search', requireAuth, (req, res) => {
    const q = String(req.query.q || '').toLowerCase();
    const users = [...store.users.values()].filter((u) => q && [u.name, u.username, u.handle || '', u.customName || '']
      .some((t) => String(t).toLowerCase().includes(q)));
    res.json({ users: users.map((u) => ({ ...contactObject(u), isBot: !!u.isBot })), chats: [] });
  });
  app.get('/api/chats/:chatId/messages-search', requireAuth, (req, res) => {
    const chat = memberChat(req, res);
    if (!chat) return;
    const q = String(req.query.q || '').toLowerCase();
    const hits = (store.messages.get(chat._id) || []).filter((m) => q && String(m.content || '').toLowerCase().includes(q));
    res.json({ messages: hits });
  });

  // --- Creating chats and members.
  app.post('/api/chats', requireAuth, (req, res) => {
    const b = req.body || {};
    const type = String(b.type || 'private');
    const ids = Array.isArray(b.participants) ? b.participants.map(String) : [];
    const users = ids.map((id) => store.users.get(id));
    if (users.some((u) => !u)) return res.status(404).json({ error: 'Пользователь не найден' });
    const me = store.users.get(req.userId);
    if (type === 'private') {
      if (users.length !== 1) return res.status(400).json({ error: 'Нужен один собеседник' });
      const existing = store.chatsOf(req.userId).find((c) => c.type === 'private' && c.participants.length === 2 &&
        isMember(c, users[0]._id));
      if (existing) {
        setOf(state.hidden, req.userId).delete(existing._id);
        return res.json({ chat: view(existing, req.userId) });
      }
      const chat = store.addChat({ type, participants: [pub(me), pub(users[0])], updatedAt: isoNow() });
      return res.status(201).json({ chat: view(chat, req.userId) });
    }
    const name = String(b.name || '').trim();
    if (!name) return res.status(400).json({ error: 'Нужно название' });
    if (type === 'group' && users.length === 0) return res.status(400).json({ error: 'Добавьте участников' });
    const chat = store.addChat({ type, name, participants: [pub(me), ...users.map(pub)], owner: req.userId,
      updatedAt: isoNow() });
    res.status(201).json(view(chat, req.userId));
  });

  app.post('/api/chats/:chatId/participants', requireAuth, (req, res) => {
    const chat = memberChat(req, res);
    if (!chat) return;
    const b = req.body || {};
    const user = store.users.get(String(b.userId || ''));
    if (!user) return res.status(404).json({ error: 'Пользователь не найден' });
    if (b.action === 'add') {
      if (state.failParticipant && state.failParticipant === user._id) {
        return res.status(403).json({ error: 'Пользователь запретил приглашения' });
      }
      if (!isMember(chat, user._id)) chat.participants.push(pub(user));
      return res.json({ ok: true });
    }
    if (b.action === 'remove') {
      chat.participants = chat.participants.filter((p) => idOf(p) !== user._id);
      return res.json({ ok: true });
    }
    res.status(400).json({ error: 'Неизвестное действие' });
  });

  app.get('/api/chats/:chatId/info', requireAuth, (req, res) => {
    const chat = memberChat(req, res);
    if (!chat) return;
    const info = state.chatInfo.get(chat._id) || {};
    res.json({ owner: chat.owner || '', admins: info.admins || [], description: info.description || '',
      inviteLink: info.inviteLink || '', participantsCount: chat.participants.length });
  });

  app.put('/api/chats/:chatId', requireAuth, (req, res) => {
    const chat = memberChat(req, res);
    if (!chat) return;
    const type = String(req.headers['content-type'] || '');
    if (type.startsWith('multipart/form-data')) {
      if (!req.rawBody || req.rawBody.indexOf('name="avatar"') < 0) return res.status(400).json({ error: 'Нет файла' });
      chat.avatar = '/uploads/group-' + newId() + '.png';
      return res.json({ avatar: chat.avatar });
    }
    const b = req.body || {};
    if (typeof b.name === 'string') chat.name = b.name;
    const info = state.chatInfo.get(chat._id) || {};
    if (typeof b.description === 'string') info.description = b.description;
    state.chatInfo.set(chat._id, info);
    res.json({ ok: true });
  });
};
