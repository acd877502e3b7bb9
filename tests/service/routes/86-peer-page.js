'use strict';
// A browser call peer: a page (public/peer/) that signs in as a seeded user, connects to the
// Socket.IO relay as the client does and carries one voice call on the browser's own WebRTC.
// Open https://127.0.0.1:<port>/peer/?user=anna@zazi.test&password=anna-pass-2026 to call
// the running program by hand; the tests drive it through the same query:
//   user, password      the account to sign in as (default anna@zazi.test)
//   call=<user id>      call that user at once (else wait for a call)
//   answer=auto         answer an incoming call at once (else the "Ответить" button)
//   video=1             offer a video section too (a drawn picture as the camera)
//   tone=<Hz>           the microphone: a sine at half of full scale (default 440)
//   record=<seconds>    once connected, record what is heard and report it (default 0: no)
//   bare=1              send candidates with an empty "sdpMid" and no m-line index
//   name=<text>         the name the page's reports go under (default: the user)
//
// A test has the page hang up with POST /__control/calls/emit {userId, event: "peer_hang_up"}.
//
// Reports (the page posts its progress here, and the double adds each file it serves the page
// as a "served" step; tests read it):
//   POST /__control/peer/report {name, step, ...}
//   GET  /__control/peer/reports?name=N[&step=S]   in order, oldest first
//   POST /__control/peer/clear
const path = require('path');

module.exports = (ctx) => {
  const { app } = ctx;
  const express = require('express');
  const reports = [];
  const keep = (report) => {
    const kept = { ...report, at: Date.now() };
    reports.push(kept);
    if (reports.length > 5000) reports.shift();
    return kept;
  };

  // Each file of the page the double serves is a report of the page's too (step "served",
  // with its path), named from the page's query or, for its scripts, from the page that asked
  // for them: a page that never reports tells so whether the browser asked for it at all, and
  // the report's "sent" (the answer's status, once all of it left) or "cut" (the connection
  // closed before) whether the answer went out.
  app.use('/peer', (req, res, next) => {
    let name = typeof req.query.name === 'string' ? req.query.name : '';
    if (!name && req.headers.referer) {
      try { name = new URL(req.headers.referer).searchParams.get('name') || ''; } catch { name = ''; }
    }
    if (name) {
      const served = keep({ name, step: 'served', path: req.path });
      res.on('finish', () => { served.sent = res.statusCode; served.sentAt = Date.now(); });
      res.on('close', () => { if (!res.writableFinished) served.cut = Date.now(); });
    }
    next();
  });
  // The Socket.IO client comes from under /peer/ too, so that its request is among the reports.
  const client = path.join(path.dirname(require.resolve('socket.io/package.json')), 'client-dist');
  app.get('/peer/socket.io.js', (req, res) => res.sendFile(path.join(client, 'socket.io.min.js')));
  app.use('/peer', express.static(path.join(__dirname, '..', 'public', 'peer'), { etag: false }));

  // A recording is 48 000 numbers a second: room for a few seconds of it.
  app.post('/__control/peer/report', express.json({ limit: '32mb' }), (req, res) => {
    const report = req.body && typeof req.body === 'object' ? req.body : {};
    if (typeof report.name !== 'string' || typeof report.step !== 'string') {
      return res.status(400).json({ error: 'name and step are required' });
    }
    keep(report);
    res.json({ ok: true });
  });
  app.get('/__control/peer/reports', (req, res) => {
    const { name, step } = req.query;
    res.json(reports.filter((r) => (!name || r.name === name) && (!step || r.step === step)));
  });
  app.post('/__control/peer/clear', (req, res) => {
    reports.length = 0;
    res.json({ ok: true });
  });
};
