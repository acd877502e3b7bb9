#pragma once

// The frames' way into a call's payloader: a pad of our own that the sending thread pushes on
// itself. A source element (appsrc) would queue each frame for a streaming thread of its
// own, a wake-up of one more thread per frame. It answers as a live source without latency
// of its own, and holds the stream's sticky events (start, caps, a time segment), which go
// downstream with its first frame.

#include <gst/gst.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>

#include "call/opus_audio.h"

namespace zz::call {

class VoiceSourcePad {
 public:
  VoiceSourcePad() = default;
  ~VoiceSourcePad() { release(); }
  VoiceSourcePad(const VoiceSourcePad&) = delete;
  VoiceSourcePad& operator=(const VoiceSourcePad&) = delete;

  // Links the pad to the sink of the pipeline's element "pay" and sends the sticky events;
  // the failure's text when it could not be linked.
  std::optional<std::string> link(GstElement* pipeline);
  bool made() const { return pad_ != nullptr; }
  // What the microphone's sender pushes its packets through: each one a buffer stamped on the
  // pipeline's running time. Used by one sending thread at a time; the pad must stay until
  // that output is taken back.
  std::function<void(std::span<const std::uint8_t>)> output(GstElement* pipeline);
  // Deactivated, unlinked and let go (after the pipeline stopped).
  void release();

 private:
  static GstCaps* voice_caps();
  static gboolean on_query(GstPad* pad, GstObject* parent, GstQuery* query);

  GstPad* pad_ = nullptr;
  FrameStamps stamps_;  // used by the sending thread only, through its output
};

}  // namespace zz::call
