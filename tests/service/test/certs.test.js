'use strict';
// Doubles started side by side with one certificate folder: each gets the same whole
// certificate, its server certificate signed by the CA it hands out.
const test = require('node:test');
const assert = require('node:assert');
const crypto = require('crypto');
const fs = require('fs');
const os = require('os');
const path = require('path');
const { spawn } = require('child_process');

const certsModule = path.join(__dirname, '..', 'lib', 'certs.js');

function makeInChild(dir) {
  return new Promise((resolve, reject) => {
    const child = spawn(process.execPath, ['-e',
      `process.stdout.write(JSON.stringify(require(${JSON.stringify(certsModule)}).makeCertificates(${JSON.stringify(dir)})))`],
      { stdio: ['ignore', 'pipe', 'inherit'] });
    let out = '';
    child.stdout.on('data', (d) => { out += d; });
    child.on('exit', (code) => (code === 0 ? resolve(JSON.parse(out)) : reject(new Error('exit ' + code))));
  });
}

test('doubles starting together share one whole certificate', async () => {
  const base = fs.mkdtempSync(path.join(os.tmpdir(), 'zz-certs-test-'));
  const dir = path.join(base, 'week-1');
  const made = await Promise.all(Array.from({ length: 6 }, () => makeInChild(dir)));
  const ca = fs.readFileSync(path.join(dir, 'ca.pem'));
  for (const files of made) {
    assert.deepStrictEqual(fs.readFileSync(files.ca), ca);
    const server = new crypto.X509Certificate(fs.readFileSync(files.cert));
    assert.ok(server.verify(new crypto.X509Certificate(ca).publicKey), 'server certificate signed by the CA');
    assert.ok(server.checkPrivateKey(crypto.createPrivateKey(fs.readFileSync(files.key))));
  }
  // Nothing half made is left beside the folder.
  assert.deepStrictEqual(fs.readdirSync(base), ['week-1']);
  fs.rmSync(base, { recursive: true, force: true });
});
