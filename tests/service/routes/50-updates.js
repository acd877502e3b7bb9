'use strict';
// The release manifest "/public/windows/zazi-release.json" and the program files it names,
// outside /api, with switchable cases for the updater's tests.
//
// Test controls:
//   POST /__control/updates  {case, version, notes, filePath, fileSize, url, raw, padTo,
//                             requireAuth}   picks what the manifest says (answers the manifest
//                                            object, the served file's size and SHA-256)
//     case "newer"        version (default "0.8.0") with the file's true size and digest
//     case "equal"        the same manifest with version "0.7.0"
//     case "malformed"    a manifest cut off in the middle (not JSON)
//     case "wrong-hash"   a digest of other bytes
//     case "foreign-host" the file's address on "localhost": the same server under another name
//     case "oversized"    the file served is 4096 bytes longer than the size the manifest gives
//     case "custom"       `raw` is served as the manifest text, as it is
//     filePath: serve that file's bytes (else fileSize pattern bytes, default 4096)
//     url: the "url" the manifest gives instead of the file's path
//     padTo: white space appended to the manifest until it is this many bytes long
//     requireAuth: the manifest needs a valid bearer token (401 otherwise)
//     slowMs: the program file is sent in ten pieces, one every slowMs / 10 milliseconds
//             (a slow download; 0 or absent sends it at once)
//   GET  /__control/update-requests  the requests for the manifest and files (path, bearer)
//   POST /__control/clear-update-requests
const crypto = require('crypto');
const fs = require('fs');
const express = require('express');

const MANIFEST_PATH = '/public/windows/zazi-release.json';
const FILE_PREFIX = '/public/windows/files/';

function sha256(buf) {
  return crypto.createHash('sha256').update(buf).digest('hex');
}

// Bytes that differ from run to run only by length: byte i is (i * 7 + 3) % 256.
function patternBytes(n) {
  const b = Buffer.alloc(n);
  for (let i = 0; i < n; i += 1) b[i] = (i * 7 + 3) % 256;
  return b;
}

module.exports = (ctx) => {
  const { app, store } = ctx;
  const json = express.json({ limit: '4mb' });
  const st = {
    config: { case: 'equal' },
    file: patternBytes(4096),
    fileName: 'zazi-0.8.0',
    log: [],
  };
  store.extra.updates = st;

  function bearerUser(req) {
    const header = String(req.headers.authorization || '');
    return store.userForToken(header.startsWith('Bearer ') ? header.slice(7) : '');
  }

  // The manifest text for the current case, as served from the given port.
  function manifestText(port) {
    const c = st.config;
    if (c.case === 'custom') return String(c.raw || '');
    if (c.case === 'malformed') return '{"version": "0.8.0", "x64": {"url": "' + FILE_PREFIX;
    const version = c.case === 'equal' ? '0.7.0' : String(c.version || '0.8.0');
    let url = c.url || FILE_PREFIX + st.fileName;
    if (c.case === 'foreign-host') url = `https://localhost:${port}${FILE_PREFIX}${st.fileName}`;
    const digest = c.case === 'wrong-hash' ? sha256(Buffer.concat([st.file, Buffer.from('x')])) : sha256(st.file);
    const manifest = {
      version,
      notes: c.notes === undefined ? 'Исправления и улучшения' : c.notes,
      x64: { url, sha256: digest, size: st.file.length },
    };
    let text = JSON.stringify(manifest);
    const bytes = Buffer.byteLength(text);
    if (c.padTo && bytes < c.padTo) text += ' '.repeat(c.padTo - bytes);
    return text;
  }

  function servedFile() {
    if (st.config.case === 'oversized') return Buffer.concat([st.file, patternBytes(4096)]);
    return st.file;
  }

  app.post('/__control/updates', json, (req, res) => {
    const c = req.body || {};
    st.config = { ...c, case: String(c.case || 'newer') };
    if (c.filePath) st.file = fs.readFileSync(String(c.filePath));
    else st.file = patternBytes(Number(c.fileSize === undefined ? 4096 : c.fileSize));
    st.fileName = 'zazi-' + String(c.version || '0.8.0');
    const text = manifestText(req.socket.localPort);
    let manifest = null;
    try { manifest = JSON.parse(text); } catch { manifest = null; }
    res.json({ manifest, manifestBytes: Buffer.byteLength(text), fileSize: st.file.length, sha256: sha256(st.file) });
  });
  app.get('/__control/update-requests', (req, res) => res.json(st.log));
  app.post('/__control/clear-update-requests', (req, res) => {
    st.log.length = 0;
    res.json({ ok: true });
  });

  app.use('/public/windows', (req, res, next) => {
    st.log.push({ method: req.method, path: req.originalUrl, host: req.headers.host, bearer: Boolean(req.headers.authorization) });
    if (st.log.length > 1000) st.log.shift();
    next();
  });

  app.get(MANIFEST_PATH, (req, res) => {
    if (st.config.requireAuth && !bearerUser(req)) return res.status(401).json({ error: 'Unauthorized' });
    res.status(200).type('application/json').send(manifestText(req.socket.localPort));
  });

  app.get(FILE_PREFIX + ':name', (req, res) => {
    if (req.params.name !== st.fileName) return res.status(404).json({ error: 'Not found' });
    const file = servedFile();
    const slowMs = Number(st.config.slowMs || 0);
    if (!(slowMs > 0)) return res.status(200).type('application/octet-stream').send(file);
    // A slow download: the length first, then ten pieces, one every slowMs / 10.
    res.status(200).type('application/octet-stream').set('Content-Length', String(file.length));
    const pieces = 10;
    const step = Math.ceil(file.length / pieces);
    let sent = 0;
    let timer = null;
    const next = () => {
      res.write(file.subarray(sent, Math.min(file.length, sent + step)));
      sent += step;
      if (sent >= file.length) return res.end();
      timer = setTimeout(next, slowMs / pieces);
    };
    res.on('close', () => clearTimeout(timer));
    next();
  });
};
