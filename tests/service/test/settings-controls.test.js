'use strict';
// The settings page's controls of the double: fixed session lists, an unverified signed-in
// user, held answers of /auth/me and /users/sessions, failing profile saves, a slow update
// file and the second account with a photo.
const test = require('node:test');
const assert = require('node:assert');
const { startDouble, request } = require('../lib/test-client');

async function signIn(d, email, password) {
  const r = await request(d, 'POST', '/api/auth/login', { email, password });
  assert.strictEqual(r.status, 200, JSON.stringify(r.json));
  return r.json;
}

test('session lists of 0, 1 and 5 rows, and the seeded one back', async () => {
  const d = await startDouble();
  try {
    const { accessToken: token } = await signIn(d, 'demo@zazi.test', 'demo-pass-2026');
    const list = async () => (await request(d, 'GET', '/api/users/sessions', undefined, token)).json;
    const seeded = await list();
    assert.ok(seeded.some((s) => s.id === 'actions/revoke-others'));

    assert.strictEqual((await request(d, 'POST', '/__control/account/session-list', { rows: 0 })).status, 200);
    assert.deepStrictEqual(await list(), []);

    await request(d, 'POST', '/__control/account/session-list', { rows: 1 });
    const one = await list();
    assert.strictEqual(one.length, 1);
    assert.strictEqual(one[0].isCurrent, true);

    await request(d, 'POST', '/__control/account/session-list', { rows: 5 });
    const five = await list();
    assert.strictEqual(five.length, 5);
    // One current row (JSON true); the text "true" is another field type, not a current row.
    assert.deepStrictEqual(five.map((s) => s.isCurrent), [true, undefined, undefined, 'true', undefined]);
    assert.strictEqual(five.filter((s) => !('id' in s)).length, 1);
    assert.ok(five.some((s) => s.city === '' && s.country === ''));
    assert.ok(five.some((s) => s.deviceName === '' && s.clientName === ''));
    const days = new Set(five.map((s) => s.lastActive.slice(0, 10)));
    assert.strictEqual(days.size, 2, 'today and another day');

    assert.strictEqual((await request(d, 'POST', '/__control/account/session-list', { rows: 3 })).status, 400);
    await request(d, 'POST', '/__control/account/session-list', { rows: null });
    assert.deepStrictEqual((await list()).map((s) => s.id).slice(1), seeded.map((s) => s.id).slice(1));
  } finally {
    d.child.kill('SIGTERM');
  }
});

test('a long session list: the current session and numbered others, one ended by id', async () => {
  const d = await startDouble();
  try {
    const { accessToken: token } = await signIn(d, 'demo@zazi.test', 'demo-pass-2026');
    const list = async () => (await request(d, 'GET', '/api/users/sessions', undefined, token)).json;
    for (const rows of [5.5, 50001]) {
      assert.strictEqual((await request(d, 'POST', '/__control/account/session-list', { rows })).status, 400, rows);
    }
    assert.strictEqual((await request(d, 'POST', '/__control/account/session-list', { rows: 20000 })).status, 200);
    const many = await list();
    assert.strictEqual(many.length, 20000);
    assert.strictEqual(many[0].isCurrent, true);
    assert.deepStrictEqual([many[1].id, many[19999].id], ['many-1', 'many-19999']);
    assert.strictEqual(many[19999].deviceName, 'Ноутбук 19999');

    assert.strictEqual((await request(d, 'DELETE', '/api/users/sessions/many-19999', undefined, token)).status, 200);
    const fewer = await list();
    assert.strictEqual(fewer.length, 19999);
    assert.strictEqual(fewer[19998].id, 'many-19998');
    assert.strictEqual((await request(d, 'DELETE', '/api/users/sessions/many-19999', undefined, token)).status, 404);
    await request(d, 'POST', '/__control/account/session-list', { rows: null });
  } finally {
    d.child.kill('SIGTERM');
  }
});

test('held answers, failing saves and an unverified signed-in user', async () => {
  const d = await startDouble();
  try {
    const { accessToken: token } = await signIn(d, 'demo@zazi.test', 'demo-pass-2026');
    await request(d, 'POST', '/__control/account/delays', { authMeMs: 300, sessionsMs: 400 });
    for (const [p, ms] of [['/api/auth/me', 300], ['/api/users/sessions', 400]]) {
      const started = Date.now();
      const r = await request(d, 'GET', p, undefined, token);
      assert.strictEqual(r.status, 200);
      assert.ok(Date.now() - started >= ms - 20, p);
    }
    await request(d, 'POST', '/__control/account/delays', {});
    const quick = Date.now();
    await request(d, 'GET', '/api/auth/me', undefined, token);
    assert.ok(Date.now() - quick < 250);

    // Saves fail while the control is on, every time, and change nothing.
    await request(d, 'POST', '/__control/account/update-failing', { on: true, status: 503, error: 'Нет связи' });
    for (let i = 0; i < 2; i += 1) {
      const r = await request(d, 'POST', '/api/users/update', { bio: 'новое' }, token);
      assert.strictEqual(r.status, 503);
      assert.deepStrictEqual(r.json, { error: 'Нет связи' });
    }
    assert.notStrictEqual((await request(d, 'GET', '/api/auth/me', undefined, token)).json.bio, 'новое');
    await request(d, 'POST', '/__control/account/update-failing', { on: false });
    const saved = await request(d, 'POST', '/api/users/update', { bio: 'новое' }, token);
    assert.strictEqual(saved.status, 200);
    assert.strictEqual(saved.json.user.bio, 'новое');

    // A signed-in user whose mail is not verified cannot ask for two-step verification.
    await request(d, 'POST', '/__control/account/email-verified', { email: 'demo@zazi.test', verified: false });
    const status = await request(d, 'GET', '/api/users/security-status', undefined, token);
    assert.strictEqual(status.json.emailVerified, false);
    const asked = await request(d, 'POST', '/api/users/2fa/request', { enabled: true }, token);
    assert.strictEqual(asked.status, 403);
  } finally {
    d.child.kill('SIGTERM');
  }
});

test('a slow update file and the second account with a photo', async () => {
  const d = await startDouble();
  try {
    const configured = await request(d, 'POST', '/__control/updates', { case: 'newer', fileSize: 5000, slowMs: 500 });
    const url = configured.json.manifest.x64.url;
    const started = Date.now();
    const file = await new Promise((resolve, reject) => {
      require('https').get({ host: '127.0.0.1', port: d.port, path: url, ca: d.ca }, (res) => {
        const parts = [];
        res.on('data', (c) => parts.push(c));
        res.on('end', () => resolve(Buffer.concat(parts)));
      }).on('error', reject);
    });
    assert.strictEqual(file.length, 5000);
    assert.strictEqual(require('crypto').createHash('sha256').update(file).digest('hex'), configured.json.sha256);
    assert.ok(Date.now() - started >= 400);

    const second = await signIn(d, 'photo@zazi.test', 'photo-pass-2026');
    assert.match(second.user.avatar, /^\/uploads\/.+\.png$/);
    const photo = await request(d, 'GET', '/api/auth/me', undefined, second.accessToken);
    assert.strictEqual(photo.json.avatar, second.user.avatar);
    const picture = await new Promise((resolve, reject) => {
      require('https').get({ host: '127.0.0.1', port: d.port, path: second.user.avatar, ca: d.ca }, (res) => {
        const parts = [];
        res.on('data', (c) => parts.push(c));
        res.on('end', () => resolve({ status: res.statusCode, bytes: Buffer.concat(parts) }));
      }).on('error', reject);
    });
    assert.strictEqual(picture.status, 200);
    assert.strictEqual(picture.bytes.subarray(1, 4).toString(), 'PNG');
    const demo = await signIn(d, 'demo@zazi.test', 'demo-pass-2026');
    assert.strictEqual(demo.user.avatar || '', '');
  } finally {
    d.child.kill('SIGTERM');
  }
});
