'use strict';
// In-memory state of the double: users, tokens, chats and messages. Ids are 24 hex
// characters, like the service's, so they are safe in paths.
const crypto = require('crypto');

// As the service's: the second, a part fixed for the process, then a counter, so a later id
// compares greater. The client orders messages of one millisecond by their ids; a random part
// of its own in each id would put a burst's neighbours out of order.
const processPart = crypto.randomBytes(4).toString('hex');
let counter = 0;
function newId() {
  counter += 1;
  const time = Math.floor(Date.now() / 1000).toString(16).padStart(8, '0');
  return time + processPart + counter.toString(16).padStart(8, '0');
}

function isoNow(offsetMs = 0) {
  return new Date(Date.now() + offsetMs).toISOString();
}

class Store {
  constructor() {
    this.users = new Map();          // id -> user object (includes password)
    this.accessTokens = new Map();   // token -> { userId, expired }
    this.refreshTokens = new Map();  // token -> { userId, installKey, accessToken (issued with it) }
    this.chats = new Map();          // id -> chat object
    this.messages = new Map();       // chatId -> [message]
    this.extra = {};                 // room for route modules' own state
  }

  addUser(fields) {
    const id = fields._id || newId();
    const user = {
      _id: id,
      username: '',
      name: '',
      email: '',
      password: '',
      avatar: '',
      bio: '',
      isOnline: false,
      lastSeen: isoNow(-3600 * 1000),
      ...fields,
    };
    user._id = id;
    this.users.set(id, user);
    return user;
  }

  userByEmail(email) {
    const wanted = String(email || '').trim().toLowerCase();
    for (const u of this.users.values()) if (u.email.toLowerCase() === wanted) return u;
    return null;
  }

  publicUser(user) {
    if (!user) return null;
    const { password, ...rest } = user;
    return rest;
  }

  issueTokens(userId, installKey = '') {
    const accessToken = 'at-' + crypto.randomBytes(16).toString('hex');
    const refreshToken = 'rt-' + crypto.randomBytes(16).toString('hex');
    this.accessTokens.set(accessToken, { userId, expired: false });
    this.refreshTokens.set(refreshToken, { userId, installKey, accessToken });
    return { accessToken, refreshToken };
  }

  // The user id of a valid access token, or null.
  userForToken(token) {
    const entry = this.accessTokens.get(token);
    if (!entry || entry.expired) return null;
    return entry.userId;
  }

  addChat(fields) {
    const id = fields._id || newId();
    const chat = {
      _id: id,
      type: 'private',
      name: '',
      participants: [],
      createdAt: isoNow(-86400 * 1000),
      updatedAt: isoNow(-86400 * 1000),
      unreadCount: 0,
      isPinned: false,
      isMuted: false,
      pinnedMessages: [],
      ...fields,
    };
    chat._id = id;
    this.chats.set(id, chat);
    this.messages.set(id, []);
    return chat;
  }

  addMessage(chatId, fields) {
    const message = {
      _id: newId(),
      chatId,
      type: 'text',
      content: '',
      createdAt: isoNow(),
      readBy: [],
      reactions: [],
      ...fields,
    };
    const list = this.messages.get(chatId);
    if (!list) return null;
    list.push(message);
    const chat = this.chats.get(chatId);
    if (chat) {
      chat.lastMessage = message;
      chat.updatedAt = message.createdAt;
    }
    return message;
  }

  // The message `id` left its chat's list (deleted for everyone): when it was the chat's last
  // message, the one now last takes its place, or the chat has none.
  messageRemoved(chatId, id) {
    const chat = this.chats.get(chatId);
    if (!chat || !chat.lastMessage || chat.lastMessage._id !== id) return;
    const list = this.messages.get(chatId) || [];
    if (list.length > 0) chat.lastMessage = list[list.length - 1];
    else delete chat.lastMessage;
  }

  // The chat's last message as `userId` sees it: one deleted for that user alone gives way to
  // the newest one still shown to them, or to none.
  lastMessageFor(chat, userId) {
    const hidden = (m) => (m.hiddenFor || []).includes(userId);
    if (!chat.lastMessage || !hidden(chat.lastMessage)) return chat.lastMessage;
    const shown = (this.messages.get(chat._id) || []).filter((m) => !hidden(m));
    return shown.length > 0 ? shown[shown.length - 1] : undefined;
  }

  chatsOf(userId) {
    return [...this.chats.values()].filter((c) =>
      c.participants.some((p) => (typeof p === 'string' ? p : p._id) === userId));
  }
}

module.exports = { Store, newId, isoNow };
