'use strict';
// Voice calls: the ICE servers, the ending requests, and the relay of call signalling between
// two signed-in clients, stamped with the sender as the service does.
//
// Relay: "call_offer", "call_answer", "ice_candidate", "call_established", "call_heartbeat"
// go to payload.to (call_established to payload.partnerId) with "from" set to the sender;
// offers also carry "fromName" (entity-escaped, as the service escapes user texts) and
// "fromAvatar". The sender's own endings reach the peer as the service names them:
// "call_reject" → "call_rejected_by_partner", "call_cancel" → "call_canceled_incoming",
// "call_hangup" → "call_ended_by_partner".
//
// Test controls:
//   POST /__control/calls {turn, delayMs, turnServers, confirm}
//     turn "object" (default): {"iceServers": turnServers}; "array": turnServers bare;
//     "garbage": a body that is not JSON; "500": an error status
//     delayMs: the answer of "/turn-credentials" waits this long
//     turnServers: the entries (default one STUN server on 127.0.0.1:3478)
//     confirm "before" / "after": the caller also gets "call_accept_confirmed" before or after
//     the callee's "call_answer" is relayed
//   POST /__control/calls/emit {userId, event, payload}   sends any event to a user
//   GET  /__control/calls/log   what was relayed and requested ({events, requests})
//   POST /__control/calls/clear
module.exports = (ctx) => {
  const { app, store, requireAuth, emitTo } = ctx;
  const json = require('express').json();

  const defaults = () => ({ turn: 'object', delayMs: 0, turnServers: [{ urls: 'stun:127.0.0.1:3478' }], confirm: '' });
  let settings = defaults();
  const log = { events: [], requests: [] };

  const escape = (text) => String(text || '').replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;')
    .replace(/"/g, '&quot;').replace(/'/g, '&#39;');

  app.post('/__control/calls', json, (req, res) => {
    settings = { ...defaults(), ...(req.body || {}) };
    res.json(settings);
  });
  app.post('/__control/calls/emit', json, (req, res) => {
    const { userId, event, payload } = req.body || {};
    emitTo(userId, event, payload === undefined ? {} : payload);
    res.json({ ok: true });
  });
  app.get('/__control/calls/log', (req, res) => res.json(log));
  app.post('/__control/calls/clear', (req, res) => {
    log.events = [];
    log.requests = [];
    res.json({ ok: true });
  });

  app.get('/api/turn-credentials', requireAuth, (req, res) => {
    log.requests.push({ method: 'GET', path: '/turn-credentials', userId: req.userId });
    setTimeout(() => {
      if (settings.turn === '500') return res.status(500).json({ error: 'turn unavailable' });
      if (settings.turn === 'garbage') return res.type('application/json').send('{"iceServers": [');
      if (settings.turn === 'array') return res.json(settings.turnServers);
      return res.json({ iceServers: settings.turnServers });
    }, Number(settings.delayMs) || 0);
  });
  for (const path of ['/calls/reject', '/calls/end']) {
    app.post('/api' + path, requireAuth, json, (req, res) => {
      log.requests.push({ method: 'POST', path, userId: req.userId, body: req.body });
      res.json({ success: true });
    });
  }

  const endings = { call_reject: 'call_rejected_by_partner', call_cancel: 'call_canceled_incoming',
                    call_hangup: 'call_ended_by_partner' };
  const relayed = ['call_offer', 'call_answer', 'ice_candidate', 'call_established', 'call_heartbeat'];

  ctx.onSocket((socket) => {
    const from = socket.data.userId;
    socket.onAny((event, payload) => {
      if (!payload || typeof payload !== 'object') return;
      if (!relayed.includes(event) && !endings[event]) return;
      log.events.push({ from, event, payload });
      const to = event === 'call_established' ? payload.partnerId : payload.to;
      if (!to) return;
      if (endings[event]) {
        emitTo(to, endings[event], { from, chatId: payload.chatId, callSessionId: payload.callSessionId || '' });
        return;
      }
      const out = { ...payload, from };
      delete out.to;
      if (event === 'call_offer') {
        const user = store.users.get(from) || {};
        out.fromName = escape(user.name || user.username);
        out.fromAvatar = user.avatar || '';
      }
      const confirm = () => emitTo(to, 'call_accept_confirmed',
                                   { from, chatId: payload.chatId, callSessionId: payload.callSessionId || '' });
      if (event === 'call_answer' && settings.confirm === 'before') confirm();
      emitTo(to, event, out);
      if (event === 'call_answer' && settings.confirm === 'after') confirm();
    });
  });
};
