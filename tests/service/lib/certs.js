'use strict';
// Makes a throw-away certificate authority and a server certificate for 127.0.0.1 and
// localhost with the openssl command line. The client trusts the CA through
// DUVUVURA_ZAZI_CA_FILE; nothing here is ever trusted system-wide.
const { execFileSync } = require('child_process');
const fs = require('fs');
const path = require('path');

const WEEK_MS = 7 * 24 * 3600 * 1000;

function run(args, cwd) {
  execFileSync('openssl', args, { cwd, stdio: ['ignore', 'ignore', 'pipe'] });
}

function filesIn(dir) {
  return {
    ca: path.join(dir, 'ca.pem'),
    key: path.join(dir, 'server-key.pem'),
    cert: path.join(dir, 'server.pem'),
  };
}

function complete(files) {
  return fs.existsSync(files.ca) && fs.existsSync(files.key) && fs.existsSync(files.cert);
}

function generate(dir) {
  const ext = path.join(dir, 'server.ext');
  fs.writeFileSync(ext, [
    'basicConstraints=CA:FALSE',
    'keyUsage=digitalSignature,keyEncipherment',
    'extendedKeyUsage=serverAuth',
    'subjectAltName=IP:127.0.0.1,DNS:localhost',
    '',
  ].join('\n'));
  run(['ecparam', '-name', 'prime256v1', '-genkey', '-noout', '-out', 'ca-key.pem'], dir);
  run(['req', '-x509', '-new', '-key', 'ca-key.pem', '-sha256', '-days', '30',
       '-subj', '/CN=Zazi Test Double CA', '-out', 'ca.pem'], dir);
  run(['ecparam', '-name', 'prime256v1', '-genkey', '-noout', '-out', 'server-key.pem'], dir);
  run(['req', '-new', '-key', 'server-key.pem', '-subj', '/CN=localhost', '-out', 'server.csr'], dir);
  run(['x509', '-req', '-in', 'server.csr', '-CA', 'ca.pem', '-CAkey', 'ca-key.pem',
       '-CAcreateserial', '-days', '30', '-sha256', '-extfile', 'server.ext', '-out', 'server.pem'], dir);
}

// Uses the certificates in dir, making them when it has none. A folder that does not exist
// yet is filled beside it and renamed into place, so doubles starting side by side with the
// same folder either make it whole or use the one another made, never half of one.
function makeCertificates(dir) {
  const files = filesIn(dir);
  if (complete(files)) return files;
  if (fs.existsSync(dir)) {
    generate(dir);
    return files;
  }
  fs.mkdirSync(path.dirname(dir), { recursive: true });
  const fresh = fs.mkdtempSync(dir + '.new-');
  generate(fresh);
  try {
    fs.renameSync(fresh, dir);
  } catch (e) {
    fs.rmSync(fresh, { recursive: true, force: true });
    if (!complete(files)) throw e;
  }
  return files;
}

// A folder under base for this week's certificates: doubles of one test run share them
// instead of each making its own, and a new week gets new ones well inside their 30 days.
function weeklyCertificateDir(base) {
  return path.join(base, 'week-' + Math.floor(Date.now() / WEEK_MS));
}

module.exports = { makeCertificates, weeklyCertificateDir };
