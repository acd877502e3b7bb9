'use strict';
// One voice call on the browser's own WebRTC, signalled through the service's Socket.IO the way
// the desktop client signals: "call_offer" / "call_answer" / "ice_candidate" to the other user,
// "call_established" once answered, a heartbeat every 25 s, and "call_hangup" (or
// "call_cancel" / "call_reject" before an answer) with the matching REST request at the end.
// A test tells the page to hang up by having the double send it "peer_hang_up".
// The microphone is a sine from WebAudio; what comes in plays on an <audio> element and is
// measured. Every step is posted to the double's /__control/peer/report for the tests.
(() => {
  const query = new URLSearchParams(location.search);
  const options = {
    user: query.get('user') || 'anna@zazi.test',
    password: query.get('password') || 'anna-pass-2026',
    call: query.get('call') || '',
    autoAnswer: query.get('answer') === 'auto',
    video: query.get('video') === '1',
    tone: Number(query.get('tone')) || 440,
    record: Number(query.get('record')) || 0,
    bare: query.get('bare') === '1',
  };
  const name = query.get('name') || options.user;
  const RATE = 48000;
  const HEARTBEAT_MS = 25000;
  const $ = (id) => document.getElementById(id);

  // Reports go out one after another, so the double keeps them in the page's order.
  let reporting = Promise.resolve();
  function report(step, fields = {}) {
    const body = JSON.stringify({ name, step, ...fields });
    // Each step goes to the console as well, which a test prints of a browser that failed:
    // a page whose reports never reach the double still tells how far it went.
    if (step !== 'recorded') {
      const line = `${new Date().toISOString().slice(11, 23)} ${step} ${JSON.stringify(fields).slice(0, 160)}`;
      const log = $('log');
      log.textContent += `${line}\n`;
      log.scrollTop = log.scrollHeight;
      console.log(`peer ${name}: ${line}`);
    }
    reporting = reporting.then(() => fetch('/__control/peer/report', {
      method: 'POST', headers: { 'Content-Type': 'application/json' }, body,
    })).catch((error) => console.error(`peer ${name}: report ${step} not delivered: ${error}`));
  }
  function setStatus(text) { $('status').textContent = text; }

  let token = '';
  let me = null;
  let socket = null;
  let iceServers = [];
  let audio = null;
  let call = null;
  const early = [];  // candidates that came before their call's offer

  function mmss(ms) {
    const s = Math.max(0, Math.floor(ms / 1000));
    return `${String(Math.floor(s / 60)).padStart(2, '0')}:${String(s % 60).padStart(2, '0')}`;
  }
  function unescapeHtml(text) {
    const area = document.createElement('textarea');
    area.innerHTML = String(text || '');
    return area.value;
  }
  function buttons() {
    $('call').disabled = !socket || !socket.connected || call !== null;
    $('answer').disabled = !call || call.outgoing || call.pc !== null;
    $('hangup').disabled = !call;
  }

  // The power of `hz` in the samples (Goertzel).
  function goertzel(samples, hz, rate) {
    const w = (2 * Math.PI * hz) / rate;
    const c = 2 * Math.cos(w);
    let a = 0;
    let b = 0;
    for (const x of samples) {
      const y = x + c * a - b;
      b = a;
      a = y;
    }
    return a * a + b * b - c * a * b;
  }
  // RMS and the strongest 10 Hz step between 100 and 2000 Hz.
  function measure(samples, rate) {
    let sum = 0;
    for (const x of samples) sum += x * x;
    let peakHz = 0;
    let peak = 0;
    for (let hz = 100; hz <= 2000; hz += 10) {
      const p = goertzel(samples, hz, rate);
      if (p > peak) {
        peak = p;
        peakHz = hz;
      }
    }
    return { rms: samples.length ? Math.sqrt(sum / samples.length) : 0, peakHz };
  }

  // --- sound -------------------------------------------------------------------------------

  async function startAudio() {
    const ctx = new AudioContext({ sampleRate: RATE });
    report('audio_context', { audio: ctx.state });
    await ctx.audioWorklet.addModule('recorder.js');
    report('recorder_added', { audio: ctx.state });
    const tone = ctx.createOscillator();
    tone.frequency.value = options.tone;
    const half = ctx.createGain();
    half.gain.value = 0.5;
    const microphone = ctx.createMediaStreamDestination();
    tone.connect(half).connect(microphone);
    tone.start();
    // The recorder has to be pulled: it feeds a silent gain into the output.
    const recorder = new AudioWorkletNode(ctx, 'recorder');
    const silent = ctx.createGain();
    silent.gain.value = 0;
    recorder.connect(silent).connect(ctx.destination);
    const state = { ctx, microphone: microphone.stream, recorder, source: null, recent: [], recording: null,
                    recorded: false };
    recorder.port.onmessage = (e) => heard(state, e.data);
    return state;
  }

  function heard(state, block) {
    state.recent.push(block);
    if (state.recent.length > 5) state.recent.shift();
    if (!state.recording) return;
    state.recording.push(block);
    const total = state.recording.reduce((n, b) => n + b.length, 0);
    if (total < options.record * state.ctx.sampleRate) return;
    const all = new Float32Array(total);
    let at = 0;
    for (const b of state.recording) {
      all.set(b, at);
      at += b.length;
    }
    state.recording = null;
    state.recorded = true;
    const { rms, peakHz } = measure(all, state.ctx.sampleRate);
    receiving().then((stats) => {
      report('recorded', { rate: state.ctx.sampleRate, rms, peakHz, stats,
                           samples: Array.from(all, (x) => Math.round(x * 1e5) / 1e5) });
    });
  }

  // How the incoming audio arrived: the browser's counters of the received stream.
  async function receiving() {
    if (!call || !call.pc) return {};
    const keys = ['packetsReceived', 'packetsLost', 'jitter', 'totalSamplesReceived', 'concealedSamples',
                  'silentConcealedSamples', 'insertedSamplesForDeceleration', 'removedSamplesForAcceleration',
                  'jitterBufferDelay', 'jitterBufferEmittedCount', 'codecId'];
    const out = {};
    try {
      (await call.pc.getStats()).forEach((s) => {
        if (s.type === 'inbound-rtp' && s.kind === 'audio') for (const k of keys) out[k] = s[k];
      });
    } catch (error) {
      out.error = String(error);
    }
    return out;
  }

  // The level line: what the last half second held.
  setInterval(() => {
    if (!audio || !call || !call.pc) return;
    const n = audio.recent.reduce((k, b) => k + b.length, 0);
    const last = new Float32Array(n);
    let at = 0;
    for (const b of audio.recent) {
      last.set(b, at);
      at += b.length;
    }
    const { rms, peakHz } = measure(last, audio.ctx.sampleRate);
    $('levels').textContent = `слышно: RMS ${rms.toFixed(3)}, тон ≈ ${rms > 0.01 ? peakHz : '—'} Гц; ` +
      `отправляется ${options.tone} Гц`;
    if (call.connectedAt) setStatus(`Разговор ${mmss(Date.now() - call.connectedAt)}`);
  }, 500);

  // A drawn picture as the camera, when the offer carries video.
  function fakeCamera() {
    const canvas = document.createElement('canvas');
    canvas.width = 320;
    canvas.height = 240;
    const g = canvas.getContext('2d');
    let frame = 0;
    setInterval(() => {
      frame += 1;
      g.fillStyle = '#204060';
      g.fillRect(0, 0, 320, 240);
      g.fillStyle = '#f0c040';
      g.fillRect((frame * 4) % 320, 100, 40, 40);
    }, 66);
    return canvas.captureStream(15).getVideoTracks()[0];
  }

  // --- the call ------------------------------------------------------------------------------

  function ids() {
    return { to: call.peer, chatId: call.chatId, callSessionId: call.sessionId };
  }
  function sameCall(data) {
    if (!call || data.from !== call.peer) return false;
    return !data.callSessionId || !call.sessionId || data.callSessionId === call.sessionId;
  }

  function newPeerConnection() {
    let pc;
    try {
      pc = new RTCPeerConnection({ iceServers });
    } catch (error) {
      report('error', { message: `ICE servers refused: ${error}` });
      pc = new RTCPeerConnection({ iceServers: [] });
    }
    for (const track of audio.microphone.getAudioTracks()) pc.addTrack(track, audio.microphone);
    if (options.video && call.outgoing) {
      const camera = fakeCamera();
      pc.addTrack(camera, new MediaStream([camera]));
    }
    pc.onicecandidate = (e) => {
      if (!e.candidate || !e.candidate.candidate || !call || call.pc !== pc) return;
      // Some clients send the line with an empty "sdpMid" and no index: the far side places it.
      const candidate = options.bare ? { candidate: e.candidate.candidate, sdpMid: '' } : e.candidate.toJSON();
      socket.emit('ice_candidate', { ...ids(), candidate });
      report('sent_candidate', { candidate });
    };
    pc.ontrack = (e) => {
      report('track', { kind: e.track.kind });
      if (e.track.kind !== 'audio') return;
      const stream = e.streams[0] || new MediaStream([e.track]);
      // The browser pulls remote call audio only while an element plays it.
      $('remote').srcObject = stream;
      $('remote').play().catch((error) => report('play_error', { message: String(error) }));
      if (audio.source) audio.source.disconnect();
      audio.source = audio.ctx.createMediaStreamSource(stream);
      audio.source.connect(audio.recorder);
    };
    pc.onconnectionstatechange = () => {
      if (!call || call.pc !== pc) return;
      report('state', { state: pc.connectionState });
      if (pc.connectionState === 'connected') {
        if (!call.connectedAt) call.connectedAt = Date.now();
        if (!call.outgoing && !call.established) {
          call.established = true;
          socket.emit('call_established', { partnerId: call.peer, chatId: call.chatId,
                                            callSessionId: call.sessionId });
        }
        if (options.record > 0 && !audio.recording && !audio.recorded) audio.recording = [];
      } else if (pc.connectionState === 'disconnected') {
        setStatus('Восстановление связи…');
      } else if (pc.connectionState === 'failed') {
        finish('call_hangup', 'Соединение не установилось');
      }
    };
    return pc;
  }

  async function addCandidate(value) {
    const init = { candidate: value.candidate };
    // An empty "sdpMid" names no section: the m-line index places it, else the first section.
    if (value.sdpMid) {
      init.sdpMid = value.sdpMid;
    } else {
      init.sdpMLineIndex = Number.isInteger(value.sdpMLineIndex) ? value.sdpMLineIndex : 0;
    }
    try {
      await call.pc.addIceCandidate(init);
      report('added_candidate', { candidate: value });
    } catch (error) {
      report('candidate_error', { candidate: value, message: String(error) });
    }
  }
  async function remoteDescriptionSet() {
    call.remoteSet = true;
    const pending = call.pending;
    call.pending = [];
    for (const value of pending) await addCandidate(value);
  }

  function startHeartbeat() {
    call.answered = true;
    call.heartbeat = setInterval(() => socket.emit('call_heartbeat', ids()), HEARTBEAT_MS);
  }

  async function chatWith(userId) {
    if (query.get('chat')) return query.get('chat');
    try {
      const r = await fetch('/api/chats', { headers: { Authorization: `Bearer ${token}` } });
      const body = await r.json();
      const list = Array.isArray(body) ? body : body.chats || [];
      const idOf = (p) => (p && typeof p === 'object' ? p._id : p);
      const chat = list.find((c) => c.type === 'private' && (c.participants || []).some((p) => idOf(p) === userId));
      if (chat) return chat._id;
    } catch (error) {
      report('error', { message: `chats: ${error}` });
    }
    return 'peer-chat';
  }

  async function startCall(to) {
    if (call || !to) return;
    await audio.ctx.resume();
    call = { peer: to, chatId: '', sessionId: '', outgoing: true, pc: null, pending: [], remoteSet: false };
    buttons();
    const chatId = await chatWith(to);
    call.chatId = chatId;
    call.sessionId = `m-${Date.now() * 1000}-peer-${chatId.slice(-6)}`;
    call.pc = newPeerConnection();
    // Candidates travel apart: the offer goes out before any is gathered into it.
    const offer = await call.pc.createOffer();
    await call.pc.setLocalDescription(offer);
    socket.emit('call_offer', { ...ids(), isVideo: options.video, offer: { type: 'offer', sdp: offer.sdp } });
    report('sent_offer', { sdp: offer.sdp, chatId, callSessionId: call.sessionId });
    setStatus('Звонок…');
    buttons();
  }

  async function answerCall() {
    if (!call || call.outgoing || call.pc) return;
    await audio.ctx.resume();
    call.pc = newPeerConnection();
    buttons();
    setStatus('Соединение…');
    await call.pc.setRemoteDescription({ type: 'offer', sdp: call.offer });
    await remoteDescriptionSet();
    const answer = await call.pc.createAnswer();
    await call.pc.setLocalDescription(answer);
    socket.emit('call_answer', { ...ids(), answer: { type: 'answer', sdp: answer.sdp } });
    report('sent_answer', { sdp: answer.sdp });
    startHeartbeat();
  }

  // Ends the call here; `event` (when set) tells the other side, as the client does.
  function finish(event, text) {
    if (!call) return;
    const ending = call;
    call = null;
    if (event) {
      const duration = mmss(ending.connectedAt ? Date.now() - ending.connectedAt : 0);
      socket.emit(event, { to: ending.peer, chatId: ending.chatId, duration, callSessionId: ending.sessionId });
      const endpoint = event === 'call_hangup' ? '/api/calls/end' : '/api/calls/reject';
      fetch(endpoint, {
        method: 'POST',
        headers: { 'Content-Type': 'application/json', Authorization: `Bearer ${token}` },
        body: JSON.stringify({ callId: ending.peer, chatId: ending.chatId, callSessionId: ending.sessionId,
                               source: 'screen' }),
      }).catch(() => {});
    }
    clearInterval(ending.heartbeat);
    if (ending.pc) ending.pc.close();
    $('remote').srcObject = null;
    $('levels').textContent = '';
    report('ended', { event: event || '', text });
    setStatus(text);
    buttons();
  }
  function hangUp() {
    if (!call) return;
    const event = call.answered ? 'call_hangup' : call.outgoing ? 'call_cancel' : 'call_reject';
    finish(event, 'Звонок завершён');
  }

  function listen() {
    socket.on('call_offer', (data) => {
      const sdp = data.offer && data.offer.sdp;
      if (!sdp || !data.from) return;
      report('got_offer', { from: data.from, sdp, callSessionId: data.callSessionId || '' });
      if (call) {
        if (!sameCall(data)) {
          socket.emit('call_reject', { to: data.from, chatId: data.chatId, callSessionId: data.callSessionId || '',
                                       reason: 'busy' });
        }
        return;
      }
      call = { peer: data.from, chatId: data.chatId || '', sessionId: data.callSessionId || '', outgoing: false,
               pc: null, offer: sdp, remoteSet: false,
               pending: early.filter((e) => e.from === data.from).map((e) => e.candidate) };
      early.length = 0;
      setStatus(`Входящий звонок: ${unescapeHtml(data.fromName) || data.from}`);
      buttons();
      if (options.autoAnswer) answerCall();
    });
    socket.on('call_answer', async (data) => {
      const sdp = data.answer && data.answer.sdp;
      if (!sameCall(data) || !call.outgoing || call.remoteSet || !sdp) return;
      report('got_answer', { sdp });
      if (data.callSessionId) call.sessionId = data.callSessionId;
      setStatus('Соединение…');
      await call.pc.setRemoteDescription({ type: 'answer', sdp });
      socket.emit('call_established', { partnerId: call.peer, chatId: call.chatId, callSessionId: call.sessionId });
      startHeartbeat();
      await remoteDescriptionSet();
    });
    socket.on('ice_candidate', (data) => {
      const value = data.candidate;
      if (!value || !value.candidate) return;
      report('got_candidate', { candidate: value });
      if (!call) {
        if (early.length < 64) early.push({ from: data.from, candidate: value });
      } else if (sameCall(data)) {
        if (call.remoteSet) {
          addCandidate(value);
        } else {
          call.pending.push(value);
        }
      }
    });
    const endings = {
      call_ended_by_partner: 'Собеседник завершил звонок',
      call_rejected_by_partner: 'Собеседник отклонил звонок',
      call_canceled_incoming: 'Звонок отменён',
    };
    for (const [event, text] of Object.entries(endings)) {
      socket.on(event, (data) => {
        report('got_ending', { event });
        if (call && data.from === call.peer) finish('', text);
      });
    }
    socket.on('peer_hang_up', () => {
      report('told_hang_up');
      hangUp();
    });
    socket.on('call_error', (data) => {
      report('got_error', { message: data && data.message });
      if (call && !(data && data.recoverable)) finish('', (data && data.message) || 'Ошибка звонка');
    });
  }

  async function main() {
    $('callee').value = options.call;
    $('call').onclick = () => startCall($('callee').value.trim());
    $('answer').onclick = () => answerCall();
    $('hangup').onclick = () => hangUp();
    report('loaded', { options });
    report('signing_in');
    const login = await fetch('/api/auth/login', {
      method: 'POST', headers: { 'Content-Type': 'application/json' },
      body: JSON.stringify({ email: options.user, password: options.password }),
    });
    const body = await login.json().catch(() => ({}));
    if (!login.ok || !body.accessToken) {
      setStatus(`Не удалось войти: ${body.error || login.status}`);
      report('error', { message: `sign-in: ${login.status}` });
      return;
    }
    token = body.accessToken;
    me = body.user;
    report('signed_in', { userId: me._id });
    try {
      const r = await fetch('/api/turn-credentials', { headers: { Authorization: `Bearer ${token}` } });
      const servers = await r.json();
      iceServers = Array.isArray(servers) ? servers : servers.iceServers || [];
    } catch (error) {
      iceServers = [];
    }
    report('ice_servers', { count: iceServers.length });
    audio = await startAudio();
    report('audio_started', { audio: audio.ctx.state });
    socket = io({ path: '/socket.io/', transports: ['websocket'], auth: { token } });
    report('socket_opening');
    listen();
    let first = true;
    socket.on('connect', () => {
      setStatus(call ? $('status').textContent : `Готов: ${me.name || me.username} (${me._id})`);
      report('ready', { userId: me._id, audio: audio.ctx.state });
      buttons();
      if (first && options.call) startCall(options.call);
      first = false;
    });
    socket.on('disconnect', () => buttons());
    socket.on('connect_error', (error) => {
      setStatus(`Нет связи с сервером: ${error.message}`);
      report('error', { message: `socket: ${error.message}` });
    });
  }

  main().catch((error) => {
    setStatus(`Ошибка: ${error}`);
    report('error', { message: String(error && error.stack ? error.stack : error) });
  });
})();
