/*
 * Opus packets go from a plain function call into the payloader on the caller's own thread. link()
 * makes the pad and has to succeed before output(), whose function copies each packet into a timed
 * buffer and pushes it, while on_query answers what the elements downstream ask. release() undoes
 * link(), a failed one too, and does nothing when there is no pad.
 */
#include "call/voice_source_pad.h"

namespace zz::call {

std::optional<std::string> VoiceSourcePad::link(GstElement* pipeline) {
  GstElement* pay = gst_bin_get_by_name(GST_BIN(pipeline), "pay");
  GstPad* pay_sink = pay ? gst_element_get_static_pad(pay, "sink") : nullptr;
  if (pay) gst_object_unref(pay);
  // A new pad's reference is floating; sinking it makes this object an owner, and release() gives
  // that reference back.
  pad_ = GST_PAD(gst_object_ref_sink(gst_pad_new("voice", GST_PAD_SRC)));
  gst_pad_set_query_function(pad_, &VoiceSourcePad::on_query);
  gst_pad_set_active(pad_, TRUE);
  const bool linked = pay_sink && gst_pad_link(pad_, pay_sink) == GST_PAD_LINK_OK;
  if (pay_sink) gst_object_unref(pay_sink);
  if (!linked) return std::string("не удалось собрать звонок: звук не подключён");
  // GStreamer wants these three in this order ahead of the first buffer: stream start, caps,
  // segment.
  gst_pad_push_event(pad_, gst_event_new_stream_start("voice"));
  GstCaps* caps = voice_caps();
  gst_pad_push_event(pad_, gst_event_new_caps(caps));
  gst_caps_unref(caps);
  GstSegment segment;
  gst_segment_init(&segment, GST_FORMAT_TIME);
  gst_pad_push_event(pad_, gst_event_new_segment(&segment));
  return std::nullopt;
}

std::function<void(std::span<const std::uint8_t>)> VoiceSourcePad::output(GstElement* pipeline) {
  // Holds the bare pad and the address of stamps_, without a reference of its own, so it must not
  // run once release() has begun.
  return [pad = pad_, pipeline, stamps = &stamps_](std::span<const std::uint8_t> packet) {
    GstBuffer* buffer = gst_buffer_new_memdup(packet.data(), packet.size());
    GST_BUFFER_DURATION(buffer) = FrameStamps::kFrameNs;
    const GstClockTime now = gst_element_get_current_running_time(pipeline);
    GST_BUFFER_PTS(buffer) = GST_CLOCK_TIME_IS_VALID(now) ? stamps->stamp(now) : GST_CLOCK_TIME_NONE;
    // Refused only while the pipeline is being stopped: the frame is dropped.
    (void)gst_pad_push(pad, buffer);
  };
}

void VoiceSourcePad::release() {
  if (!pad_) return;
  gst_pad_set_active(pad_, FALSE);
  if (GstPad* peer = gst_pad_get_peer(pad_)) {
    gst_pad_unlink(pad_, peer);
    gst_object_unref(peer);
  }
  gst_object_unref(pad_);
  pad_ = nullptr;
}

GstCaps* VoiceSourcePad::voice_caps() {
  return gst_caps_from_string("audio/x-opus,rate=48000,channels=1,channel-mapping-family=0");
}

gboolean VoiceSourcePad::on_query(GstPad* pad, GstObject* parent, GstQuery* query) {
  switch (GST_QUERY_TYPE(query)) {
    case GST_QUERY_LATENCY:
      gst_query_set_latency(query, TRUE, 0, GST_CLOCK_TIME_NONE);
      return TRUE;
    case GST_QUERY_CAPS: {
      GstCaps* filter = nullptr;
      gst_query_parse_caps(query, &filter);
      GstCaps* caps = voice_caps();
      // The filter stays the query's and is not freed here; the intersection is a new object that
      // replaces our caps and keeps the filter's order of preference.
      if (filter) {
        GstCaps* both = gst_caps_intersect_full(filter, caps, GST_CAPS_INTERSECT_FIRST);
        gst_caps_unref(caps);
        caps = both;
      }
      gst_query_set_caps_result(query, caps);
      gst_caps_unref(caps);
      return TRUE;
    }
    default:
      return gst_pad_query_default(pad, parent, query);
  }
}

}  // namespace zz::call
