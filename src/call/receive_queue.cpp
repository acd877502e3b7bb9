#include "call/receive_queue.h"

#include <cstring>

namespace zz::call {

namespace {

// Whether the queue's way out is open and empty, so a packet may skip it: its source pad has
// no blocking probe, the stream's events have gone through it, and it holds no packet that
// must go first.
bool queue_may_be_passed(GstElement* queue, GstPad* out) {
  if (gst_pad_is_blocked(out)) return false;
  GstEvent* segment = gst_pad_get_sticky_event(out, GST_EVENT_SEGMENT, 0);
  if (!segment) return false;
  gst_event_unref(segment);
  guint held = 0;
  g_object_get(queue, "current-level-buffers", &held, nullptr);
  return held == 0;
}

GstPadProbeReturn on_received_packet(GstPad* pad, GstPadProbeInfo* info, gpointer data) {
  auto* out = static_cast<GstPad*>(data);
  GstElement* queue = gst_pad_get_parent_element(pad);
  if (!queue) return GST_PAD_PROBE_OK;
  const bool skip = queue_may_be_passed(queue, out);
  gst_object_unref(queue);
  if (!skip) return GST_PAD_PROBE_OK;
  GstPad* next = gst_pad_get_peer(out);
  if (!next) return GST_PAD_PROBE_OK;
  // The packet is handed on as the queue would hand it, its only reference with it: the
  // decryptor works on it in place. What the decryptor answers is not the source's business:
  // a refusal while the path is torn down drops the packet, as the queue would.
  if (GST_PAD_PROBE_INFO_TYPE(info) & GST_PAD_PROBE_TYPE_BUFFER)
    (void)gst_pad_chain(next, GST_PAD_PROBE_INFO_BUFFER(info));
  else
    (void)gst_pad_chain_list(next, GST_PAD_PROBE_INFO_BUFFER_LIST(info));
  info->data = nullptr;
  gst_object_unref(next);
  return GST_PAD_PROBE_HANDLED;
}

}  // namespace

bool is_transport_receive_queue(GstElement* element) {
  GstElementFactory* factory = gst_element_get_factory(element);
  if (!factory || std::strcmp(GST_OBJECT_NAME(factory), "queue") != 0) return false;
  GstObject* parent = gst_object_get_parent(GST_OBJECT(element));
  const bool inside = parent && std::strcmp(G_OBJECT_TYPE_NAME(parent), "TransportReceiveBin") == 0;
  if (parent) gst_object_unref(parent);
  return inside;
}

void pass_packets_past(GstElement* queue) {
  GstPad* in = gst_element_get_static_pad(queue, "sink");
  GstPad* out = gst_element_get_static_pad(queue, "src");
  if (in && out) {
    gst_pad_add_probe(in, GstPadProbeType(GST_PAD_PROBE_TYPE_BUFFER | GST_PAD_PROBE_TYPE_BUFFER_LIST),
                      &on_received_packet, out, [](gpointer pad) { gst_object_unref(static_cast<GstPad*>(pad)); });
    out = nullptr;  // the probe holds it
  }
  if (in) gst_object_unref(in);
  if (out) gst_object_unref(out);
}

}  // namespace zz::call
