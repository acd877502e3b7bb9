'use strict';
// A refresh token that was rotated while its client died (the answer never stored) recovers the
// session: sent again with the same recovery key within the grace period it gets the session's
// current pair; anything else is refused as before.
const test = require('node:test');
const assert = require('node:assert');
const { startDouble, request } = require('../lib/test-client');

const KEY = 'a'.repeat(64);

function refresh(d, token, key) {
  return request(d, 'POST', '/api/auth/refresh', { refreshToken: token }, undefined,
    key === undefined ? {} : { 'X-Refresh-Recovery-Key': key });
}

test('a rotated refresh token recovers the current pair with its key, within the grace period', async () => {
  const d = await startDouble();
  try {
    const login = await request(d, 'POST', '/api/auth/login', { email: 'demo@zazi.test', password: 'demo-pass-2026' },
      undefined, { 'X-Refresh-Recovery-Key': KEY });
    assert.strictEqual(login.status, 200);
    const p0 = login.json;
    const first = await refresh(d, p0.refreshToken, KEY);
    assert.strictEqual(first.status, 200);
    const p1 = first.json;
    assert.notStrictEqual(p1.refreshToken, p0.refreshToken);

    // The answer was lost: the old token, again, with the same key.
    const again = await refresh(d, p0.refreshToken, KEY);
    assert.strictEqual(again.status, 200);
    assert.deepStrictEqual(again.json, { accessToken: p1.accessToken, refreshToken: p1.refreshToken });
    const me = await request(d, 'GET', '/api/auth/me', undefined, again.json.accessToken);
    assert.strictEqual(me.status, 200);

    // After a further rotation the old token still leads to the session's current pair.
    const second = await refresh(d, p1.refreshToken, KEY);
    assert.strictEqual(second.status, 200);
    const p2 = second.json;
    const later = await refresh(d, p0.refreshToken, KEY);
    assert.deepStrictEqual([later.status, later.json], [200, { accessToken: p2.accessToken, refreshToken: p2.refreshToken }]);

    // Another key, no key, an unknown token: refused as before.
    for (const [token, key] of [[p0.refreshToken, 'b'.repeat(64)], [p0.refreshToken, undefined], [p0.refreshToken, ''],
      ['rt-unknown', KEY]]) {
      const refused = await refresh(d, token, key);
      assert.strictEqual(refused.status, 401, `${token} ${key}`);
    }
    // The current pair itself still rotates normally.
    const third = await refresh(d, p2.refreshToken, KEY);
    assert.strictEqual(third.status, 200);

    // Past the grace period the old token is refused.
    await request(d, 'POST', '/__control/refresh-grace', { ms: 0 });
    await new Promise((resolve) => setTimeout(resolve, 5));
    const expired = await refresh(d, p1.refreshToken, KEY);
    assert.strictEqual(expired.status, 401);

    // A session ended on the service is not brought back.
    await request(d, 'POST', '/__control/refresh-grace', { ms: 30000 });
    const p3 = third.json;
    const fourth = await refresh(d, p3.refreshToken, KEY);
    assert.strictEqual(fourth.status, 200);
    await request(d, 'POST', '/__control/account/end-sessions', { email: 'demo@zazi.test' });
    const ended = await refresh(d, p3.refreshToken, KEY);
    assert.strictEqual(ended.status, 401);
  } finally {
    d.child.kill('SIGTERM');
  }
});
