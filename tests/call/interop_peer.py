#!/usr/bin/python3
"""A call peer of another make for the interop tests.

It signs in to the service double's Socket.IO as a second user and carries one voice call on
aiortc's WebRTC stack: it calls ("--mode offer") or answers the first offer ("--mode answer"),
plays a tone into the call, and records what it hears. Its candidates travel apart from its
description, each with an empty "sdpMid" and no m-line index, as some clients send them; ours
come the same way and are placed by their m-line index, else in the first section.

Progress goes to stdout, one JSON object a line ({"step": ...}); the recording (the first
channel, 48 kHz, float32 little-endian) to --record once --seconds of sound were heard.

With --pipe it signals through its standard streams instead of the service: each event it
sends is a line {"step": "signal", "event": ..., "payload": ...} on stdout, and each line
{"event": ..., "payload": ...} on stdin is an event it receives. With --strict-candidates it
handles candidates as aiortc does by itself: its own carry their section's mid and index, and
the other side's are placed by their "sdpMid" alone (one naming no section is dropped).
"""

import argparse
import array
import asyncio
import fractions
import json
import math
import ssl
import sys
import time

import aiohttp
import av
import socketio
from aiortc import RTCConfiguration, RTCPeerConnection, RTCSessionDescription
from aiortc.mediastreams import MediaStreamTrack
from aiortc.sdp import candidate_from_sdp, candidate_to_sdp

RATE = 48000
FRAME = 960  # 20 ms


def say(step, **fields):
    print(json.dumps({"step": step, **fields}), flush=True)


class Tone(MediaStreamTrack):
    """A sine at half of full scale (RMS 0.354), in real time."""

    kind = "audio"

    def __init__(self, hz):
        super().__init__()
        self.hz = hz
        self.sent = 0
        self.start = None

    async def recv(self):
        if self.start is None:
            self.start = time.monotonic()
        else:
            wait = self.start + self.sent / RATE - time.monotonic()
            if wait > 0:
                await asyncio.sleep(wait)
        pcm = array.array(
            "h",
            (int(16384 * math.sin(2 * math.pi * self.hz * (self.sent + i) / RATE)) for i in range(FRAME)),
        )
        frame = av.AudioFrame(format="s16", layout="mono", samples=FRAME)
        frame.planes[0].update(pcm.tobytes())
        frame.sample_rate = RATE
        frame.pts = self.sent
        frame.time_base = fractions.Fraction(1, RATE)
        self.sent += FRAME
        return frame


def split_candidates(sdp):
    """The description without its candidate lines, and those candidates by m-line index."""
    kept, candidates, section = [], [], -1
    for line in sdp.splitlines():
        if line.startswith("m="):
            section += 1
        if line.startswith("a=candidate:"):
            candidates.append((section, line[2:]))
        elif line != "a=end-of-candidates":
            kept.append(line)
    return "\r\n".join(kept) + "\r\n", candidates


def mids_of(sdp):
    return [line[6:] for line in sdp.splitlines() if line.startswith("a=mid:")]


class Peer:
    def __init__(self, args):
        self.args = args
        self.sio = None
        self.pc = RTCPeerConnection(RTCConfiguration(iceServers=[]))
        self.pc.addTrack(Tone(args.tone))
        if args.video:
            self.pc.addTransceiver("video", direction="sendrecv")
        self.pc.on("track", self.on_track)
        self.other = None  # the user id of the other side
        self.chat = args.chat
        self.session = args.session
        self.remote_sdp = None
        self.early = []  # their candidates that came before their description
        self.heard = array.array("f")
        self.done = asyncio.Event()

    def on_track(self, track):
        say("track", kind=track.kind)
        if track.kind == "audio":
            asyncio.ensure_future(self.record(track))

    async def record(self, track):
        first = None
        while first is None or time.monotonic() - first < self.args.seconds:
            try:
                frame = await track.recv()
            except Exception as error:  # the track ended
                say("track_ended", error=str(error))
                break
            if first is None:
                first = time.monotonic()
                say("hearing")
            channels = len(frame.layout.channels)
            pcm = array.array("h", bytes(frame.planes[0])[: frame.samples * channels * 2])
            self.heard.extend(x / 32768.0 for x in pcm[::channels])
        with open(self.args.record, "wb") as out:
            self.heard.tofile(out)
        say("recorded", samples=len(self.heard))
        self.done.set()

    async def emit(self, event, payload):
        if self.args.pipe:
            say("signal", event=event, payload=payload)
        else:
            await self.sio.emit(event, payload)

    async def send_description(self, kind):
        sdp, candidates = split_candidates(self.pc.localDescription.sdp)
        payload = {"to": self.other, "chatId": self.chat, "callSessionId": self.session, kind: {"type": kind, "sdp": sdp}}
        if kind == "offer":
            payload["isVideo"] = False
        await self.emit("call_" + kind, payload)
        say("sent_" + kind, sdp=sdp)
        mids = mids_of(sdp)
        for index, line in candidates:
            value = {"candidate": line, "sdpMid": ""}
            if self.args.strict_candidates:
                value = {"candidate": line, "sdpMid": mids[index], "sdpMLineIndex": index}
            await self.emit(
                "ice_candidate",
                {"to": self.other, "chatId": self.chat, "callSessionId": self.session, "candidate": value},
            )
        say("sent_candidates", count=len(candidates))

    async def add_candidate(self, value):
        line = value.get("candidate") or ""
        if not line:
            return
        parsed = candidate_from_sdp(line.split(":", 1)[1])
        if self.args.strict_candidates:
            parsed.sdpMid = value.get("sdpMid")
            parsed.sdpMLineIndex = value.get("sdpMLineIndex")
            await self.pc.addIceCandidate(parsed)
            say("added_candidate", candidate=candidate_to_sdp(parsed), mid=parsed.sdpMid)
            return
        mids = mids_of(self.remote_sdp)
        mid = value.get("sdpMid") or ""
        index = value.get("sdpMLineIndex")
        if not mid:
            mid = mids[index] if isinstance(index, int) and 0 <= index < len(mids) else mids[0]
        parsed.sdpMid = mid
        await self.pc.addIceCandidate(parsed)
        say("added_candidate", candidate=candidate_to_sdp(parsed), mid=mid)

    async def take_remote(self, kind, sdp):
        self.remote_sdp = sdp
        await self.pc.setRemoteDescription(RTCSessionDescription(sdp=sdp, type=kind))
        for value in self.early:
            await self.add_candidate(value)
        self.early = []

    async def on_offer(self, data):
        if self.args.mode != "answer" or self.other:
            return
        self.other = data.get("from")
        self.chat = data.get("chatId", self.chat)
        self.session = data.get("callSessionId", "")
        say("got_offer", sdp=data["offer"]["sdp"])
        await self.take_remote("offer", data["offer"]["sdp"])
        await self.pc.setLocalDescription(await self.pc.createAnswer())
        await self.send_description("answer")

    async def on_answer(self, data):
        if self.args.mode != "offer" or self.remote_sdp:
            return
        say("got_answer", sdp=data["answer"]["sdp"])
        await self.take_remote("answer", data["answer"]["sdp"])

    async def on_candidate(self, data):
        value = data.get("candidate") or {}
        say("got_candidate", candidate=value)
        if self.remote_sdp is None:
            self.early.append(value)
        else:
            await self.add_candidate(value)

    async def read_pipe(self):
        loop = asyncio.get_running_loop()
        handlers = {"call_offer": self.on_offer, "call_answer": self.on_answer, "ice_candidate": self.on_candidate}
        while True:
            line = await loop.run_in_executor(None, sys.stdin.readline)
            if not line:
                return
            message = json.loads(line)
            handler = handlers.get(message.get("event"))
            if handler:
                await handler(message.get("payload") or {})

    async def run_piped(self):
        say("connected")
        reader = asyncio.ensure_future(self.read_pipe())
        if self.args.mode == "offer":
            self.other = self.args.to
            await self.pc.setLocalDescription(await self.pc.createOffer())
            await self.send_description("offer")
        try:
            await asyncio.wait_for(self.done.wait(), self.args.timeout)
        except asyncio.TimeoutError:
            say("timeout")
        reader.cancel()
        await self.pc.close()

    async def run(self):
        if self.args.pipe:
            await self.run_piped()
            return
        context = ssl.create_default_context(cafile=self.args.ca)
        async with aiohttp.ClientSession(connector=aiohttp.TCPConnector(ssl=context)) as http:
            self.sio = socketio.AsyncClient(http_session=http, reconnection=False, handle_sigint=False)
            self.sio.on("call_offer", self.on_offer)
            self.sio.on("call_answer", self.on_answer)
            self.sio.on("ice_candidate", self.on_candidate)
            await self.sio.connect(self.args.url, auth={"token": self.args.token}, transports=["websocket"])
            say("connected")
            if self.args.mode == "offer":
                self.other = self.args.to
                await self.pc.setLocalDescription(await self.pc.createOffer())
                await self.send_description("offer")
            try:
                await asyncio.wait_for(self.done.wait(), self.args.timeout)
            except asyncio.TimeoutError:
                say("timeout")
            await self.pc.close()
            await self.sio.disconnect()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--url", default="")
    parser.add_argument("--ca", default="")
    parser.add_argument("--token", default="")
    parser.add_argument("--pipe", action="store_true")
    parser.add_argument("--strict-candidates", action="store_true")
    parser.add_argument("--mode", choices=["offer", "answer"], required=True)
    parser.add_argument("--to", default="")
    parser.add_argument("--chat", default="interop-chat")
    parser.add_argument("--session", default="interop-session")
    parser.add_argument("--tone", type=float, default=660.0)
    parser.add_argument("--video", action="store_true")
    parser.add_argument("--record", required=True)
    parser.add_argument("--seconds", type=float, default=2.0)
    parser.add_argument("--timeout", type=float, default=40.0)
    args = parser.parse_args()
    asyncio.run(Peer(args).run())
    say("ended")


if __name__ == "__main__":
    sys.exit(main())
