// What our SDP helpers read from a peer's offer and make of our answer: the Opus payload type,
// the bundle a peer's offer is given to webrtcbin with, and the audio-only answer.

#include <gtest/gtest.h>

#include "call/sdp_media.h"
#include "sdp_lines.h"

namespace zz::call {
namespace {

using test::has_line;
using test::replaced;
using test::lines_with;
using test::sdp_parts;

// Runs three SDP helpers over literal descriptions and checks the text or number that comes back.
// The first two tests start from this shared offer, either as it stands or edited with replaced(),
// so each case differs from it only by the edit shown. The rewritten offers and the answer are
// then split by sdp_parts(), where index 0 is the session part and media sections follow from
// index 1 in their order. The checks compare single lines within a part, so a line found in the
// wrong section does not count.
const std::string kAudioVideoOffer = test::peer_offer_with_video();

TEST(SdpMedia, OpusPayloadTypeOfTheOffer) {
  struct Case {
    const char* name;
    std::string sdp;
    std::optional<int> want;
  };
  // Session lines shared by the rows that append their own media sections. The row with bare line
  // feeds spells them out again, because these end in CRLF.
  const std::string head = "v=0\r\no=- 1 1 IN IP4 0.0.0.0\r\ns=-\r\nt=0 0\r\n";
  // An empty {} as the last value means no payload type is expected. In the first row the m= line
  // lists 0 before 109 and 0 maps to PCMU, so the answer has to come from the rtpmap line and not
  // from the first number listed.
  const Case cases[] = {
      {"after another codec", head + "m=audio 9 UDP/TLS/RTP/SAVPF 0 109\r\na=rtpmap:0 PCMU/8000\r\na=rtpmap:109 opus/48000/2\r\n",
       109},
      {"capitals, no channel count", head + "m=audio 9 UDP/TLS/RTP/SAVPF 120\r\na=rtpmap:120 OPUS/48000\r\n", 120},
      {"bare line feeds", "v=0\no=- 1 1 IN IP4 0.0.0.0\ns=-\nt=0 0\nm=audio 9 UDP 111\na=rtpmap:111 opus/48000/2\n", 111},
      {"a browser's offer", kAudioVideoOffer, 96},
      {"Opus only in the video section",
       head + "m=video 9 UDP 111\r\na=rtpmap:111 OPUS/48000/2\r\nm=audio 9 UDP 0\r\na=rtpmap:0 PCMU/8000\r\n", {}},
      {"only the first audio section is answered",
       head + "m=audio 9 UDP 0\r\na=rtpmap:0 PCMU/8000\r\nm=audio 9 UDP 111\r\na=rtpmap:111 opus/48000/2\r\n", {}},
      {"Opus at another rate", head + "m=audio 9 UDP 111\r\na=rtpmap:111 opus/16000/2\r\n", {}},
      {"a name that only begins with opus", head + "m=audio 9 UDP 111\r\na=rtpmap:111 opusx/48000/2\r\n", {}},
      {"no payload number", head + "m=audio 9 UDP 111\r\na=rtpmap:x opus/48000/2\r\n", {}},
      {"no audio section", head + "m=video 9 UDP 96\r\na=rtpmap:96 VP8/90000\r\n", {}},
      {"not a description", "hello", {}},
      {"empty", "", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(opus_payload_type(c.sdp), c.want) << c.name;
}

TEST(SdpMedia, OfferGivenToWebrtcbinKeepsOtherSectionsOffTheVoice) {
  struct Case {
    const char* name;
    std::string offer;
    std::vector<std::string> want_groups;
  };
  // In the second row only the group's order changes: the voice section still comes first in the
  // text, so parts[1] stays the voice. Its mid becomes "a", and "BUNDLE 1 a" must shrink to
  // "BUNDLE a", which ties the kept entry to the mid and not to its place in the group.
  const Case cases[] = {
      {"voice and video", kAudioVideoOffer, {"a=group:BUNDLE 0"}},
      {"video first", replaced(replaced(kAudioVideoOffer, "a=mid:0", "a=mid:a"), "BUNDLE 0 1", "BUNDLE 1 a"),
       {"a=group:BUNDLE a"}},
      {"video not bundled", replaced(kAudioVideoOffer, "a=group:BUNDLE 0 1\r\n", ""), {}},
  };
  for (const Case& c : cases) {
    const std::optional<std::string> out = offer_for_audio_answer(c.offer);
    ASSERT_TRUE(out) << c.name;
    const auto parts = sdp_parts(*out);
    // The session part, the voice and the video; the checks below index up to parts[2], so a wrong
    // count must end the test here.
    ASSERT_EQ(parts.size(), 3u) << c.name;
    EXPECT_EQ(lines_with(parts[0], "a=group:"), c.want_groups) << c.name;
    // The video section takes the voice section's ICE credentials; nothing else changes.
    EXPECT_EQ(lines_with(parts[2], "a=ice-"),
              (std::vector<std::string>{"a=ice-ufrag:VzbS", "a=ice-pwd:VSgaUNPe0QdDFRDE0xpUZ6"}))
        << c.name;
    EXPECT_EQ(lines_with(parts[1], "a=ice-"),
              (std::vector<std::string>{"a=ice-ufrag:VzbS", "a=ice-pwd:VSgaUNPe0QdDFRDE0xpUZ6"}))
        << c.name;
    // Both ports stay as offered, 57553 here and 53123 for the video: the offer keeps the video
    // section open, and refusing it is left to the answer.
    EXPECT_TRUE(has_line(parts[1], "m=audio 57553 UDP/TLS/RTP/SAVPF 96 0 8")) << c.name;
    EXPECT_TRUE(has_line(parts[2], "m=video 53123 UDP/TLS/RTP/SAVPF 97")) << c.name;
    EXPECT_TRUE(has_line(parts[2], "a=sendrecv")) << c.name;
  }
  // Nothing to change: the text goes on as it came.
  const std::string voice_only = replaced(kAudioVideoOffer.substr(0, kAudioVideoOffer.find("m=video")), "BUNDLE 0 1", "BUNDLE 0");
  // The group line has to go as well as the differing credentials, since a group of "0 1" would be
  // cut to "0" as in the first row above.
  const std::string shared_credentials = replaced(replaced(replaced(kAudioVideoOffer, "a=group:BUNDLE 0 1\r\n", ""),
                                                           "a=ice-ufrag:M4Oi", "a=ice-ufrag:VzbS"),
                                                  "a=ice-pwd:pucF2G2WSwcrwcSwJ37NIK", "a=ice-pwd:VSgaUNPe0QdDFRDE0xpUZ6");
  // Compares the whole text, line ends included; an empty result would fail too, as it never
  // equals a string.
  for (const std::string& offer : {voice_only, shared_credentials}) EXPECT_EQ(offer_for_audio_answer(offer), offer);
  EXPECT_EQ(offer_for_audio_answer("not a description"), std::nullopt);
}

TEST(SdpMedia, AnswerRefusesEverySectionButTheVoice) {
  // webrtcbin's own answer to an offer with a video section: it would receive the video.
  const std::string answer =
      "v=0\r\no=- 1 0 IN IP4 0.0.0.0\r\ns=-\r\nt=0 0\r\n"
      "a=group:BUNDLE 0 1 2\r\n"
      "m=audio 9 UDP/TLS/RTP/SAVPF 96\r\nc=IN IP4 0.0.0.0\r\na=mid:0\r\na=rtpmap:96 OPUS/48000/2\r\na=sendrecv\r\n"
      "m=video 9 UDP/TLS/RTP/SAVPF 97\r\nc=IN IP4 0.0.0.0\r\na=mid:1\r\na=rtpmap:97 VP8/90000\r\na=recvonly\r\n"
      "m=audio 9 UDP/TLS/RTP/SAVPF 0\r\nc=IN IP4 0.0.0.0\r\na=mid:2\r\na=rtpmap:0 PCMU/8000\r\na=sendrecv\r\n";
  const std::optional<std::string> out = audio_only_answer(answer);
  ASSERT_TRUE(out);
  const auto parts = sdp_parts(*out);
  // The session part and all three sections: an answer matches the offer's sections by position,
  // so a refused one stays in place with port 0.
  ASSERT_EQ(parts.size(), 4u) << *out;
  EXPECT_EQ(lines_with(parts[0], "a=group:"), std::vector<std::string>{"a=group:BUNDLE 0"});
  struct Section {
    std::size_t part;
    const char* m_line;
    const char* direction;
  };
  // The second audio section is refused like the video, its port going from 9 to 0, because one
  // voice section is taken.
  for (const Section& s : {Section{1, "m=audio 9 UDP/TLS/RTP/SAVPF 96", "a=sendrecv"},
                           Section{2, "m=video 0 UDP/TLS/RTP/SAVPF 97", "a=inactive"},
                           Section{3, "m=audio 0 UDP/TLS/RTP/SAVPF 0", "a=inactive"}}) {
    EXPECT_EQ(parts[s.part].front(), s.m_line);
    // Gathers each direction line present, so an old "a=recvonly" left beside the new "a=inactive"
    // gives two entries and fails.
    std::vector<std::string> directions;
    for (const char* d : {"a=sendrecv", "a=sendonly", "a=recvonly", "a=inactive"})
      if (has_line(parts[s.part], d)) directions.push_back(d);
    EXPECT_EQ(directions, std::vector<std::string>{s.direction}) << s.m_line;
  }
  // A refused section keeps its "mid", so the peer can tell which one was refused.
  EXPECT_TRUE(has_line(parts[2], "a=mid:1"));
  EXPECT_EQ(audio_only_answer("not a description"), std::nullopt);
}

}  // namespace
}  // namespace zz::call
