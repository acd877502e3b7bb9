// The transport's receive queue passed while the way behind it is open: a packet reaches the
// element behind the queue on the thread that pushed it (no hop to the queue's thread); while
// that way is blocked the packets wait in the queue and the pusher goes on; once it opens they
// come out in order, the waiting ones first.

#include <gtest/gtest.h>

#include <gst/gst.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "audio/gst_device_layer.h"
#include "call/receive_queue.h"

namespace zz::call {
namespace {

using namespace std::chrono_literals;

// What reaches the pad behind the queue: each buffer's first byte and the thread it came on.
struct Behind {
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<int> order;
  std::vector<std::thread::id> threads;

  bool wait_for(std::size_t n) {
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, 5s, [&] { return order.size() >= n; });
  }
  static GstFlowReturn chain(GstPad* pad, GstObject*, GstBuffer* buffer) {
    auto* self = static_cast<Behind*>(gst_pad_get_element_private(pad));
    guint8 first = 0;
    gst_buffer_extract(buffer, 0, &first, 1);
    gst_buffer_unref(buffer);
    {
      std::lock_guard lock(self->mutex);
      self->order.push_back(first);
      self->threads.push_back(std::this_thread::get_id());
    }
    self->changed.notify_all();
    return GST_FLOW_OK;
  }
};

// A pad that pushes into a queue, whose way out leads to a pad recording what comes.
struct QueueRig {
  Behind behind;
  GstElement* queue = nullptr;
  GstPad* in = nullptr;   // pushes into the queue
  GstPad* out = nullptr;  // behind it

  bool start() {
    audio::start_gstreamer();
    queue = GST_ELEMENT(gst_object_ref_sink(gst_element_factory_make("queue", nullptr)));
    in = GST_PAD(gst_object_ref_sink(gst_pad_new("in", GST_PAD_SRC)));
    out = GST_PAD(gst_object_ref_sink(gst_pad_new("out", GST_PAD_SINK)));
    gst_pad_set_element_private(out, &behind);
    gst_pad_set_chain_function(out, &Behind::chain);
    GstPad* queue_in = gst_element_get_static_pad(queue, "sink");
    GstPad* queue_out = gst_element_get_static_pad(queue, "src");
    const bool linked = gst_pad_link(in, queue_in) == GST_PAD_LINK_OK &&
                        gst_pad_link(queue_out, out) == GST_PAD_LINK_OK;
    gst_object_unref(queue_in);
    gst_object_unref(queue_out);
    if (!linked) return false;
    pass_packets_past(queue);
    gst_pad_set_active(out, TRUE);
    if (gst_element_set_state(queue, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) return false;
    gst_pad_set_active(in, TRUE);
    gst_pad_push_event(in, gst_event_new_stream_start("rtp"));
    GstSegment segment;
    gst_segment_init(&segment, GST_FORMAT_TIME);
    gst_pad_push_event(in, gst_event_new_segment(&segment));
    // The stream's events come out on the queue's thread before any packet may pass it.
    const auto end = std::chrono::steady_clock::now() + 5s;
    while (!has_segment()) {
      if (std::chrono::steady_clock::now() > end) return false;
      std::this_thread::sleep_for(1ms);
    }
    return true;
  }
  bool has_segment() {
    GstEvent* segment = gst_pad_get_sticky_event(out, GST_EVENT_SEGMENT, 0);
    if (segment) gst_event_unref(segment);
    return segment != nullptr;
  }
  GstFlowReturn push(int mark) {
    const guint8 byte = guint8(mark);
    return gst_pad_push(in, gst_buffer_new_memdup(&byte, 1));
  }
  ~QueueRig() {
    if (in) gst_pad_set_active(in, FALSE);
    if (queue) gst_element_set_state(queue, GST_STATE_NULL);
    if (out) gst_pad_set_active(out, FALSE);
    for (GstObject* o : {GST_OBJECT_CAST(in), GST_OBJECT_CAST(out), GST_OBJECT_CAST(queue)})
      if (o) gst_object_unref(o);
  }
};

TEST(ReceiveQueue, AnOpenWayTakesEachPacketOnThePushingThread) {
  QueueRig rig;
  ASSERT_TRUE(rig.start());
  for (int i = 1; i <= 20; ++i) ASSERT_EQ(rig.push(i), GST_FLOW_OK);
  ASSERT_TRUE(rig.behind.wait_for(20));
  std::lock_guard lock(rig.behind.mutex);
  std::vector<int> expected;
  for (int i = 1; i <= 20; ++i) expected.push_back(i);
  EXPECT_EQ(rig.behind.order, expected);
  for (std::size_t i = 0; i < rig.behind.threads.size(); ++i)
    EXPECT_EQ(rig.behind.threads[i], std::this_thread::get_id())
        << "packet " << i + 1 << " went through the queue's thread";
}

TEST(ReceiveQueue, ABlockedWayHoldsThePacketsInTheQueueAndKeepsTheirOrder) {
  QueueRig rig;
  ASSERT_TRUE(rig.start());
  ASSERT_EQ(rig.push(1), GST_FLOW_OK);
  ASSERT_TRUE(rig.behind.wait_for(1));
  // Blocked as webrtcbin blocks it while ICE is not connected: data waits, events are dropped.
  GstPad* queue_out = gst_element_get_static_pad(rig.queue, "src");
  const gulong block = gst_pad_add_probe(
      queue_out, GstPadProbeType(GST_PAD_PROBE_TYPE_BLOCK | GST_PAD_PROBE_TYPE_DATA_DOWNSTREAM),
      [](GstPad*, GstPadProbeInfo* info, gpointer) {
        return GST_IS_EVENT(info->data) || GST_IS_QUERY(info->data) ? GST_PAD_PROBE_DROP : GST_PAD_PROBE_OK;
      },
      nullptr, nullptr);
  // The pusher is not held while the way is blocked (it also answers the connectivity checks).
  for (int i = 2; i <= 6; ++i) ASSERT_EQ(rig.push(i), GST_FLOW_OK);
  std::this_thread::sleep_for(50ms);
  {
    std::lock_guard lock(rig.behind.mutex);
    EXPECT_EQ(rig.behind.order, std::vector<int>{1}) << "a packet passed a blocked way";
  }
  gst_pad_remove_probe(queue_out, block);
  gst_object_unref(queue_out);
  ASSERT_TRUE(rig.behind.wait_for(6));
  for (int i = 7; i <= 10; ++i) ASSERT_EQ(rig.push(i), GST_FLOW_OK);
  ASSERT_TRUE(rig.behind.wait_for(10));
  std::lock_guard lock(rig.behind.mutex);
  EXPECT_EQ(rig.behind.order, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
  // Once the queue had emptied, the way was passed again.
  EXPECT_EQ(rig.behind.threads.back(), std::this_thread::get_id());
}

}  // namespace
}  // namespace zz::call
