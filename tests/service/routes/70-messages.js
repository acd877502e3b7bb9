'use strict';
// Messages: history pages ("before", "around"), sending in its forms with the new-message
// event to every participant, edits, deletes, pins, reactions, and the real-time exchanges
// of typing, read marks and poll votes.
//
// Seeded by POST /__control/messages/seed: the busy chat "6650b0000000000000000009" between demo and anna, 120 messages (one
// every minute, the newest now), message 100 quoting message 20, message 110 a poll; and the
// chat "6650b000000000000000000a" whose messages have ids with "/", "?" and "#".
//
// Test control:
//   POST /__control/messages/switches {"eventFirst", "noClientId", "unreadable", "failStatus",
//        "wrapped", "delayMs", "deleteShape" ("bare"|"_id"|"messageId"), "resetMs"}: how POST
//        /messages and deletes answer; {} resets. "resetMs" (once) stores the next message, then
//        breaks its connection that long after, before any answer, and tells the chat 50 ms later.
//   POST /__control/messages/act {"email", "chatId", "action": "type"|"stop"|"write"|"read",
//        "text", "unread"?}: the other participant types, stops, writes or reads; a write with
//        "unread" sets the chat's unread count the list serves to it.
//   The switch "dataWrapper" sends the new-message event as {"data": {"message"}}; "historyDelayMs"
//        holds every newest-page answer of the history that long; "historyFailOnce" (a status)
//        answers the next history request of any form with it, once; "historyStaleOnce" (a count)
//        answers the next newest-page request with the page as it was that many messages before
//        it left (as an answer taken before a cut), once; held by "historyDelayMs" too.
//   POST /__control/messages/burst {"email", "chatId", "count", "everyMs", "prefix", "cutAtMs"}:
//        that participant writes "<prefix> 000", "<prefix> 001", … every everyMs ms; cutAtMs after
//        the first, every WebSocket is cut without a close frame (the clients reconnect). Answers
//        at once; GET /__control/messages/burst tells how many were written.
//   GET /__control/messages/scheduled: every scheduled message as stored (UTC).
//
// Stickers: GET /api/stickers answers the packs "cats" and "Cats" (the same prefix in another
// case), "sleepy", an "MP4" pack, counts 0 and 100, and one pack without "displayName".
// Scheduled messages: created with the client's wall-clock text and offset, stored as UTC
// (local − offset), listed, sent now (as a new message) or deleted.
const express = require('express');
const { isoNow } = require('../lib/store');

const PAGE = 30;
const AROUND = 25;
const BUSY_CHAT = '6650b0000000000000000009';
const ODD_CHAT = '6650b000000000000000000a';

module.exports = (ctx) => {
  const { app, store, requireAuth } = ctx;
  const json = express.json();
  let switches = {};

  const userById = (id) => store.users.get(id);
  const demo = store.userByEmail('demo@zazi.test');
  const anna = store.userByEmail('anna@zazi.test');
  const participantIds = (chat) => chat.participants.map((p) => (typeof p === 'string' ? p : p._id));
  const emitToChat = (chat, event, payload, exceptUserId) => {
    for (const id of participantIds(chat)) if (id !== exceptUserId) ctx.emitTo(id, event, payload);
  };
  const findMessage = (id) => {
    for (const [chatId, list] of store.messages) {
      const i = list.findIndex((m) => m._id === id);
      if (i >= 0) return { chat: store.chats.get(chatId), list, i, message: list[i] };
    }
    return null;
  };

  // Made on request, so the seeded chat list stays as other tests know it.
  const seedChats = () => {
    if (!demo || !anna || store.chats.has(BUSY_CHAT)) return;
    const busy = store.addChat({
      _id: BUSY_CHAT, type: 'private',
      participants: [store.publicUser(demo), store.publicUser(anna)],
    });
    for (let i = 1; i <= 120; i += 1) {
      const from = i % 3 === 0 ? demo : anna;
      const fields = {
        _id: 'busy' + String(i).padStart(4, '0'),
        sender: store.publicUser(from), content: 'Сообщение ' + i, createdAt: isoNow((i - 120) * 60000),
      };
      if (i === 100) {
        fields.replyTo = { _id: 'busy0020', content: 'Сообщение 20', sender: store.publicUser(anna) };
      }
      if (i === 110) {
        fields.type = 'poll';
        fields.content = '';
        fields.poll = { question: 'Встречаемся?', options: [{ text: 'Да', votes: [] }, { text: 'Нет', votes: [] }] };
      }
      store.addMessage(busy._id, fields);
    }
    const odd = store.addChat({
      _id: ODD_CHAT, type: 'private',
      participants: [store.publicUser(demo), store.publicUser(anna)],
    });
    for (const [n, id] of [[1, 'odd/slash'], [2, 'odd?query=1'], [3, 'odd#hash']]) {
      store.addMessage(odd._id, {
        _id: id, sender: store.publicUser(demo), content: 'Странный id ' + n, createdAt: isoNow((n - 4) * 60000),
      });
    }
  };
  app.post('/__control/messages/seed', (req, res) => {
    seedChats();
    res.json({ ok: true });
  });

  const memberChat = (req, res) => {
    const chat = store.chats.get(req.params.id);
    if (!chat || !participantIds(chat).includes(req.userId)) {
      res.status(404).json({ error: 'Чат не найден' });
      return null;
    }
    return chat;
  };
  const refuseLocal = (req, res, next) => {
    if (String(req.params.id || '').startsWith('local:')) return res.status(404).json({ error: 'Сообщение не найдено' });
    next();
  };

  app.post('/__control/messages/switches', json, (req, res) => {
    switches = req.body || {};
    res.json(switches);
  });

  // History: the newest page, the page before a message, or the stretch around one.
  app.get('/api/chats/:id/messages', requireAuth, (req, res) => {
    const chat = memberChat(req, res);
    if (!chat) return;
    const failOnce = Number(switches.historyFailOnce || 0);
    if (failOnce) {
      delete switches.historyFailOnce;
      return res.status(failOnce).json({ error: 'Ошибка сервера' });
    }
    const list = (store.messages.get(chat._id) || []).filter((m) => !(m.hiddenFor || []).includes(req.userId));
    let page;
    if (req.query.around !== undefined) {
      const i = list.findIndex((m) => m._id === req.query.around);
      if (i < 0) return res.json([]);
      page = list.slice(Math.max(0, i - AROUND), i + AROUND + 1);
    } else if (req.query.before !== undefined) {
      const i = list.findIndex((m) => m._id === req.query.before);
      page = i < 0 ? [] : list.slice(Math.max(0, i - PAGE), i);
    } else if (Number(switches.historyStaleOnce || 0) > 0) {
      const missing = Number(switches.historyStaleOnce);
      delete switches.historyStaleOnce;
      const stale = (now) => now.slice(0, Math.max(0, now.length - missing)).slice(-PAGE);
      // Held too, and then as it was that many messages before it left.
      const delay = Number(switches.historyDelayMs || 0);
      if (delay > 0) {
        setTimeout(() => {
          res.json(stale((store.messages.get(chat._id) || []).filter((m) => !(m.hiddenFor || []).includes(req.userId))));
        }, delay);
        return;
      }
      page = stale(list);
    } else {
      // Held as a slow service would, the page taken when the answer leaves.
      const delay = Number(switches.historyDelayMs || 0);
      if (delay > 0) {
        setTimeout(() => {
          const now = (store.messages.get(chat._id) || []).filter((m) => !(m.hiddenFor || []).includes(req.userId));
          res.json(now.slice(-PAGE));
        }, delay);
        return;
      }
      page = list.slice(-PAGE);
    }
    res.json(req.query.wrap ? { messages: page } : page);
  });

  app.post('/api/messages', requireAuth, (req, res) => {
    const body = req.body || {};
    const chat = store.chats.get(String(body.chatId || ''));
    if (!chat || !participantIds(chat).includes(req.userId)) return res.status(404).json({ error: 'Чат не найден' });
    if (switches.failStatus) return res.status(Number(switches.failStatus)).json({ error: 'Не удалось сохранить' });
    const fields = {
      sender: store.publicUser(userById(req.userId)),
      type: body.type || 'text',
      content: String(body.content || ''),
    };
    if (body.fileUrl) fields.fileUrl = body.fileUrl;
    // A sent file keeps what the sender said of it, as the service stores it.
    for (const key of ['fileName', 'fileSize', 'mimeType', 'mediaWidth', 'mediaHeight', 'duration', 'waveform']) {
      if (body[key] !== undefined && body[key] !== null) fields[key] = body[key];
    }
    // A forward names its source's author by id and sends the text apart from an empty
    // "content": the stored message nests that user, as users are nested elsewhere, and
    // carries the forwarded text as its content.
    if (body.forwardedFrom) {
      const author = userById(String(body.forwardedFrom));
      fields.forwardedFrom = author ? store.publicUser(author) : String(body.forwardedFrom);
      if (body.forwardedContent !== undefined) {
        fields.forwardedContent = String(body.forwardedContent);
        if (!fields.content) fields.content = fields.forwardedContent;
      }
      if (body.forwardedSourceMessageId) fields.forwardedSourceMessageId = String(body.forwardedSourceMessageId);
    }
    if (body.replyToId) {
      const quoted = findMessage(String(body.replyToId));
      fields.replyTo = quoted ? { _id: quoted.message._id, content: quoted.message.content, sender: quoted.message.sender }
                              : { _id: String(body.replyToId) };
    }
    const clientId = body.clientMessageId || body.tempId;
    if (clientId && !switches.noClientId) fields.clientMessageId = clientId;
    const message = store.addMessage(chat._id, fields);
    const emit = () => emitToChat(chat, 'message', switches.dataWrapper ? { data: { message } } : { message });
    const answer = () => {
      if (switches.unreadable) return res.json({ ok: true });
      res.json(switches.wrapped ? { message } : message);
    };
    const resetMs = Number(switches.resetMs || 0);
    if (resetMs > 0) {
      delete switches.resetMs;
      setTimeout(() => {
        req.socket.destroy();
        setTimeout(emit, 50);
      }, resetMs);
      return;
    }
    const delay = Number(switches.delayMs || 0);
    if (switches.eventFirst) {
      emit();
      setTimeout(answer, delay);
    } else {
      setTimeout(() => {
        answer();
        setTimeout(emit, 20);
      }, delay);
    }
  });

  app.put('/api/messages/:id', requireAuth, refuseLocal, (req, res) => {
    const found = findMessage(req.params.id);
    if (!found) return res.status(404).json({ error: 'Сообщение не найдено' });
    found.message.content = String((req.body && req.body.content) || '');
    found.message.isEdited = true;
    emitToChat(found.chat, 'message_edited', found.message);
    res.json(found.message);
  });

  const deletedPayload = (id) => {
    if (switches.deleteShape === 'bare') return id;
    if (switches.deleteShape === '_id') return { _id: id };
    return { messageId: id };
  };
  app.delete('/api/messages/:id', requireAuth, refuseLocal, (req, res) => {
    const found = findMessage(req.params.id);
    if (!found) return res.status(404).json({ error: 'Сообщение не найдено' });
    found.list.splice(found.i, 1);
    store.messageRemoved(found.chat._id, found.message._id);
    // A deleted message is pinned no more; the service sends no new pinned list for it.
    const pinnedId = (p) => (typeof p === 'string' ? p : p && (p._id || p.messageId));
    found.chat.pinnedMessages = (found.chat.pinnedMessages || []).filter((p) => pinnedId(p) !== found.message._id);
    emitToChat(found.chat, 'message_deleted', deletedPayload(found.message._id));
    res.json({ ok: true });
  });
  app.post('/api/messages/:id/delete-for-me', requireAuth, refuseLocal, (req, res) => {
    const found = findMessage(req.params.id);
    if (!found) return res.status(404).json({ error: 'Сообщение не найдено' });
    found.message.hiddenFor = [...(found.message.hiddenFor || []), req.userId];
    res.json({ ok: true });
  });

  app.post('/api/messages/:id/pin', requireAuth, refuseLocal, (req, res) => {
    const found = findMessage(req.params.id);
    if (!found) return res.status(404).json({ error: 'Сообщение не найдено' });
    found.chat.pinnedMessages = [...(found.chat.pinnedMessages || []), { _id: found.message._id, content: found.message.content }];
    emitToChat(found.chat, 'chat_pinned_update', { chatId: found.chat._id, pinnedMessages: found.chat.pinnedMessages });
    res.json({ ok: true });
  });
  app.delete('/api/messages/:id/pin', requireAuth, refuseLocal, (req, res) => {
    const found = findMessage(req.params.id);
    if (!found) return res.status(404).json({ error: 'Сообщение не найдено' });
    res.json({ ok: true, mode: req.query.mode || '' });
  });

  app.post('/api/messages/:id/reactions', requireAuth, refuseLocal, (req, res) => {
    const found = findMessage(req.params.id);
    if (!found) return res.status(404).json({ error: 'Сообщение не найдено' });
    const emoji = String((req.body && req.body.emoji) || '');
    const reactions = found.message.reactions || [];
    let reaction = reactions.find((r) => r.emoji === emoji);
    if (!reaction) {
      reaction = { emoji, users: [] };
      reactions.push(reaction);
    }
    const at = reaction.users.indexOf(req.userId);
    if (at >= 0) reaction.users.splice(at, 1); else reaction.users.push(req.userId);
    found.message.reactions = reactions.filter((r) => r.users.length > 0);
    emitToChat(found.chat, 'reaction_update', { messageId: found.message._id, reactions: found.message.reactions }, req.userId);
    res.json({ reactions: found.message.reactions });
  });

  app.get('/api/stickers', requireAuth, (req, res) => {
    res.json({
      packs: [
        { filePrefix: 'cats', displayName: 'Коты', ext: 'png', count: 3 },
        { filePrefix: 'Cats', displayName: 'Коты снова', ext: 'png', count: 5 },
        { filePrefix: 'sleepy', displayName: 'Сонные', ext: 'png', count: 4 },
        { filePrefix: 'clips', displayName: 'Клипы', ext: 'MP4', count: 2 },
        { filePrefix: 'none', displayName: 'Пусто', ext: 'png', count: 0 },
        { filePrefix: 'many', displayName: 'Много', ext: 'webp', count: 100 },
        { filePrefix: 'plain', ext: 'png', count: 1 },
      ],
    });
  });

  // Scheduled messages, per user.
  const scheduled = [];
  // "YYYY-MM-DDTHH:MM:SS" local wall-clock text and the offset valid then → the UTC instant.
  const utcOf = (text, offsetMinutes) => {
    const m = /^(\d{4})-(\d{2})-(\d{2})T(\d{2}):(\d{2}):(\d{2})/.exec(String(text || ''));
    if (!m) return null;
    const local = Date.UTC(+m[1], +m[2] - 1, +m[3], +m[4], +m[5], +m[6]);
    return new Date(local - Number(offsetMinutes || 0) * 60000).toISOString();
  };
  app.post('/api/messages/scheduled', requireAuth, json, (req, res) => {
    const body = req.body || {};
    const chat = store.chats.get(String(body.chatId || ''));
    if (!chat || !participantIds(chat).includes(req.userId)) return res.status(404).json({ error: 'Чат не найден' });
    const at = utcOf(body.scheduledAt, body.clientUtcOffsetMinutes);
    if (!at) return res.status(400).json({ error: 'Неверное время' });
    const item = {
      _id: 'sch' + String(scheduled.length + 1).padStart(4, '0'), userId: req.userId, chatId: chat._id,
      messageText: String(body.messageText || ''), scheduledAt: at, status: 'pending',
      sentText: String(body.scheduledAt), offset: body.clientUtcOffsetMinutes,
    };
    scheduled.push(item);
    res.json({ scheduled: item });
  });
  app.get('/api/messages/scheduled', requireAuth, (req, res) => {
    res.json({ scheduled: scheduled.filter((s) => s.userId === req.userId) });
  });
  const ownScheduled = (req, res) => {
    const i = scheduled.findIndex((s) => s._id === req.params.id && s.userId === req.userId);
    if (i < 0) res.status(404).json({ error: 'Отложенное сообщение не найдено' });
    return i;
  };
  app.post('/api/messages/scheduled/:id/send-now', requireAuth, (req, res) => {
    const i = ownScheduled(req, res);
    if (i < 0) return;
    const [item] = scheduled.splice(i, 1);
    const chat = store.chats.get(item.chatId);
    const message = store.addMessage(chat._id, { sender: store.publicUser(userById(req.userId)), content: item.messageText });
    emitToChat(chat, 'message', { message });
    res.json({ ok: true });
  });
  app.delete('/api/messages/scheduled/:id', requireAuth, (req, res) => {
    const i = ownScheduled(req, res);
    if (i < 0) return;
    scheduled.splice(i, 1);
    res.json({ ok: true });
  });
  app.get('/__control/messages/scheduled', (req, res) => res.json(scheduled));

  // The other side's typing, reads and writing, for tests.
  app.post('/__control/messages/act', json, (req, res) => {
    const { email, chatId, action, text } = req.body || {};
    const user = store.userByEmail(email);
    const chat = store.chats.get(chatId);
    if (!user || !chat) return res.status(404).json({ error: 'no such user or chat' });
    if (action === 'type') {
      emitToChat(chat, 'chat:activity', { chatId, userId: user._id, username: user.name, type: 'typing', active: true }, user._id);
    } else if (action === 'stop') {
      emitToChat(chat, 'user_stopped_typing', { chatId, userId: user._id }, user._id);
    } else if (action === 'read') {
      emitToChat(chat, 'messages_read_update', { chatId, userId: user._id }, user._id);
    } else if (action === 'write') {
      const message = store.addMessage(chat._id, { sender: store.publicUser(user), content: String(text || '') });
      if (req.body.unread !== undefined) chat.unreadCount = Number(req.body.unread);
      emitToChat(chat, 'message', { message });
      return res.json(message);
    }
    res.json({ ok: true });
  });

  let burst = { written: 0, count: 0 };
  app.post('/__control/messages/burst', json, (req, res) => {
    const { email, chatId, prefix } = req.body || {};
    const user = store.userByEmail(email);
    const chat = store.chats.get(chatId);
    if (!user || !chat) return res.status(404).json({ error: 'no such user or chat' });
    const count = Number(req.body.count || 0);
    const everyMs = Number(req.body.everyMs || 15);
    const cutAtMs = req.body.cutAtMs === undefined ? -1 : Number(req.body.cutAtMs);
    burst = { written: 0, count };
    const started = Date.now();
    const state = burst;
    const write = () => {
      const content = `${prefix || 'B'} ${String(state.written).padStart(3, '0')}`;
      emitToChat(chat, 'message', { message: store.addMessage(chat._id, { sender: store.publicUser(user), content }) });
      state.written += 1;
      if (state.written < count) setTimeout(write, Math.max(0, started + state.written * everyMs - Date.now()));
    };
    if (cutAtMs >= 0) {
      setTimeout(() => {
        for (const client of Object.values(ctx.io.engine.clients)) {
          const ws = client.transport && client.transport.socket;
          if (ws && typeof ws.terminate === 'function') ws.terminate();
        }
      }, cutAtMs);
    }
    if (count > 0) write();
    res.json({ count });
  });
  app.get('/__control/messages/burst', (req, res) => res.json(burst));

  ctx.onSocket((socket) => {
    const userId = socket.data.userId;
    const user = userById(userId);
    const chatOf = (payload) => store.chats.get(String((payload && payload.chatId) || ''));
    socket.on('typing_start', (payload) => {
      const chat = chatOf(payload);
      if (chat) {
        emitToChat(chat, 'chat:activity', {
          chatId: chat._id, userId, username: user ? user.name : '', type: (payload && payload.action) || 'typing', active: true,
        }, userId);
      }
    });
    socket.on('typing_stop', (payload) => {
      const chat = chatOf(payload);
      if (chat) emitToChat(chat, 'chat:activity', { chatId: chat._id, userId, active: false }, userId);
    });
    socket.on('mark_read', (payload) => {
      const chat = chatOf(payload);
      if (!chat) return;
      for (const m of store.messages.get(chat._id) || []) {
        if (!m.readBy.includes(userId)) m.readBy.push(userId);
      }
      emitToChat(chat, 'messages_read_update', { chatId: chat._id, userId }, userId);
    });
    socket.on('poll_vote', (payload) => {
      const found = findMessage(String((payload && payload.messageId) || ''));
      if (!found || !found.message.poll) return;
      const options = found.message.poll.options;
      const index = Number(payload.optionIndex);
      if (!(index >= 0 && index < options.length)) return;
      for (const o of options) o.votes = o.votes.filter((v) => v !== userId);
      options[index].votes.push(userId);
      emitToChat(found.chat, 'poll_vote_update', { messageId: found.message._id, poll: found.message.poll });
    });
  });
};
