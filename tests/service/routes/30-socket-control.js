'use strict';
// Control surface for the real-time connection's tests: what the server received on each
// connection (raw Engine.IO packets with their arrival time, Socket.IO events, disconnect
// reasons, upgrade requests), redirects on the upgrade path, a restart on the same port, a
// flood of events for throughput runs, and pings that stay silent without the server giving up.
module.exports = (ctx) => {
  const { app, io, faults } = ctx;
  const json = require('express').json();
  const server = io.httpServer;
  const ENGINE_TYPES = { open: '0', close: '1', ping: '2', pong: '3', message: '4', upgrade: '5', noop: '6' };

  const log = { packets: [], events: [], disconnects: [], upgrades: [], pings: [] };
  const keep = (list, entry) => {
    list.push(entry);
    if (list.length > 20000) list.shift();
  };
  const nowNs = () => process.hrtime.bigint().toString();  // CLOCK_MONOTONIC, like steady_clock

  // Raw packets as the client wrote them ("40{...}", "3", "42[...]", "41").
  io.engine.on('connection', (conn) => {
    conn.on('packet', (p) => {
      const data = typeof p.data === 'string' ? p.data : '';
      keep(log.packets, { sid: conn.id, at: nowNs(), text: (ENGINE_TYPES[p.type] || '?') + data });
    });
    // When each ping left: the client cannot have had it earlier, whatever the load.
    conn.on('packetCreate', (p) => {
      if (p.type === 'ping') keep(log.pings, { sid: conn.id, at: nowNs() });
    });
    // With pings switched off the server would still give up waiting for the pong of a ping it
    // never sent; a silent server keeps the connection open instead.
    const resetPingTimeout = conn.resetPingTimeout.bind(conn);
    conn.resetPingTimeout = () => {
      if (!faults.silentPings) resetPingTimeout();
    };
  });

  ctx.onSocket((socket) => {
    socket.onAny((event, ...args) => {
      keep(log.events, { sid: socket.conn.id, at: nowNs(), event, args });
      if (event === 'zz_echo') socket.emit('zz_echo_reply', args.length ? args[0] : null);
    });
    socket.on('disconnect', (reason) => keep(log.disconnects, { sid: socket.conn.id, reason }));
  });

  // Upgrade requests pass through here first: while `redirects.left` is above zero the
  // request is answered with a redirect instead of reaching the Socket.IO server.
  const redirects = { left: 0, status: 307, location: '', noLocation: false };
  // While on, every real-time connection is cut and new ones are refused; the REST routes
  // (and the control surface) stay up, so the world goes on without the client hearing of it.
  const refused = { on: false };
  const upgradeListeners = server.listeners('upgrade');
  server.removeAllListeners('upgrade');
  server.on('upgrade', (req, socket, head) => {
    keep(log.upgrades, { url: req.url, headers: req.headers });
    if (refused.on) {
      socket.end('HTTP/1.1 503 Service Unavailable\r\nContent-Length: 0\r\nConnection: close\r\n\r\n');
      return;
    }
    if (redirects.left > 0) {
      redirects.left -= 1;
      const hop = log.upgrades.length;
      const location = redirects.location ||
        `/socket.io/?EIO=4&transport=websocket&hop=${hop}`;
      const locationLine = redirects.noLocation ? '' : `Location: ${location}\r\n`;
      socket.end(`HTTP/1.1 ${redirects.status} Redirect\r\n${locationLine}` +
                 'Content-Length: 0\r\nConnection: close\r\n\r\n');
      return;
    }
    for (const fn of upgradeListeners) fn.call(server, req, socket, head);
  });

  // Every TCP connection, so a restart can cut them off without any goodbye.
  const connections = new Set();
  server.on('connection', (s) => {
    connections.add(s);
    s.on('close', () => connections.delete(s));
  });

  app.get('/__control/socket-log', (req, res) => res.json(log));
  app.post('/__control/socket-log/clear', (req, res) => {
    for (const k of Object.keys(log)) log[k].length = 0;
    res.json({ ok: true });
  });

  // {"count": n, "status": 301|302|307|308, "location": "...", "noLocation": bool}: the next
  // n upgrade requests are redirected (by default to the same path with a hop number added).
  app.post('/__control/redirect-upgrades', json, (req, res) => {
    const body = req.body || {};
    redirects.left = Number(body.count || 0);
    redirects.status = Number(body.status || 307);
    redirects.location = String(body.location || '');
    redirects.noLocation = body.noLocation === true;
    res.json({ left: redirects.left });
  });

  // Closes every WebSocket with a close frame, below Socket.IO and Engine.IO.
  app.post('/__control/close-websockets', (req, res) => {
    let n = 0;
    for (const client of Object.values(io.engine.clients)) {
      if (client.transport && client.transport.socket) {
        client.transport.socket.close(1000);
        n += 1;
      }
    }
    res.json({ closed: n });
  });

  // {"refused": true|false}: cuts every WebSocket without a close frame and refuses the next
  // upgrades with 503 until switched off again.
  app.post('/__control/sockets-refused', json, (req, res) => {
    refused.on = !!(req.body && req.body.refused);
    let cut = 0;
    if (refused.on) {
      for (const client of Object.values(io.engine.clients)) {
        const ws = client.transport && client.transport.socket;
        if (ws && typeof ws.terminate === 'function') {
          ws.terminate();
          cut += 1;
        }
      }
    }
    res.json({ refused: refused.on, cut });
  });

  // {"downMs": n}: answers, then stops listening, drops every connection without a close
  // frame and listens on the same port again after n ms.
  app.post('/__control/restart', json, (req, res) => {
    const downMs = Number((req.body && req.body.downMs) || 1000);
    const port = server.address().port;
    res.on('finish', () => {
      server.close();
      for (const s of connections) s.destroy();
      setTimeout(() => server.listen(port, '127.0.0.1'), downMs);
    });
    res.json({ port, downMs });
  });

  // {"userId", "count", "event", "payload"}: emits `count` events to the user's sockets as
  // fast as the server can, and answers with how many sockets got them.
  app.post('/__control/flood', json, (req, res) => {
    const { userId, count, event, payload } = req.body || {};
    const sockets = ctx.socketsOf(userId);
    const n = Number(count || 0);
    const name = String(event || 'zz_flood');
    setImmediate(() => {
      for (let i = 0; i < n; i += 1) {
        for (const s of sockets) s.emit(name, { i, ...(payload || {}) });
      }
    });
    res.json({ sockets: sockets.length, count: n });
  });
};
