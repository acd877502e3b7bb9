/*
 * Puts a probe on the jitter buffer's sink pad that sees buffers singly or in lists. Each one is
 * mapped for reading, its RTP framing is measured, and the payload goes to the handler as a view
 * that ends with the unmapping. The buffer is then dropped, whether or not a payload was found.
 */
#include "call/voice_packet_tap.h"

namespace zz::call {

namespace {

struct Tap {
  int payload_type;
  VoicePayloadHandler handler;
  void* data;
};

void hand_over(const Tap& tap, GstBuffer* buffer) {
  GstMapInfo map;
  if (!gst_buffer_map(buffer, &map, GST_MAP_READ)) return;
  if (std::optional<std::span<const std::uint8_t>> payload = voice_payload(map, tap.payload_type))
    tap.handler(tap.data, *payload);
  gst_buffer_unmap(buffer, &map);
}

GstPadProbeReturn on_data(GstPad*, GstPadProbeInfo* info, gpointer data) {
  const Tap& tap = *static_cast<const Tap*>(data);
  if (GST_PAD_PROBE_INFO_TYPE(info) & GST_PAD_PROBE_TYPE_BUFFER) {
    hand_over(tap, GST_PAD_PROBE_INFO_BUFFER(info));
  } else if (GST_PAD_PROBE_INFO_TYPE(info) & GST_PAD_PROBE_TYPE_BUFFER_LIST) {
    GstBufferList* list = GST_PAD_PROBE_INFO_BUFFER_LIST(info);
    for (guint i = 0; i < gst_buffer_list_length(list); ++i) hand_over(tap, gst_buffer_list_get(list, i));
  }
  return GST_PAD_PROBE_DROP;
}

}  // namespace

void tap_voice_packets(GstElement* jitterbuffer, int payload_type, VoicePayloadHandler handler, void* data) {
  GstPad* sink = gst_element_get_static_pad(jitterbuffer, "sink");
  if (!sink) return;
  // The probe owns the Tap: the last argument frees it when the probe goes, at the latest with the
  // pad.
  gst_pad_add_probe(sink, GstPadProbeType(GST_PAD_PROBE_TYPE_BUFFER | GST_PAD_PROBE_TYPE_BUFFER_LIST), &on_data,
                    new Tap{payload_type, handler, data}, [](gpointer tap) { delete static_cast<Tap*>(tap); });
  gst_object_unref(sink);
}

std::optional<std::span<const std::uint8_t>> voice_payload(const GstMapInfo& map, int payload_type) {
  // The fixed header (RFC 3550), its contributing sources, an extension when flagged, and
  // padding at the end when flagged.
  const std::span<const std::uint8_t> packet(map.data, map.size);
  if (packet.size() < 12 || (packet[0] >> 6) != 2) return std::nullopt;
  if ((packet[1] & 0x7f) != payload_type) return std::nullopt;
  std::size_t header = 12 + 4 * std::size_t(packet[0] & 0x0f);
  if (packet[0] & 0x10) {
    if (packet.size() < header + 4) return std::nullopt;
    // The length counts 32-bit words after the extension's own four bytes: one contributing source
    // gives 16, and a length of 2 then makes 16 + 4 + 8 = 28.
    header += 4 + 4 * ((std::size_t(packet[header + 2]) << 8) | packet[header + 3]);
  }
  std::size_t end = packet.size();
  if (packet[0] & 0x20) {
    const std::size_t padding = packet.back();
    if (padding == 0 || padding > end) return std::nullopt;
    end -= padding;
  }
  // A header of 28 in 30 bytes with 4 of padding (end 26) gives nothing; header equal to end gives
  // an empty payload, which still reaches the handler.
  if (header > end) return std::nullopt;
  return packet.subspan(header, end - header);
}

}  // namespace zz::call
