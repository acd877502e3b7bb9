// The SDP our webrtcbin session puts on the wire: the caller's offer lists the four voice
// codecs in order; the callee answers a peer's offer with that offer's Opus payload type and
// voice only, refusing any other section; an offer without Opus fails the call.

#include <gtest/gtest.h>

#include <optional>
#include <set>

#include "sdp_lines.h"
#include "session_probe.h"

namespace zz::call {
namespace {

using namespace std::chrono_literals;
using test::has_line;
using test::lines_with;
using test::replaced;
using test::sdp_parts;
using test::SessionProbe;

bool has_signal(const std::vector<CallEvent>& events, const std::string& name) {
  for (const CallEvent& e : events)
    if (auto* s = std::get_if<CallEvent::Signal>(&e.body); s && s->name == name) return true;
  return false;
}

TEST(CallCodecs, OfferListsTheFourVoiceCodecsInOrder) {
  SessionProbe caller(440);
  ASSERT_TRUE(caller.start({"peer", "chat", "s1", nullptr, false}));
  ASSERT_TRUE(caller.wait([](auto& events) { return has_signal(events, "call_offer"); }, 10s));
  const std::string sdp = caller.signals("call_offer").front()["offer"]["sdp"].get<std::string>();
  const auto parts = sdp_parts(sdp);
  ASSERT_EQ(parts.size(), 2u) << sdp;  // the session part and one voice section
  const auto& audio = parts[1];
  EXPECT_EQ(audio.front(), "m=audio 9 UDP/TLS/RTP/SAVPF 111 9 0 8") << sdp;
  EXPECT_EQ(lines_with(audio, "a=rtpmap:"),
            (std::vector<std::string>{"a=rtpmap:111 OPUS/48000/2", "a=rtpmap:9 G722/8000", "a=rtpmap:0 PCMU/8000",
                                      "a=rtpmap:8 PCMA/8000"}))
      << sdp;
  EXPECT_EQ(lines_with(audio, "a=fmtp:"), std::vector<std::string>{"a=fmtp:111 minptime=10;useinbandfec=1"}) << sdp;
  EXPECT_TRUE(has_line(audio, "a=rtcp-fb:111 transport-cc")) << sdp;
  EXPECT_TRUE(has_line(audio, "a=sendrecv")) << sdp;
  // The stream is announced with the SSRC our payloader sends with: a bundling peer needs it.
  EXPECT_FALSE(lines_with(audio, "a=ssrc:").empty()) << sdp;
  EXPECT_TRUE(caller.failures().empty());
}

TEST(CallCodecs, CalleeAnswersWithTheOffersOpusAndVoiceOnly) {
  const std::string offer = test::peer_offer_with_video();
  const std::string voice_only = replaced(offer.substr(0, offer.find("m=video")), "BUNDLE 0 1", "BUNDLE 0");
  struct Case {
    const char* name;
    std::string offer;
    std::vector<std::string> m_lines;  // of the answer, in order
    std::string opus_rtpmap;           // in the voice section of the answer
  };
  const Case cases[] = {
      {"voice only, Opus at 96 after nothing", voice_only, {"m=audio 9 UDP/TLS/RTP/SAVPF 96"}, "a=rtpmap:96 OPUS/48000/2"},
      {"Opus at 109 after PCMU",
       replaced(replaced(voice_only, "SAVPF 96 0 8", "SAVPF 0 109 8"), "a=rtpmap:96 opus", "a=rtpmap:109 opus"),
       {"m=audio 9 UDP/TLS/RTP/SAVPF 109"},
       "a=rtpmap:109 OPUS/48000/2"},
      {"with a video section", offer,
       {"m=audio 9 UDP/TLS/RTP/SAVPF 96", "m=video 0 UDP/TLS/RTP/SAVPF 97"},
       "a=rtpmap:96 OPUS/48000/2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SessionProbe callee(660);
    ASSERT_TRUE(callee.start({"peer", "chat", "s1", nullptr, false}, c.offer));
    ASSERT_TRUE(callee.wait([](auto& events) { return has_signal(events, "call_answer") || SessionProbe::count<CallEvent::Failed>(events); }, 10s));
    ASSERT_EQ(callee.failures(), std::vector<std::string>{});
    const std::string sdp = callee.signals("call_answer").front()["answer"]["sdp"].get<std::string>();
    const auto parts = sdp_parts(sdp);
    std::vector<std::string> m_lines;
    for (std::size_t i = 1; i < parts.size(); ++i) m_lines.push_back(parts[i].front());
    EXPECT_EQ(m_lines, c.m_lines) << sdp;
    EXPECT_EQ(lines_with(parts[1], "a=rtpmap:"), std::vector<std::string>{c.opus_rtpmap}) << sdp;
    EXPECT_TRUE(has_line(parts[1], "a=sendrecv")) << sdp;
    EXPECT_EQ(lines_with(parts[0], "a=group:"), std::vector<std::string>{"a=group:BUNDLE 0"}) << sdp;
    // A refused section receives nothing.
    for (std::size_t i = 2; i < parts.size(); ++i) {
      EXPECT_TRUE(has_line(parts[i], "a=inactive")) << sdp;
      EXPECT_FALSE(has_line(parts[i], "a=recvonly")) << sdp;
    }
  }
}

constexpr const char* kTwccUri = "http://www.ietf.org/id/draft-holmer-rmcat-transport-wide-cc-extensions-01";

// What our voice section says about itself, read from the lines: the transport-wide
// congestion control header extension (with the id it has) wherever transport-cc feedback
// is listed, since the feedback needs the sequence numbers it carries; our stream and track
// ids; each ssrc line once, with at most one cname.
void expect_voice_section_says_what_it_carries(const std::vector<std::string>& voice, std::optional<int> twcc_id,
                                               const std::string& sdp) {
  const bool transport_cc = !lines_with(voice, "a=rtcp-fb:").empty() &&
                            [&] {
                              for (const std::string& l : lines_with(voice, "a=rtcp-fb:"))
                                if (l.ends_with(" transport-cc")) return true;
                              return false;
                            }();
  std::vector<std::string> twcc;
  for (const std::string& l : lines_with(voice, "a=extmap:"))
    if (l.ends_with(std::string(" ") + kTwccUri)) twcc.push_back(l);
  if (twcc_id) {
    EXPECT_TRUE(transport_cc) << sdp;
    EXPECT_EQ(twcc, std::vector<std::string>{"a=extmap:" + std::to_string(*twcc_id) + " " + kTwccUri}) << sdp;
  } else {
    EXPECT_FALSE(transport_cc) << "feedback without the extension it needs\n" << sdp;
    EXPECT_TRUE(twcc.empty()) << sdp;
  }
  EXPECT_EQ(lines_with(voice, "a=msid:"), std::vector<std::string>{"a=msid:duvuvura-zazi audio"}) << sdp;
  const std::vector<std::string> ssrc = lines_with(voice, "a=ssrc:");
  std::set<std::string> distinct(ssrc.begin(), ssrc.end());
  EXPECT_EQ(distinct.size(), ssrc.size()) << "a repeated ssrc line\n" << sdp;
  int cnames = 0;
  for (const std::string& l : ssrc) {
    cnames += l.find(" cname:") != std::string::npos;
    if (const auto at = l.find(" msid:"); at != std::string::npos) {
      EXPECT_EQ(l.substr(at), " msid:duvuvura-zazi audio") << sdp;
    }
  }
  EXPECT_LE(cnames, 1) << sdp;
}

// Our offer, and our answers to a peer's offer that lists the extension (under an id of its
// own) and to one that lists neither the extension nor the feedback.
TEST(CallCodecs, DescriptionsAnnounceTheTrackAndTheFeedbackExtension) {
  SessionProbe caller(440);
  ASSERT_TRUE(caller.start({"peer", "chat", "s1", nullptr, false}));
  ASSERT_TRUE(caller.wait([](auto& events) { return has_signal(events, "call_offer"); }, 10s));
  const std::string offer = caller.signals("call_offer").front()["offer"]["sdp"].get<std::string>();
  {
    SCOPED_TRACE("our offer");
    const auto parts = sdp_parts(offer);
    ASSERT_EQ(parts.size(), 2u) << offer;
    std::optional<int> id;
    for (const std::string& l : lines_with(parts[1], "a=extmap:"))
      if (l.ends_with(kTwccUri)) id = std::stoi(l.substr(9));
    ASSERT_TRUE(id.has_value()) << offer;
    expect_voice_section_says_what_it_carries(parts[1], id, offer);
    // The offer names the stream our payloader sends (a bundling peer tells streams apart by it).
    EXPECT_EQ(lines_with(parts[1], "a=ssrc:").size(), 2u) << offer;
  }

  const std::string voice_only = [] {
    const std::string o = test::peer_offer_with_video();
    return replaced(o.substr(0, o.find("m=video")), "BUNDLE 0 1", "BUNDLE 0");
  }();
  const std::string with_twcc = replaced(voice_only, "a=rtpmap:0 PCMU/8000\r\n",
                                         "a=rtpmap:0 PCMU/8000\r\na=rtcp-fb:96 transport-cc\r\na=extmap:5 " +
                                             std::string(kTwccUri) + "\r\n");
  struct Case {
    const char* name;
    std::string offer;
    std::optional<int> twcc_id;  // in our answer
  };
  const Case cases[] = {{"the peer offers the extension as 5", with_twcc, 5},
                        {"the peer offers neither", voice_only, std::nullopt},
                        {"the peer offers what our offer was", offer, std::nullopt}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SessionProbe callee(660);
    ASSERT_TRUE(callee.start({"peer", "chat", "s1", nullptr, false}, c.offer));
    ASSERT_TRUE(callee.wait([](auto& events) { return has_signal(events, "call_answer") || SessionProbe::count<CallEvent::Failed>(events); }, 10s));
    ASSERT_EQ(callee.failures(), std::vector<std::string>{});
    const std::string sdp = callee.signals("call_answer").front()["answer"]["sdp"].get<std::string>();
    std::optional<int> expected = c.twcc_id;
    if (&c == &cases[2]) {
      for (const std::string& l : lines_with(sdp_parts(offer)[1], "a=extmap:"))
        if (l.ends_with(kTwccUri)) expected = std::stoi(l.substr(9));
    }
    expect_voice_section_says_what_it_carries(sdp_parts(sdp)[1], expected, sdp);
  }
}

TEST(CallCodecs, OfferWithoutOpusFailsTheCall) {
  const std::string offer = test::peer_offer_with_video();
  const std::string no_opus = replaced(replaced(offer, "SAVPF 96 0 8", "SAVPF 0 8"), "a=rtpmap:96 opus/48000/2\r\n", "");
  for (const std::string& text : {no_opus, replaced(no_opus, "VP8/90000", "opus/48000/2")}) {
    SessionProbe callee(660);
    ASSERT_TRUE(callee.start({"peer", "chat", "s1", nullptr, false}, text));
    ASSERT_TRUE(callee.wait_for<CallEvent::Failed>(10s));
    EXPECT_EQ(callee.failures(), std::vector<std::string>{"собеседник не предложил Opus"});
    EXPECT_TRUE(callee.signals("call_answer").empty());
  }
}

// A sound card that takes longer than the 5 s a call waits for it to start: the call fails
// with the text the user is told after that wait, not when the card finally answers, and the
// devices it opens late are let go at once. The offer went out meanwhile.
TEST(CallDevices, ASoundCardThatDoesNotStartEndsTheCallAfterFiveSeconds) {
  SessionProbe caller(440);
  caller.audio.set_start_delay(12s);  // each of the microphone and the speaker
  const auto started = std::chrono::steady_clock::now();
  ASSERT_TRUE(caller.start({"peer", "chat", "s1", nullptr, false}));
  ASSERT_TRUE(caller.wait_for<CallEvent::Failed>(30s));
  const auto waited = std::chrono::steady_clock::now() - started;
  EXPECT_EQ(caller.failures(), std::vector<std::string>{"звук: звуковое устройство не ответило"});
  EXPECT_GE(waited, 4500ms);
  // Given up before the card answered.
  EXPECT_EQ(caller.audio.started_streams(), 0) << "the call waited for the card instead of giving up";
  // The offer went out at once: the set-up does not wait for the devices.
  EXPECT_EQ(caller.signals("call_offer").size(), 1u);
  // The late start: the streams it opens are closed again, with nobody to play to.
  const auto end = std::chrono::steady_clock::now() + 60s;
  while (std::chrono::steady_clock::now() < end && (caller.audio.started_streams() < 2 || caller.audio.open_streams() > 0))
    std::this_thread::sleep_for(20ms);
  EXPECT_EQ(caller.audio.started_streams(), 2);
  EXPECT_EQ(caller.audio.open_streams(), 0);
}

}  // namespace
}  // namespace zz::call
