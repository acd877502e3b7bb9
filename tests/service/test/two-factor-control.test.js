'use strict';
// The scripted answer of the two-step confirmation: each scripted body or status is answered
// once, the code unchecked, the setting changed only by "success": true; then the double
// checks codes again.
const test = require('node:test');
const assert = require('node:assert');
const { startDouble, request } = require('../lib/test-client');

test('scripted two-step confirmation answers', async () => {
  const d = await startDouble();
  try {
    const login = await request(d, 'POST', '/api/auth/login', { email: 'demo@zazi.test', password: 'demo-pass-2026' });
    const token = login.json.accessToken;
    const enabled = async () => (await request(d, 'GET', '/api/users/security-status', undefined, token)).json.twoFactorEnabled;
    const cases = [
      { script: { body: {} }, status: 200, json: {}, on: false },
      { script: { body: { success: false, error: '' } }, status: 200, json: { success: false, error: '' }, on: false },
      { script: { status: 500, body: { error: 'Сбой' } }, status: 500, json: { error: 'Сбой' }, on: false },
      { script: { body: { success: true }, delayMs: 200 }, status: 200, json: { success: true }, on: true, slow: true },
    ];
    for (const c of cases) {
      await request(d, 'POST', '/api/users/2fa/request', { enabled: true }, token);
      await request(d, 'POST', '/__control/account/2fa-confirm-next', c.script);
      const started = Date.now();
      const r = await request(d, 'POST', '/api/users/2fa/confirm', { enabled: true, code: 'any' }, token);
      assert.strictEqual(r.status, c.status, JSON.stringify(c.script));
      assert.deepStrictEqual(r.json, c.json);
      assert.strictEqual(await enabled(), c.on);
      if (c.slow) assert.ok(Date.now() - started >= 180);
    }
    // Unscripted again: a wrong code is refused.
    await request(d, 'POST', '/api/users/2fa/request', { enabled: false }, token);
    const wrong = await request(d, 'POST', '/api/users/2fa/confirm', { enabled: false, code: '000000' }, token);
    assert.deepStrictEqual(wrong.json, { success: false, error: 'Код не подошёл' });
    assert.strictEqual(await enabled(), true);
  } finally {
    d.child.kill('SIGTERM');
  }
});
