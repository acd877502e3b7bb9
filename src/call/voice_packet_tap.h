#pragma once

// The peer's voice packets, taken where rtpbin hands a received stream to its jitter buffer.
// Our decoder plays packets as they come and the playback ring bounds the delay, so the jitter
// buffer has nothing to add: it would only pass each packet on through a thread of its own (and
// a timer thread), two wake-ups and a queue per packet, before the depayloader and an appsink
// gave it back to us. Each RTP packet of the voice's payload type is handed over on the thread
// that brings it (the transport's), its payload only; every packet then stops there. The RTP
// session in front of the tap has already counted it, so receiver reports and congestion
// feedback go on as before.

#include <gst/gst.h>

#include <cstdint>
#include <optional>
#include <span>

namespace zz::call {

// Called with one packet's payload, on the streaming thread that brought it.
using VoicePayloadHandler = void (*)(void* data, std::span<const std::uint8_t> payload);

// Taps the jitter buffer's sink pad (rtpbin's "new-jitterbuffer"): `handler` gets the payload of
// each buffer of `payload_type`; no buffer goes into the jitter buffer. `data` must outlive the
// streaming (the pipeline stopped).
void tap_voice_packets(GstElement* jitterbuffer, int payload_type, VoicePayloadHandler handler, void* data);

// The payload of an RTP packet of that payload type; nothing for another type or a buffer that
// is not RTP. Valid while `buffer` is mapped by `map`.
std::optional<std::span<const std::uint8_t>> voice_payload(const GstMapInfo& map, int payload_type);

}  // namespace zz::call
