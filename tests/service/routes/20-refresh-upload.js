'use strict';
// Token refresh rotation, uploads (multipart and chunked), a few plain endpoints for the REST
// client's own tests (echo, statuses, redirects, a slow answer, a dropped connection) and file
// downloads outside /api (sized, streamed, protected, redirecting, broken off, stalled).
//
// Test controls (all POST unless noted):
//   /__control/refresh-script  {answers: [{status, body | raw, delayMs}]}  next /auth/refresh answers
//   /__control/refresh-delay   {ms}   every real rotation takes this long (overlapping refreshes)
//   /__control/refresh-grace   {ms}   how long a rotated token still recovers the current pair
//   /__control/upload-faults   {init: [answer], chunk: {"<index>": ["drop" | status, ...]},
//                               complete: [answer]}
//   GET /__control/uploads            chunked uploads with their chunks (index, size, sha256)
//   GET /__control/multipart-log      what each multipart request carried
//   GET /__control/file-requests      requests under /files (method, path, headers)
const crypto = require('crypto');
const express = require('express');

const IN_PROGRESS = 'REFRESH_ROTATION_IN_PROGRESS';
// Chunk bytes are kept (to assemble and serve the file) only for uploads up to this size.
const KEEP_LIMIT = 64 * 1024 * 1024;

function delay(ms) {
  return new Promise((resolve) => setTimeout(resolve, ms));
}

function sha256(buf) {
  return crypto.createHash('sha256').update(buf).digest('hex');
}

// Bytes i % 251 from position `start`: a pattern where a shifted or lost block shows.
const PERIOD = 251;
const PATTERN = Buffer.alloc(PERIOD * 256);
for (let i = 0; i < PATTERN.length; i += 1) PATTERN[i] = i % PERIOD;
function patternSlice(start, length) {
  const offset = start % PERIOD;
  return PATTERN.subarray(offset, offset + Math.min(length, PATTERN.length - PERIOD));
}

// A scripted answer: {status, body} as JSON, {status, raw} as a literal JSON text, or just a
// status with an empty body.
function sendScripted(res, answer) {
  const status = Number(answer.status || 200);
  if (typeof answer.raw === 'string') return res.status(status).type('application/json').send(answer.raw);
  if (answer.body === undefined) return res.status(status).end();
  return res.status(status).json(answer.body);
}

module.exports = (ctx) => {
  const { app, store, requireAuth } = ctx;
  const json = express.json();
  const st = {
    refreshScript: [],
    refreshDelayMs: 0,
    // A client killed after the service rotated its token but before it stored the new pair
    // sends the old token again on its next start: with the same recovery key, within this
    // grace period, it gets the session's current pair instead of losing the session.
    refreshGraceMs: 30000,
    rotated: new Map(),  // used refresh token -> { successor, installKey, at }
    inFlight: new Set(),
    uploads: new Map(),
    uploadFaults: { init: [], chunk: {}, complete: [] },
    files: new Map(),
    multipartLog: [],
    fileLog: [],
  };
  store.extra.refreshUpload = st;

  // The session's current pair for a refresh token already rotated, when the same non-empty
  // recovery key asks within the grace period; null otherwise (anything else stays refused).
  function recoveredPair(refreshToken, key) {
    const used = st.rotated.get(refreshToken);
    if (!used || !key || used.installKey !== key || Date.now() - used.at > st.refreshGraceMs) return null;
    let token = used.successor;
    for (let hops = 0; !store.refreshTokens.has(token) && st.rotated.has(token) && hops < 1000; hops += 1) {
      token = st.rotated.get(token).successor;
    }
    const entry = store.refreshTokens.get(token);
    if (!entry || !store.accessTokens.has(entry.accessToken)) return null;
    return { accessToken: entry.accessToken, refreshToken: token };
  }

  // ---- token refresh rotation ----
  app.post('/api/auth/refresh', async (req, res) => {
    const scripted = st.refreshScript.shift();
    if (scripted) {
      if (scripted.delayMs) await delay(scripted.delayMs);
      return sendScripted(res, scripted);
    }
    const refreshToken = String((req.body && req.body.refreshToken) || '');
    if (st.inFlight.has(refreshToken)) {
      return res.status(409).json({ code: IN_PROGRESS, retryAfterMs: 300 });
    }
    st.inFlight.add(refreshToken);
    try {
      if (st.refreshDelayMs) await delay(st.refreshDelayMs);
      const entry = store.refreshTokens.get(refreshToken);
      const key = String(req.headers['x-refresh-recovery-key'] || '');
      if (!entry) {
        const current = recoveredPair(refreshToken, key);
        if (current) return res.json(current);
        return res.status(401).json({ error: 'Refresh token invalid' });
      }
      if (entry.installKey && entry.installKey !== key) {
        return res.status(401).json({ error: 'Refresh token invalid' });
      }
      // Rotation: the used refresh token no longer rotates; it is remembered for the grace period.
      store.refreshTokens.delete(refreshToken);
      const pair = store.issueTokens(entry.userId, entry.installKey || key);
      st.rotated.set(refreshToken, { successor: pair.refreshToken, installKey: entry.installKey || key, at: Date.now() });
      res.json(pair);
    } finally {
      st.inFlight.delete(refreshToken);
    }
  });

  app.post('/__control/refresh-script', json, (req, res) => {
    st.refreshScript = Array.isArray(req.body && req.body.answers) ? req.body.answers : [];
    res.json({ queued: st.refreshScript.length });
  });
  app.post('/__control/refresh-grace', json, (req, res) => {
    st.refreshGraceMs = Number((req.body && req.body.ms) || 0);
    res.json({ ms: st.refreshGraceMs });
  });
  app.post('/__control/refresh-delay', json, (req, res) => {
    st.refreshDelayMs = Number((req.body && req.body.ms) || 0);
    res.json({ ms: st.refreshDelayMs });
  });

  // ---- plain endpoints ----
  app.get('/api/test/ping', (req, res) => res.json({ ok: true, remotePort: req.socket.remotePort }));
  app.all('/api/test/echo', requireAuth, (req, res) => {
    res.json({
      method: req.method,
      userId: req.userId,
      body: req.body === undefined ? null : req.body,
      rawLength: req.rawBody.length,
      contentType: req.headers['content-type'] || null,
      query: req.query,
      // Header names in the order they arrived, and the client's port (a reused connection
      // keeps it).
      headerOrder: req.rawHeaders.filter((_, i) => i % 2 === 0).map((h) => h.toLowerCase()),
      remotePort: req.socket.remotePort,
    });
  });
  // /api/test/status/<code>?kind=json|html|empty|trailing&text=...
  app.all('/api/test/status/:code', (req, res) => {
    const code = Number(req.params.code);
    const kind = String(req.query.kind || 'json');
    if (kind === 'html') return res.status(code).type('text/html').send('<html><body>Ошибка</body></html>');
    if (kind === 'empty') return res.status(code).end();
    if (kind === 'trailing') return res.status(code).type('application/json').send('{"error":"x"} trailing');
    return res.status(code).json({ error: String(req.query.text === undefined ? 'x' : req.query.text) });
  });
  app.all('/api/test/unauthorized', (req, res) => res.status(401).json({ error: 'Unauthorized' }));
  // /api/test/redirect?to=<absolute or on-host URL>[&status=302]
  app.all('/api/test/redirect', (req, res) => {
    res.redirect(Number(req.query.status || 302), String(req.query.to || '/api/test/ping'));
  });
  app.get('/api/test/slow', async (req, res) => {
    await delay(Number(req.query.ms || 1000));
    if (!res.destroyed) res.json({ ok: true });
  });
  app.all('/api/test/drop', (req) => req.socket.destroy());

  // ---- multipart uploads ----
  async function multipart(req, res) {
    const type = String(req.headers['content-type'] || '');
    const entry = {
      method: req.method,
      path: req.originalUrl,
      contentType: type,
      contentLength: Number(req.headers['content-length']),
      uploadSize: req.headers['x-duvuvura-upload-size'] === undefined ? null : Number(req.headers['x-duvuvura-upload-size']),
      rawLength: req.rawBody.length,
      fields: [],
    };
    st.multipartLog.push(entry);
    let form;
    try {
      // An independent multipart parser: the platform's own form-data reader.
      form = await new Response(req.rawBody, { headers: { 'content-type': type } }).formData();
    } catch (e) {
      entry.parseError = String(e && e.message);
      return res.status(400).json({ error: 'bad multipart body' });
    }
    let file = null;
    for (const [name, value] of form.entries()) {
      if (typeof value === 'string') {
        entry.fields.push({ name, value });
        continue;
      }
      const bytes = Buffer.from(await value.arrayBuffer());
      const info = { name, fileName: value.name, type: value.type, size: bytes.length, sha256: sha256(bytes) };
      entry.fields.push(info);
      if (!file) file = { ...info, bytes };
    }
    if (!file) return res.status(400).json({ error: 'no file' });
    const id = crypto.randomBytes(8).toString('hex');
    st.files.set(id, { bytes: file.bytes, type: file.type });
    const answer = {
      url: `/uploads/${id}/${encodeURIComponent(file.fileName)}`,
      fileName: file.fileName,
      field: file.name,
      size: file.size,
      sha256: file.sha256,
      mimeType: file.type,
    };
    // What the messages upload reads: the kind of file, its name and a picture's size.
    answer.type = file.type.startsWith('image/') ? 'image' : file.type.startsWith('video/') ? 'p2p_video' : 'file';
    answer.filename = file.fileName;
    if (answer.type === 'image') Object.assign(answer, { width: 640, height: 480 });
    res.json(Object.assign(answer, st.uploadAnswerPatch || {}));
  }
  // Test control: {"url": null, "type": "video", ...} overrides keys of the next answers; {} resets.
  app.post('/__control/upload-answer', json, (req, res) => {
    st.uploadAnswerPatch = req.body || {};
    res.json(st.uploadAnswerPatch);
  });
  app.post('/api/upload', requireAuth, multipart);
  app.put('/api/test/avatar', requireAuth, multipart);
  app.get('/__control/multipart-log', (req, res) => res.json(st.multipartLog));

  // ---- chunked uploads ----
  function newUpload(id, userId, body) {
    const fileSize = Number(body.fileSize || 0);
    const upload = {
      id,
      userId,
      fileName: String(body.fileName || ''),
      fileSize,
      totalChunks: Number(body.totalChunks || 0),
      chunkSize: Number(body.chunkSize || 0),
      chunks: new Map(),
      keepData: fileSize <= KEEP_LIMIT,
      completed: false,
      chunkRequests: [],
    };
    st.uploads.set(id, upload);
    return upload;
  }

  app.post('/api/upload/init', requireAuth, (req, res) => {
    const body = req.body || {};
    const scripted = st.uploadFaults.init.shift();
    if (scripted) {
      // A scripted id is made known, with the chunks it claims to hold (their bytes unknown).
      const b = scripted.body || {};
      if (Number(scripted.status || 200) === 200 && b.uploadId !== undefined && b.uploadId !== null) {
        const id = typeof b.uploadId === 'string' ? b.uploadId : JSON.stringify(b.uploadId);
        const upload = st.uploads.get(id) || newUpload(id, req.userId, body);
        for (const i of Array.isArray(b.uploadedChunks) ? b.uploadedChunks : []) {
          if (Number.isInteger(i) && i >= 0) upload.chunks.set(i, { size: upload.chunkSize, sha256: null, data: null });
        }
      }
      return sendScripted(res, scripted);
    }
    // Resume: an unfinished upload of the same file by the same user continues under its id.
    for (const u of st.uploads.values()) {
      if (!u.completed && u.userId === req.userId && u.fileName === String(body.fileName || '') &&
          u.fileSize === Number(body.fileSize || 0)) {
        return res.json({ uploadId: u.id, uploadedChunks: [...u.chunks.keys()].sort((a, b) => a - b) });
      }
    }
    const id = String(body.uploadId || crypto.randomBytes(16).toString('hex'));
    newUpload(id, req.userId, body);
    res.json({ uploadId: id, uploadedChunks: [] });
  });

  app.post('/api/upload/chunk', requireAuth, (req, res) => {
    const id = String(req.query.uploadId || '');
    const index = Number(req.query.chunkIndex);
    const upload = st.uploads.get(id);
    if (upload) upload.chunkRequests.push(index);
    const queue = st.uploadFaults.chunk[String(index)];
    const fault = Array.isArray(queue) ? queue.shift() : undefined;
    if (fault === 'drop') return req.socket.destroy();
    if (typeof fault === 'number') return res.status(fault).json({ error: `fault ${fault}` });
    if (!upload) return res.status(404).json({ error: 'upload not found' });
    if (!Number.isInteger(index) || index < 0 || index >= upload.totalChunks) {
      return res.status(400).json({ error: 'bad chunk index' });
    }
    const bytes = req.rawBody;
    upload.chunks.set(index, { size: bytes.length, sha256: sha256(bytes), data: upload.keepData ? bytes : null });
    res.json({ ok: true, chunkIndex: index });
  });

  app.post('/api/upload/complete', requireAuth, (req, res) => {
    const scripted = st.uploadFaults.complete.shift();
    if (scripted) return sendScripted(res, scripted);
    const id = String((req.body && req.body.uploadId) || '');
    const upload = st.uploads.get(id);
    if (!upload) return res.status(404).json({ error: 'upload not found' });
    let size = 0;
    const parts = [];
    for (let i = 0; i < upload.totalChunks; i += 1) {
      const c = upload.chunks.get(i);
      if (!c) return res.status(400).json({ error: `chunk ${i} missing` });
      size += c.size;
      parts.push(c.data);
    }
    if (size !== upload.fileSize) return res.status(400).json({ error: `size ${size} != ${upload.fileSize}` });
    upload.completed = true;
    let digest = null;
    let url = null;
    if (parts.every((p) => p)) {
      const whole = Buffer.concat(parts);
      digest = sha256(whole);
      const fileId = crypto.randomBytes(8).toString('hex');
      st.files.set(fileId, { bytes: whole, type: 'application/octet-stream' });
      url = `/uploads/${fileId}/${encodeURIComponent(upload.fileName)}`;
    }
    res.json({ url, uploadId: upload.id, fileName: upload.fileName, size, sha256: digest });
  });

  app.post('/__control/upload-faults', json, (req, res) => {
    const b = req.body || {};
    st.uploadFaults = {
      init: Array.isArray(b.init) ? b.init : [],
      chunk: b.chunk && typeof b.chunk === 'object' ? b.chunk : {},
      complete: Array.isArray(b.complete) ? b.complete : [],
    };
    res.json({ ok: true });
  });
  app.get('/__control/uploads', (req, res) => {
    res.json([...st.uploads.values()].map((u) => ({
      uploadId: u.id,
      fileName: u.fileName,
      fileSize: u.fileSize,
      totalChunks: u.totalChunks,
      chunkSize: u.chunkSize,
      completed: u.completed,
      chunkRequests: u.chunkRequests,
      chunks: [...u.chunks.entries()].sort((a, b) => a[0] - b[0])
        .map(([index, c]) => ({ index, size: c.size, sha256: c.sha256 })),
    })));
  });

  app.get('/uploads/:id/:name', (req, res) => {
    const f = st.files.get(req.params.id);
    if (!f) return res.status(404).json({ error: 'Not found' });
    res.type(f.type).send(f.bytes);
  });

  // ---- downloads outside /api ----
  app.use('/files', (req, res, next) => {
    st.fileLog.push({ method: req.method, path: req.originalUrl, headers: req.headers });
    if (st.fileLog.length > 1000) st.fileLog.shift();
    next();
  });
  app.get('/__control/file-requests', (req, res) => res.json(st.fileLog));
  app.post('/__control/clear-file-requests', (req, res) => {
    st.fileLog.length = 0;
    res.json({ ok: true });
  });

  // Streams n pattern bytes, with or without Content-Length, minding back-pressure.
  function streamPattern(res, n, withLength) {
    res.status(200).type('application/octet-stream');
    if (withLength) res.setHeader('Content-Length', String(n));
    let sent = 0;
    const pump = () => {
      while (sent < n) {
        const block = patternSlice(sent, n - sent);
        sent += block.length;
        if (!res.write(block)) return res.once('drain', pump);
      }
      res.end();
    };
    res.on('close', () => { sent = n; });
    pump();
  }
  app.get('/files/bytes/:n', (req, res) => streamPattern(res, Number(req.params.n), true));
  app.get('/files/stream/:n', (req, res) => streamPattern(res, Number(req.params.n), false));
  app.get('/files/status/:code', (req, res) => res.status(Number(req.params.code)).send('refused'));
  app.get('/files/protected/:n', (req, res) => {
    const header = String(req.headers.authorization || '');
    if (!store.userForToken(header.startsWith('Bearer ') ? header.slice(7) : '')) {
      return res.status(401).json({ error: 'Unauthorized' });
    }
    streamPattern(res, Number(req.params.n), true);
  });
  app.get('/files/redirect', (req, res) => res.redirect(302, String(req.query.to || '/files/bytes/1')));
  // Promises 2n bytes, sends n, then breaks the connection.
  app.get('/files/break/:n', (req, res) => {
    const n = Number(req.params.n);
    res.status(200).setHeader('Content-Length', String(2 * n));
    res.write(patternSlice(0, n), () => setTimeout(() => req.socket.destroy(), 50));
  });
  // Never reads the request body: a client sending one stalls once the socket buffers are full.
  app.post('/files/unread', (req) => req.pause());
  // Sends 10 bytes and then nothing until the client gives up.
  app.get('/files/stall', (req, res) => {
    res.status(200).setHeader('Content-Length', '1000');
    res.write(patternSlice(0, 10));
  });
};
