#pragma once

// A call's media session on webrtcbin: one pipeline per call (our Opus frames pushed through a
// pad of our own, payloaded and sent through webrtcbin with max-bundle; the peer's packets
// taken in front of rtpbin's jitter buffer and decoded by us), negotiated through the call's
// signals, run on the thread "call", which also keeps the 20 ms send grid while the microphone
// is quiet. The devices come from the audio device layer the sessions are given; they open
// beside the set-up, which does not wait for them.

#include <functional>
#include <memory>
#include <string>

#include "audio/audio_device.h"
#include "call/call_host.h"

namespace zz::call {

struct WebrtcOptions {
  audio::DeviceLayer* devices = nullptr;
  // The host of the STUN server used when the service names none.
  std::string default_stun_host = "stun.l.google.com";
  // Only relayed candidates (a privacy choice, and the tests' TURN check).
  bool relay_only = false;
  // One line of the call trace (no secrets: servers are named by scheme only).
  std::function<void(const std::string&)> trace;
};

class DeviceOpenings;

class WebrtcCallSessions final : public CallSessions {
 public:
  explicit WebrtcCallSessions(WebrtcOptions options);
  // Waits for the sessions' device openings still running: the layer may go after it.
  ~WebrtcCallSessions() override;
  Started start(CallSetup setup, std::optional<std::string> remote_offer, std::vector<Json> candidates,
                std::function<void(CallEvent)> sink) override;
  // The DTLS certificate, made once per process on a background thread when the first call
  // begins: not at start-up, where its key generation (and GStreamer's start) would compete
  // with the first frame, and not on the offer, which would then wait 100-400 ms for it.
  void prepare() override;

 private:
  WebrtcOptions options_;
  std::shared_ptr<DeviceOpenings> openings_;
};

}  // namespace zz::call
