#pragma once

// What our SDP says about codecs and media sections: the audio codecs our offer lists, the
// Opus payload type a peer's offer uses, and the audio-only shape of our answer. The calls
// carry voice only, so every other section of a peer's offer is refused.

#include <cstdint>
#include <optional>
#include <string>

namespace zz::call {

// The RTP header extension of transport-wide congestion control: the sequence numbers that
// "transport-cc" feedback reports on. Feedback listed without it cannot work.
inline constexpr const char* kTransportCcUri =
    "http://www.ietf.org/id/draft-holmer-rmcat-transport-wide-cc-extensions-01";
// The id our offer gives it.
inline constexpr int kOfferedTransportCcId = 3;
// The caps field that makes a payloader write the extension under `id`, and webrtcbin list it.
std::string transport_cc_caps_field(int id);

// Our voice stream's ids, as the descriptions announce them ("a=msid:").
inline constexpr const char* kStreamId = "duvuvura-zazi";
inline constexpr const char* kTrackId = "audio";

// The audio codecs our offer lists, in order of preference, as webrtcbin's transceiver
// caps: Opus 111 48000/2 "minptime=10;useinbandfec=1" with transport-cc feedback, then
// G722 (9), PCMU (0) and PCMA (8). We only ever send and decode Opus; the others are listed
// so that the offer reads as any voice client's does, and every peer we meet picks Opus.
// `ssrc` is the one our payloader sends with; Opus carries it and the transport-wide
// congestion control extension (kOfferedTransportCcId).
std::string offered_codec_caps(std::uint32_t ssrc);

// The id a description's first audio section gives the transport-wide congestion control
// extension, when it lists both the extension and "transport-cc" feedback; nothing else.
std::optional<int> transport_cc_id(const std::string& sdp);

// Our description (webrtcbin's offer or answer) as it goes out, its first audio section
// saying what our voice stream is: "a=msid:" with our stream and track ids (webrtcbin names
// its own), each "a=ssrc:" line once, and the transport-wide congestion control extension
// under `transport_cc` wherever "transport-cc" feedback is listed; without an id, the
// feedback lines go. Nothing when the text is not SDP.
std::optional<std::string> announced_voice(const std::string& sdp, std::optional<int> transport_cc);

// The payload type the offer gives Opus ("a=rtpmap:<pt> opus/48000[/2]", any case) in its
// first audio section; nothing without one, or when the text is not SDP.
std::optional<int> opus_payload_type(const std::string& sdp);

// Why an offer cannot be answered, as the user is told it; nothing when it can be: a text that
// is not SDP, or no Opus in its first audio section (the one we answer).
std::optional<std::string> unanswerable_offer(const std::string& sdp);

// A peer's offer as webrtcbin is given it. The sections other than the first audio one are
// refused in the answer, and meanwhile must not disturb the voice: they leave the BUNDLE
// group (some peers give each section of their first offer its own ICE credentials, which
// webrtcbin refuses inside one bundle), and take the voice section's ICE credentials
// (webrtcbin's one transport would otherwise check the peer's voice candidates with theirs).
// The text unchanged when there is nothing to change; nothing when it is not SDP.
std::optional<std::string> offer_for_audio_answer(const std::string& sdp);

// Our answer with every section but the first audio one refused: port 0, "a=inactive", and
// out of the BUNDLE group. Nothing when the text is not SDP.
std::optional<std::string> audio_only_answer(const std::string& sdp);

}  // namespace zz::call
