'use strict';
// Makes a throw-away certificate authority and a server certificate for 127.0.0.1 and
// localhost with the openssl command line. The client trusts the CA through
// DUVUVURA_ZAZI_CA_FILE; nothing here is ever trusted system-wide.
const { execFileSync } = require('child_process');
const fs = require('fs');
const path = require('path');

function run(args, cwd) {
  execFileSync('openssl', args, { cwd, stdio: ['ignore', 'ignore', 'pipe'] });
}

function makeCertificates(dir) {
  fs.mkdirSync(dir, { recursive: true });
  const ca = path.join(dir, 'ca.pem');
  const key = path.join(dir, 'server-key.pem');
  const cert = path.join(dir, 'server.pem');
  if (fs.existsSync(ca) && fs.existsSync(key) && fs.existsSync(cert)) return { ca, key, cert };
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
  return { ca, key, cert };
}

module.exports = { makeCertificates };
