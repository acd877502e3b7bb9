'use strict';
// Account endpoints: the sign-in branches (login challenge, two-step code, e-mail verification),
// registration, password recovery, sign-out, profiles, privacy, two-step verification settings,
// active sessions and blocked users.
//
// Seeded accounts, each reaching one branch of the sign-in answer:
//   challenge@zazi.test  / challenge-pass-2026  a login challenge offering "totp", "email" and an
//                                               unknown method; code "123456" finishes it, code
//                                               "wait" answers {"waiting": true}
//   passkey@zazi.test    / passkey-pass-2026    a login challenge with only an unknown method
//   twofa@zazi.test      / twofa-pass-2026      a two-step code; "654321" signs in, "recover"
//                                               answers with a recovery grant
//   unverified@zazi.test / unverified-pass-2026 asks for e-mail verification
// The demo account keeps its plain sign-in (routes/10-auth.js); its privacy settings, other
// sessions and blocked users are seeded here.
//
// Codes the double accepts: two-step settings code "111111".
//
// Test control: POST /__control/account/end-sessions {"email"} forgets every access and refresh
// token of that account, so its next request finds the session expired for good.
// POST /__control/account/2fa-confirm-next {"status", "body", "delayMs"} scripts the next answer
// of POST /users/2fa/confirm (status 200 by default, e.g. body {} or {"success": false,
// "error": ""}, or status 500), answered after delayMs; the code is not checked and the
// setting changes only for a body with "success": true.
// POST /__control/account/update-fail-once {"status", "error"} refuses the next POST /users/update
// with that status (500 by default) and {"error"}, changing nothing; later saves go through.
// POST /__control/account/profile-delay {"delayMs"} holds every later GET /users/profile/:id that
// long (0 answers at once); a user's own "numericId" is served as stored.
//
// The settings page's controls:
// POST /__control/account/session-list {"rows": 0 | 1 | 5} makes GET /users/sessions answer a
// fixed list instead of the current session and the seeded ones: no row at all; the current
// session alone; or five: the current one (active now), one active another day, one without
// place, one without device names whose "isCurrent" is the text "true", and one without "id".
// {"rows": N} with N from 6 to 50000: the current session and N - 1 others, "many-1" ..
// "many-<N-1>" ("Ноутбук 1" ..), all active on one day; DELETE /users/sessions/:id of one of
// them takes it off that list.
// {"rows": null} brings the seeded answer back.
// POST /__control/account/email-verified {"email", "verified"} sets that account's
// "emailVerified" (a signed-in user asking for two-step verification is then refused).
// POST /__control/account/delays {"authMeMs", "sessionsMs"} holds every later GET /auth/me and
// GET /users/sessions that long (0 answers at once).
// POST /__control/account/update-failing {"on", "status", "error"} refuses every POST
// /users/update with that status (500 by default) and {"error"} while "on" is true, changing
// nothing; {"on": false} lets saves through again.
// Seeded for the change of accounts: photo@zazi.test / photo-pass-2026 has a profile photo.
const crypto = require('crypto');
const fs = require('fs');
const path = require('path');
const express = require('express');

const CHALLENGE_CODE = '123456';
const TWOFA_CODE = '654321';
const SETTINGS_CODE = '111111';

module.exports = (ctx) => {
  const { app, store, requireAuth } = ctx;

  const extra = (store.extra.account = {
    challenges: new Map(),   // challengeId -> { userId, method, offered }
    twoFactorRequests: new Map(),  // userId -> { enabled }
    sessions: new Map(),     // userId -> [{ id, deviceName, clientName, city, country, lastActive }]
    blocked: new Map(),      // userId -> Set of user ids
    revokedTokens: new Set(),
    nextTwoFactorConfirm: null,  // a scripted answer: { status, body, delayMs }
  });

  const add = (fields) => store.userByEmail(fields.email) || store.addUser(fields);
  add({
    username: 'challenge', name: 'Проверка Входа', email: 'challenge@zazi.test',
    password: 'challenge-pass-2026', loginFlow: 'challenge', loginMethods: ['totp', 'email', 'passkey'],
  });
  add({
    username: 'passkey', name: 'Только Ключ', email: 'passkey@zazi.test',
    password: 'passkey-pass-2026', loginFlow: 'challenge', loginMethods: ['passkey'],
  });
  add({
    username: 'twofa', name: 'Два Шага', email: 'twofa@zazi.test',
    password: 'twofa-pass-2026', loginFlow: '2fa',
  });
  add({
    username: 'unverified', name: 'Без Почты', email: 'unverified@zazi.test',
    password: 'unverified-pass-2026', loginFlow: 'verify', emailVerified: false,
  });

  // The demo account's settings, sessions and blocked people.
  const demo = store.userByEmail('demo@zazi.test');
  if (demo) {
    demo.handle = demo.handle || 'demo_user';
    demo.settings = demo.settings || {
      privacy: { online: 'contacts', avatar: 'everyone', bio: 'nobody', messages: 'permission', readReceipts: false },
    };
    demo.emailVerified = true;
    demo.twoFactorEnabled = false;
    const hourAgo = new Date(Date.now() - 3600 * 1000).toISOString();
    extra.sessions.set(demo._id, [
      { id: 'a1b2c3d4e5f6a7b8c9d0e1f2', deviceName: 'Pixel 8', clientName: 'Duvuvura Android', city: 'Казань', country: 'Россия', lastActive: hourAgo },
      { id: 'actions/revoke-others', deviceName: 'Старый ноутбук', clientName: '', city: '', country: '', lastActive: 'вчера' },
    ]);
    const blockedIds = [];
    for (const email of ['boris@zazi.test']) {
      const u = store.userByEmail(email);
      if (u) blockedIds.push(u._id);
    }
    // Its handle comes with the "@" in front, as the service gives some.
    const ghost = store.addUser({ username: '', name: '', customName: 'Спамер &lt;bot&gt;', email: 'spam@zazi.test', password: crypto.randomBytes(8).toString('hex'), handle: '@spam_bot' });
    blockedIds.push(ghost._id);
    extra.blocked.set(demo._id, new Set(blockedIds));
  }

  function signedIn(res, user, installKey) {
    const tokens = store.issueTokens(user._id, installKey || '');
    res.json({ ...tokens, user: store.publicUser(user) });
  }

  // The sign-in branches. Accounts without a special flow fall through to routes/10-auth.js.
  function login(req, res, next) {
    const body = req.body || {};
    const user = store.userByEmail(body.email);
    if (!user || !user.loginFlow || user.password !== body.password) return next();
    if (user.loginFlow === 'challenge') {
      const challengeId = crypto.randomBytes(12).toString('hex');
      extra.challenges.set(challengeId, { userId: user._id, method: null, offered: user.loginMethods });
      return res.json({ requireLoginChallenge: true, methods: user.loginMethods, challengeId });
    }
    if (user.loginFlow === '2fa') return res.status(401).json({ require2FA: true, userId: user._id });
    if (user.loginFlow === 'verify') return res.status(403).json({ requireVerification: true, error: 'Почта не подтверждена' });
    return next();
  }
  app.post('/api/auth/login', login);
  // Runs before the plain sign-in of routes/10-auth.js, which answers every other account.
  const stack = app._router.stack;
  const mine = stack.pop();
  const plain = stack.findIndex((layer) => layer.route && layer.route.path === '/api/auth/login');
  stack.splice(plain >= 0 ? plain : stack.length, 0, mine);

  app.post('/api/auth/security/select', (req, res) => {
    const body = req.body || {};
    const challenge = extra.challenges.get(String(body.challengeId || ''));
    if (!challenge) return res.status(404).json({ error: 'Запрос на вход устарел' });
    if (!challenge.offered.includes(body.method)) return res.status(400).json({ error: 'Способ недоступен' });
    challenge.method = body.method;
    const message = body.method === 'email' ? 'Мы отправили код на c***@zazi.test' : 'Введите код из приложения';
    res.json({ message });
  });

  app.post('/api/auth/security/finish', (req, res) => {
    const body = req.body || {};
    const challenge = extra.challenges.get(String(body.challengeId || ''));
    if (!challenge || !challenge.method) return res.status(404).json({ error: 'Запрос на вход устарел' });
    if (body.code === 'wait') return res.json({ waiting: true });
    if (body.code !== CHALLENGE_CODE) return res.status(400).json({ error: 'Неверный код' });
    extra.challenges.delete(String(body.challengeId));
    signedIn(res, store.users.get(challenge.userId));
  });

  app.post('/api/auth/login-2fa', (req, res) => {
    const body = req.body || {};
    const user = store.users.get(String(body.userId || ''));
    if (!user || user.loginFlow !== '2fa') return res.status(400).json({ error: 'Запрос на вход устарел' });
    if (body.code === 'recover') return res.json({ recoveryGrant: { until: new Date().toISOString() } });
    if (body.code !== TWOFA_CODE) return res.status(401).json({ error: 'Неверный код' });
    signedIn(res, user);
  });

  app.post('/api/auth/register', (req, res) => {
    const body = req.body || {};
    const email = String(body.email || '');
    const username = String(body.username || '');
    if (!email || !username || !body.password) return res.status(400).json({ error: 'Заполните все поля' });
    if (store.userByEmail(email)) return res.status(409).json({ error: 'Эта почта уже занята' });
    if (String(body.password).length < 6) return res.json({ success: false, error: 'Пароль слишком короткий' });
    const user = store.addUser({ username, name: username, email, password: String(body.password), emailVerified: false });
    // A name beginning "instant" gets an account that is signed in at once.
    if (username.startsWith('instant')) return res.status(201).json({ ...store.issueTokens(user._id), user: store.publicUser(user) });
    res.status(201).json({ success: true, email });
  });

  app.post('/api/auth/forgot-password', (req, res) => {
    // The same answer whether the account exists or not.
    res.json({ ok: true });
  });

  app.post('/api/auth/logout', requireAuth, (req, res) => {
    const body = req.body || {};
    store.accessTokens.delete(req.token);
    if (typeof body.refreshToken === 'string') store.refreshTokens.delete(body.refreshToken);
    extra.revokedTokens.add(req.token);
    res.json({ ok: true });
  });

  app.post('/__control/account/end-sessions', express.json(), (req, res) => {
    const user = store.userByEmail(req.body && req.body.email);
    if (!user) return res.status(404).json({ error: 'no such user' });
    let n = 0;
    for (const map of [store.accessTokens, store.refreshTokens]) {
      for (const [token, entry] of map) {
        if (entry.userId === user._id) {
          map.delete(token);
          n += 1;
        }
      }
    }
    res.json({ ended: n });
  });

  // Profiles and settings.
  app.get('/api/users/profile/:id', requireAuth, (req, res) => {
    const user = store.users.get(req.params.id);
    if (!user) return res.status(404).json({ error: 'Пользователь не найден' });
    const { settings, email, loginFlow, loginMethods, ...shown } = store.publicUser(user);
    void settings; void email; void loginFlow; void loginMethods;
    const numericId = user.numericId !== undefined ? user.numericId : 1000 + [...store.users.keys()].indexOf(user._id);
    const answer = () => res.json({ user: { ...shown, status: user.isOnline ? 'online' : 'offline', numericId } });
    if (extra.profileDelayMs > 0) setTimeout(answer, extra.profileDelayMs); else answer();
  });
  app.post('/__control/account/profile-delay', express.json(), (req, res) => {
    extra.profileDelayMs = Number((req.body && req.body.delayMs) || 0);
    res.json({ ok: true });
  });

  app.post('/__control/account/update-fail-once', express.json(), (req, res) => {
    const body = req.body || {};
    extra.updateFailOnce = { status: Number(body.status || 500), error: String(body.error || 'Не удалось сохранить профиль') };
    res.json({ ok: true });
  });
  app.post('/api/users/update', requireAuth, (req, res) => {
    if (extra.updateFailOnce) {
      const { status, error } = extra.updateFailOnce;
      extra.updateFailOnce = null;
      return res.status(status).json({ error });
    }
    const user = store.users.get(req.userId);
    const body = req.body || {};
    if (typeof body.handle === 'string') {
      const taken = [...store.users.values()].some((u) => u._id !== user._id && u.handle === body.handle);
      if (taken) return res.status(409).json({ error: 'Эта ссылка уже занята' });
      user.handle = body.handle;
    }
    if (typeof body.username === 'string') user.customName = body.username;
    if (typeof body.bio === 'string') user.bio = body.bio;
    if (typeof body.avatar === 'string') user.avatar = body.avatar;
    if (body.settings && body.settings.privacy && typeof body.settings.privacy === 'object') {
      user.settings = user.settings || {};
      user.settings.privacy = { ...(user.settings.privacy || {}), ...body.settings.privacy };
    }
    res.json({ user: store.publicUser(user) });
  });

  app.get('/api/users/blocked', requireAuth, (req, res) => {
    const ids = extra.blocked.get(req.userId) || new Set();
    res.json([...ids].map((id) => store.publicUser(store.users.get(id))).filter(Boolean));
  });

  app.post('/api/users/block', requireAuth, (req, res) => {
    const body = req.body || {};
    const target = store.users.get(String(body.userId || ''));
    if (!target) return res.status(404).json({ error: 'Пользователь не найден' });
    if (!extra.blocked.has(req.userId)) extra.blocked.set(req.userId, new Set());
    const set = extra.blocked.get(req.userId);
    if (body.blocked === true) set.add(target._id); else set.delete(target._id);
    res.json({ ok: true, blocked: set.has(target._id) });
  });

  // Two-step verification settings: a code is "mailed" by the request and checked by the confirmation.
  app.post('/api/users/2fa/request', requireAuth, (req, res) => {
    const user = store.users.get(req.userId);
    const body = req.body || {};
    if (typeof body.enabled !== 'boolean') return res.status(400).json({ error: 'Нет нужного состояния' });
    if (user.emailVerified === false) return res.status(403).json({ error: 'Сначала подтвердите почту' });
    extra.twoFactorRequests.set(req.userId, { enabled: body.enabled });
    res.json({ message: 'Код отправлен на ' + user.email.replace(/^(.).*@/, '$1***@') });
  });

  app.post('/__control/account/2fa-confirm-next', express.json(), (req, res) => {
    const b = req.body || {};
    extra.nextTwoFactorConfirm = { status: Number(b.status) || 200, body: b.body === undefined ? {} : b.body,
      delayMs: Number(b.delayMs) || 0 };
    res.json({ ok: true });
  });

  app.post('/api/users/2fa/confirm', requireAuth, (req, res) => {
    const user = store.users.get(req.userId);
    const body = req.body || {};
    const scripted = extra.nextTwoFactorConfirm;
    if (scripted) {
      extra.nextTwoFactorConfirm = null;
      const answer = () => {
        if (scripted.status === 200 && scripted.body && scripted.body.success === true) {
          extra.twoFactorRequests.delete(req.userId);
          user.twoFactorEnabled = body.enabled === true;
        }
        res.status(scripted.status).json(scripted.body);
      };
      if (scripted.delayMs > 0) setTimeout(answer, scripted.delayMs); else answer();
      return;
    }
    const pending = extra.twoFactorRequests.get(req.userId);
    if (!pending || pending.enabled !== body.enabled) return res.status(400).json({ error: 'Сначала запросите код' });
    if (body.code !== SETTINGS_CODE) return res.json({ success: false, error: 'Код не подошёл' });
    extra.twoFactorRequests.delete(req.userId);
    user.twoFactorEnabled = body.enabled;
    res.json({ success: true });
  });

  app.get('/api/users/security-status', requireAuth, (req, res) => {
    const user = store.users.get(req.userId);
    res.json({ twoFactorEnabled: user.twoFactorEnabled === true, emailVerified: user.emailVerified !== false });
  });

  app.get('/api/users/sessions', requireAuth, (req, res) => {
    const others = extra.sessions.get(req.userId) || [];
    const current = {
      id: 'current-' + req.token.slice(-8),
      isCurrent: true,
      deviceName: String(req.headers['x-device-name'] || ''),
      clientName: String(req.headers['x-client-name'] || ''),
      city: 'Москва', country: 'Россия', lastActive: new Date().toISOString(),
    };
    res.json([current, ...others]);
  });

  app.delete('/api/users/sessions/actions/revoke-others', requireAuth, (req, res) => {
    const n = (extra.sessions.get(req.userId) || []).length;
    extra.sessions.set(req.userId, []);
    res.json({ ok: true, revoked: n });
  });

  app.delete('/api/users/sessions/:id', requireAuth, (req, res) => {
    const list = extra.sessions.get(req.userId) || [];
    const i = list.findIndex((s) => s.id === req.params.id);
    if (i < 0) return res.status(404).json({ error: 'Сеанс не найден' });
    list.splice(i, 1);
    res.json({ ok: true });
  });

  // ---- The settings page's controls ----------------------------------------------------
  const settingsControls = (extra.settingsControls = {
    sessionRows: null, manySessions: [], authMeMs: 0, sessionsMs: 0, updateFailing: null,
  });

  // Registers a handler that runs before the route already registered for that method and
  // path (the route modules are loaded in order, and some of these routes live in earlier
  // files).
  function ahead(method, routePath, handler) {
    app[method](routePath, handler);
    const stack = app._router.stack;
    const layer = stack.pop();
    const at = stack.findIndex((l) => l.route && l.route.path === routePath && l.route.methods[method]);
    stack.splice(at >= 0 ? at : stack.length, 0, layer);
  }
  const held = (ms, next) => (ms > 0 ? setTimeout(next, ms) : next());

  // The fixed session lists: 0, 1 or 5 rows as the control's comment tells.
  function sessionList(rows, req) {
    if (rows === 0) return [];
    const now = new Date().toISOString();
    const current = {
      id: 'current-' + req.token.slice(-8), isCurrent: true, deviceName: 'Рабочий компьютер',
      clientName: 'Zazadero Zazi', city: 'Москва', country: 'Россия', lastActive: now,
    };
    if (rows === 1) return [current];
    if (rows > 5) return [current, ...settingsControls.manySessions];
    return [
      current,
      { id: 'other-day', deviceName: 'Pixel 8', clientName: 'Duvuvura Android', city: 'Казань', country: 'Россия',
        lastActive: '2026-03-01T09:15:00.000Z' },
      { id: 'no-place', deviceName: 'iPad', clientName: 'Duvuvura iOS', city: '', country: '', lastActive: now },
      { id: 'text-current', isCurrent: 'true', deviceName: '', clientName: '', city: 'Тверь', country: 'Россия',
        lastActive: now },
      { deviceName: 'Без номера', clientName: 'Duvuvura Web', city: 'Омск', country: 'Россия', lastActive: now },
    ];
  }

  app.post('/__control/account/session-list', express.json(), (req, res) => {
    const rows = req.body && req.body.rows;
    settingsControls.sessionRows = rows === null || rows === undefined ? null : Number(rows);
    const many = Number.isInteger(settingsControls.sessionRows) && settingsControls.sessionRows > 5 &&
      settingsControls.sessionRows <= 50000;
    if (![null, 0, 1, 5].includes(settingsControls.sessionRows) && !many) {
      settingsControls.sessionRows = null;
      return res.status(400).json({ error: 'rows is 0, 1, 5 or from 6 to 50000' });
    }
    settingsControls.manySessions = [];
    for (let i = 1; many && i < settingsControls.sessionRows; ++i) {
      settingsControls.manySessions.push({ id: 'many-' + i, deviceName: 'Ноутбук ' + i, clientName: 'Duvuvura Web',
        city: 'Казань', country: 'Россия', lastActive: '2026-03-01T09:15:00.000Z' });
    }
    res.json({ ok: true, rows: settingsControls.sessionRows });
  });
  app.post('/__control/account/email-verified', express.json(), (req, res) => {
    const user = store.userByEmail(req.body && req.body.email);
    if (!user) return res.status(404).json({ error: 'no such user' });
    user.emailVerified = req.body.verified === true;
    res.json({ ok: true, emailVerified: user.emailVerified });
  });
  app.post('/__control/account/delays', express.json(), (req, res) => {
    const b = req.body || {};
    settingsControls.authMeMs = Number(b.authMeMs || 0);
    settingsControls.sessionsMs = Number(b.sessionsMs || 0);
    res.json({ ok: true, authMeMs: settingsControls.authMeMs, sessionsMs: settingsControls.sessionsMs });
  });
  app.post('/__control/account/update-failing', express.json(), (req, res) => {
    const b = req.body || {};
    settingsControls.updateFailing = b.on === true
      ? { status: Number(b.status || 500), error: String(b.error || 'Сервер недоступен') } : null;
    res.json({ ok: true, failing: settingsControls.updateFailing });
  });

  ahead('get', '/api/auth/me', (req, res, next) => held(settingsControls.authMeMs, next));
  ahead('get', '/api/users/sessions', (req, res, next) => held(settingsControls.sessionsMs, () => {
    if (settingsControls.sessionRows === null) return next();
    requireAuth(req, res, () => res.json(sessionList(settingsControls.sessionRows, req)));
  }));
  ahead('delete', '/api/users/sessions/:id', (req, res, next) => {
    const i = settingsControls.manySessions.findIndex((s) => s.id === req.params.id);
    if (settingsControls.sessionRows === null || i < 0) return next();
    requireAuth(req, res, () => {
      settingsControls.manySessions.splice(i, 1);
      res.json({ ok: true });
    });
  });
  ahead('post', '/api/users/update', (req, res, next) => {
    const failing = settingsControls.updateFailing;
    if (!failing) return next();
    res.status(failing.status).json({ error: failing.error });
  });

  // A second account with a photo, for a change of accounts on one computer.
  const files = store.extra.refreshUpload && store.extra.refreshUpload.files;
  const photoUser = add({ username: 'photo', name: 'Фото Владелец', email: 'photo@zazi.test', password: 'photo-pass-2026' });
  if (files) {
    files.set('6650f00000000000000000d1', { bytes: fs.readFileSync(path.join(__dirname, '..', 'uploads', 'avatar.png')), type: 'image/png' });
    photoUser.avatar = '/uploads/6650f00000000000000000d1/avatar.png';
  }
};
