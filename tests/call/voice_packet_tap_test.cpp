// The peer's voice packets taken in front of the jitter buffer: the payload read out of each RTP
// packet of the voice's type (contributing sources, header extensions and padding skipped), and
// the tap on a pad, which hands those payloads over and lets no packet through.

#include <gtest/gtest.h>

#include <gst/gst.h>

#include <string>
#include <vector>

#include "audio/gst_device_layer.h"
#include "call/call_elements.h"
#include "call/voice_packet_tap.h"

namespace zz::call {
namespace {

using Bytes = std::vector<std::uint8_t>;

// An RTP packet (version 2) of this payload type around `payload`, with `csrcs` contributing
// sources, an extension of `extension_words` 32-bit words when given, and `padding` bytes.
Bytes rtp(int pt, const std::string& payload, int csrcs = 0, int extension_words = -1, int padding = 0) {
  // Twelve fixed bytes: flags, type, sequence number 7, timestamp 0x3c0 (960) and the source id.
  // `csrcs` goes into the low four bits of the first byte, so it must stay at 15 or below or it
  // would spill into the extension flag.
  Bytes out{std::uint8_t(0x80 | csrcs), std::uint8_t(pt), 0, 7, 0, 0, 3, 0xc0, 0x12, 0x34, 0x56, 0x78};
  if (extension_words >= 0) out[0] |= 0x10;
  if (padding > 0) out[0] |= 0x20;
  for (int i = 0; i < csrcs; ++i) out.insert(out.end(), {0xaa, 0xbb, 0xcc, std::uint8_t(i)});
  // -1 leaves the extension out, while 0 writes its four-byte header with no words after it, which
  // is a different packet.
  if (extension_words >= 0) {
    out.insert(out.end(), {0xbe, 0xde, 0, std::uint8_t(extension_words)});
    for (int i = 0; i < extension_words; ++i) out.insert(out.end(), {0x10, 0x01, 0x02, 0x00});
  }
  out.insert(out.end(), payload.begin(), payload.end());
  // The last padding byte holds the count and counts itself: padding 4 gives 0 0 0 4, and padding
  // 1 gives the count byte alone.
  for (int i = 1; i < padding; ++i) out.push_back(0);
  if (padding > 0) out.push_back(std::uint8_t(padding));
  return out;
}

// Runs voice_payload on plain bytes by filling in a GstMapInfo by hand, so no buffer is mapped or
// unmapped. `packet` must outlive the call. No payload stays nullopt, distinct from the empty
// string of a packet that is only a header.
std::optional<std::string> payload_of(const Bytes& packet, int pt) {
  GstMapInfo map{};
  map.data = const_cast<std::uint8_t*>(packet.data());
  map.size = packet.size();
  const auto payload = voice_payload(map, pt);
  if (!payload) return std::nullopt;
  return std::string(payload->begin(), payload->end());
}

TEST(VoicePacketTap, PayloadOfEachKindOfPacket) {
  struct Case {
    const char* name;
    Bytes packet;
    std::optional<std::string> payload;
  };
  Bytes version_one = rtp(111, "opus");
  version_one[0] = 0x40;
  // The extension's word count is in bytes 14 and 15, after the 12-byte header and the two-byte
  // mark. Nine words would need 36 bytes, but only 8 follow byte 15.
  Bytes long_extension = rtp(111, "opus", 0, 1);
  long_extension[15] = 9;  // nine words announced, one there
  // The packet has 12 + 2 + 3 = 17 bytes, fewer than the 40 its last byte claims.
  Bytes long_padding = rtp(111, "op", 0, -1, 3);
  long_padding.back() = 40;
  Bytes zero_padding = rtp(111, "opus", 0, -1, 1);
  zero_padding.back() = 0;
  // With one source, one extension word and padding 4, the payload starts at 12 + 4 + 4 + 4 = 24
  // and ends at 28 of 32 bytes.
  const std::vector<Case> cases = {
      {"plain", rtp(111, "opus"), "opus"},
      {"another payload type", rtp(0, "pcmu"), std::nullopt},
      {"the marker bit does not change the type", [] { Bytes p = rtp(111, "opus"); p[1] |= 0x80; return p; }(), "opus"},
      {"two contributing sources", rtp(111, "opus", 2), "opus"},
      {"header extension of two words", rtp(111, "opus", 0, 2), "opus"},
      {"empty header extension", rtp(111, "opus", 0, 0), "opus"},
      {"sources, extension and padding", rtp(111, "opus", 1, 1, 4), "opus"},
      {"header only", rtp(111, ""), ""},
      {"not version 2", version_one, std::nullopt},
      {"shorter than a header", Bytes{0x80, 111, 0, 1, 0, 0}, std::nullopt},
      {"extension longer than the packet", long_extension, std::nullopt},
      {"padding longer than the packet", long_padding, std::nullopt},
      {"padding count of zero", zero_padding, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(payload_of(c.packet, 111), c.payload) << c.name;
}

// Buffers pushed through a pad into a sink that counts what reaches it.
TEST(VoicePacketTap, HandsOverTheVoiceAndLetsNothingThrough) {
  audio::start_gstreamer();
  GstElement* sink = gst_element_factory_make("fakesink", nullptr);
  ASSERT_NE(sink, nullptr);
  // Takes over the floating reference, so the unref at the end releases one the test owns.
  gst_object_ref_sink(sink);
  // fakesink emits "handoff" only with signal-handoffs on; without it `reached` would stay 0 even
  // if packets got through.
  g_object_set(sink, "signal-handoffs", TRUE, "sync", FALSE, nullptr);
  int reached = 0;
  g_signal_connect(sink, "handoff", G_CALLBACK(+[](GstElement*, GstBuffer*, GstPad*, gpointer n) { ++*static_cast<int*>(n); }),
                   &reached);
  std::vector<std::string> heard;
  tap_voice_packets(
      sink, 111,
      [](void* data, std::span<const std::uint8_t> payload) {
        // Copies the bytes, so `heard` does not depend on the packet's memory after the callback
        // returns.
        static_cast<std::vector<std::string>*>(data)->emplace_back(payload.begin(), payload.end());
      },
      &heard);

  GstPad* src = GST_PAD(gst_object_ref_sink(gst_pad_new("src", GST_PAD_SRC)));
  GstPad* sink_pad = gst_element_get_static_pad(sink, "sink");
  ASSERT_EQ(gst_pad_link(src, sink_pad), GST_PAD_LINK_OK);
  gst_object_unref(sink_pad);
  ASSERT_NE(gst_element_set_state(sink, GST_STATE_PLAYING), GST_STATE_CHANGE_FAILURE);
  // An inactive pad refuses data, and stream-start, caps and segment must go ahead of the first
  // buffer, in that order.
  gst_pad_set_active(src, TRUE);
  gst_pad_push_event(src, gst_event_new_stream_start("voice"));
  GstCaps* caps = gst_caps_from_string("application/x-rtp");
  gst_pad_push_event(src, gst_event_new_caps(caps));
  gst_caps_unref(caps);
  GstSegment segment;
  gst_segment_init(&segment, GST_FORMAT_TIME);
  gst_pad_push_event(src, gst_event_new_segment(&segment));

  // The bytes are duplicated because the packet is a temporary; each push then takes ownership of
  // its buffer.
  auto buffer = [](const Bytes& packet) { return gst_buffer_new_memdup(packet.data(), packet.size()); };
  EXPECT_EQ(gst_pad_push(src, buffer(rtp(111, "first"))), GST_FLOW_OK);
  // Another payload type is not handed over, yet it must not reach the sink either, and the push
  // still reports OK.
  EXPECT_EQ(gst_pad_push(src, buffer(rtp(126, "a tone event"))), GST_FLOW_OK);
  // A list travels through the pad as one item, so this checks that both packets in it are handed
  // over, in order.
  GstBufferList* list = gst_buffer_list_new();
  gst_buffer_list_add(list, buffer(rtp(111, "second", 0, 1)));
  gst_buffer_list_add(list, buffer(rtp(111, "third")));
  EXPECT_EQ(gst_pad_push_list(src, list), GST_FLOW_OK);

  // Pushes run on this thread, so the results are complete here without waiting.
  EXPECT_EQ(heard, (std::vector<std::string>{"first", "second", "third"}));
  EXPECT_EQ(reached, 0);

  gst_pad_set_active(src, FALSE);
  // An element must be back in the NULL state before its last reference goes.
  gst_element_set_state(sink, GST_STATE_NULL);
  gst_object_unref(src);
  gst_object_unref(sink);
}

}  // namespace
}  // namespace zz::call
