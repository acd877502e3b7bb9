'use strict';
// Local test double of the messaging service: REST under /api and Socket.IO at /socket.io/,
// both over HTTPS with a certificate made at start. Prints one line
//   ZZ_SERVICE_READY port=<port> ca=<path to CA file>
// when it listens, and stops on SIGTERM/SIGINT or POST /__control/shutdown.
//
// Options: --port N (0 = any free port), --cert-dir DIR (default: a new temporary folder),
//          --cert-cache DIR (this week's certificates under DIR, shared with other doubles),
//          --seed demo|none, --port-file FILE (also writes the port there).
const fs = require('fs');
const os = require('os');
const path = require('path');
const https = require('https');
const express = require('express');
const { Server } = require('socket.io');
const { makeCertificates, weeklyCertificateDir } = require('./lib/certs');
const { Store } = require('./lib/store');
const { seed } = require('./lib/seed');

function option(name, fallback) {
  const i = process.argv.indexOf('--' + name);
  return i >= 0 && i + 1 < process.argv.length ? process.argv[i + 1] : fallback;
}

function certificateDir() {
  const dir = option('cert-dir', null);
  if (dir) return dir;
  const cache = option('cert-cache', null);
  if (cache) return weeklyCertificateDir(cache);
  return fs.mkdtempSync(path.join(os.tmpdir(), 'zazi-double-'));
}
const certDir = certificateDir();
const certs = makeCertificates(certDir);
const store = new Store();
if (option('seed', 'demo') !== 'none') seed(store);

const app = express();
app.disable('x-powered-by');
app.disable('etag');

// Every request under /api is kept (method, path, headers, body) so tests can check what the
// client sent. Raw bodies are kept for uploads.
const requestLog = [];
app.use('/api', express.raw({ type: () => true, limit: '64mb' }), (req, res, next) => {
  const raw = Buffer.isBuffer(req.body) ? req.body : Buffer.alloc(0);
  req.rawBody = raw;
  req.body = undefined;
  const type = String(req.headers['content-type'] || '');
  if (type.startsWith('application/json') && raw.length > 0) {
    try { req.body = JSON.parse(raw.toString('utf8')); } catch { req.body = undefined; }
  }
  requestLog.push({
    method: req.method,
    path: req.originalUrl,
    headers: req.headers,
    body: type.startsWith('application/json') ? raw.toString('utf8') : `<${raw.length} bytes>`,
  });
  if (requestLog.length > 1000) requestLog.shift();
  next();
});

const server = https.createServer({ key: fs.readFileSync(certs.key), cert: fs.readFileSync(certs.cert) }, app);
const io = new Server(server, {
  path: '/socket.io/',
  transports: ['websocket'],
  pingInterval: Number(option('ping-interval', 25000)),
  pingTimeout: Number(option('ping-timeout', 20000)),
});

// Faults the tests can switch on.
const faults = { silentPings: false, refuseSockets: '' };

// Bearer check for REST routes: sets req.userId or answers 401.
function requireAuth(req, res, next) {
  const header = String(req.headers.authorization || '');
  const token = header.startsWith('Bearer ') ? header.slice(7) : '';
  const userId = store.userForToken(token);
  if (!userId) return res.status(401).json({ error: 'Unauthorized' });
  req.userId = userId;
  req.token = token;
  next();
}

// Sockets of each user, for emits aimed at a user.
function socketsOf(userId) {
  return [...io.sockets.sockets.values()].filter((s) => s.data.userId === userId);
}
function emitTo(userId, event, payload) {
  const list = socketsOf(userId);
  for (const s of list) s.emit(event, payload);
  return list.length;
}

io.use((socket, next) => {
  if (faults.refuseSockets) return next(new Error(faults.refuseSockets));
  const token = socket.handshake.auth && socket.handshake.auth.token;
  const userId = store.userForToken(token);
  if (!userId) return next(new Error('invalid token'));
  socket.data.userId = userId;
  next();
});

// A silent server stops sending pings, so the client's silence limit runs out.
io.engine.on('connection', (conn) => {
  const original = conn.sendPacket.bind(conn);
  conn.sendPacket = (type, ...rest) => {
    if (type === 'ping' && faults.silentPings) return;
    return original(type, ...rest);
  };
});

const ctx = { app, io, store, requireAuth, emitTo, socketsOf, requestLog, faults, certs };

// Route modules: each file of routes/ registers its endpoints and socket handlers.
const socketHandlers = [];
ctx.onSocket = (fn) => socketHandlers.push(fn);
for (const file of fs.readdirSync(path.join(__dirname, 'routes')).sort()) {
  if (file.endsWith('.js')) require(path.join(__dirname, 'routes', file))(ctx);
}
io.on('connection', (socket) => {
  for (const fn of socketHandlers) fn(socket);
});

// Unknown API paths answer JSON like the service does.
app.use('/api', (req, res) => res.status(404).json({ error: 'Not found' }));

function shutdown() {
  io.close();
  server.close(() => process.exit(0));
  setTimeout(() => process.exit(0), 1000).unref();
}
ctx.shutdown = shutdown;
process.on('SIGTERM', shutdown);
process.on('SIGINT', shutdown);
// A test process that dies without stopping us closes our stdin: go with it.
if (option('exit-with-stdin', 'no') === 'yes') {
  process.stdin.on('end', shutdown);
  process.stdin.on('close', shutdown);
  process.stdin.resume();
}

server.listen(Number(option('port', 0)), '127.0.0.1', () => {
  const port = server.address().port;
  const portFile = option('port-file', '');
  if (portFile) fs.writeFileSync(portFile, String(port));
  process.stdout.write(`ZZ_SERVICE_READY port=${port} ca=${certs.ca}\n`);
});
