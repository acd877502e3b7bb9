'use strict';
// Sign-in and the signed-in user. The fuller sign-in flows (challenges, two-step codes,
// registration) extend this file.
module.exports = (ctx) => {
  const { app, store, requireAuth } = ctx;

  app.post('/api/auth/login', (req, res) => {
    const body = req.body || {};
    const user = store.userByEmail(body.email);
    if (!user || user.password !== body.password) {
      return res.status(401).json({ error: 'Неверная почта или пароль' });
    }
    const tokens = store.issueTokens(user._id, String(req.headers['x-refresh-recovery-key'] || ''));
    res.json({ ...tokens, user: store.publicUser(user) });
  });

  app.get('/api/auth/me', requireAuth, (req, res) => {
    res.json(store.publicUser(store.users.get(req.userId)));
  });
};
