'use strict';
// Control surface for tests: lets a test drive faults and events. Only on the double.
module.exports = (ctx) => {
  const { app, store, io, faults } = ctx;
  const json = require('express').json();

  // Events of megabytes (a message's reactions by ten thousand users) go through as well.
  app.post('/__control/emit', require('express').json({ limit: '32mb' }), (req, res) => {
    const { userId, event, payload } = req.body || {};
    res.json({ delivered: ctx.emitTo(userId, event, payload) });
  });
  // Marks access tokens expired: one token, every token of a user, or all.
  app.post('/__control/expire-token', json, (req, res) => {
    const { token, userId } = req.body || {};
    let n = 0;
    for (const [t, entry] of store.accessTokens) {
      if ((token && t === token) || (userId && entry.userId === userId) || (!token && !userId)) {
        entry.expired = true;
        n += 1;
      }
    }
    res.json({ expired: n });
  });
  // Drops every socket, or with {"userId"} only that user's.
  app.post('/__control/drop-sockets', json, (req, res) => {
    const userId = req.body && req.body.userId;
    let n = 0;
    for (const socket of [...io.sockets.sockets.values()]) {
      if (userId && socket.data.userId !== userId) continue;
      socket.disconnect(true);
      n += 1;
    }
    res.json({ dropped: n });
  });
  // {"on": true} stops the server's pings; {"on": false} resumes them.
  app.post('/__control/stop-pings', json, (req, res) => {
    faults.silentPings = !(req.body && req.body.on === false);
    res.json({ silentPings: faults.silentPings });
  });
  // {"message": "..."} refuses every socket connect with that message; "" accepts again.
  app.post('/__control/refuse-sockets', json, (req, res) => {
    faults.refuseSockets = String((req.body && req.body.message) || '');
    res.json({ refuseSockets: faults.refuseSockets });
  });
  app.get('/__control/requests', (req, res) => res.json(ctx.requestLog));
  app.post('/__control/clear-requests', (req, res) => {
    ctx.requestLog.length = 0;
    res.json({ ok: true });
  });
  app.get('/__control/sockets', (req, res) => {
    res.json([...io.sockets.sockets.values()].map((s) => ({ id: s.id, userId: s.data.userId })));
  });
  // Issues tokens for a seeded user without the sign-in flow.
  app.post('/__control/issue-tokens', json, (req, res) => {
    const user = store.userByEmail(req.body && req.body.email);
    if (!user) return res.status(404).json({ error: 'no such user' });
    res.json({ ...store.issueTokens(user._id), user: store.publicUser(user) });
  });
  app.post('/__control/shutdown', (req, res) => {
    res.json({ ok: true });
    setImmediate(ctx.shutdown);
  });
};
