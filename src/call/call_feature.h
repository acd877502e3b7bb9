#pragma once

// The UI thread's side of a one-to-one voice call: the one current call, started, accepted,
// muted and ended on the user's request; the call events of the service; the session on its
// own thread, started once the ICE servers are known; the one-second supervision of ringing,
// heartbeats and stalled connections; and the window's call properties.
//
// UI thread only. Workers and sessions get copies and hand results back through the threads.

#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "call/call_host.h"
#include "call/call_types.h"
#include "call/signalling.h"
#include "platform/owner_results.h"
#include "window/call_callbacks.h"
#include "window/call_view.h"

namespace zz::call {

inline constexpr std::size_t kMaxEarlyCandidates = 64;
inline constexpr std::size_t kMaxQueuedCandidates = 64;
inline constexpr auto kRingTimeout = std::chrono::seconds(45);
inline constexpr auto kHeartbeatInterval = std::chrono::seconds(25);
// A call that does not get its media up in this time is ended as a failed session.
inline constexpr auto kConnectTimeout = std::chrono::seconds(30);
// The far end's level falls back to rest when no report has come for longer than this.
inline constexpr auto kLevelSilence = std::chrono::seconds(1);
// The call screen's notice while a call goes on without a microphone.
inline constexpr const char* kNoMicrophoneNotice = "Микрофон не работает — собеседник вас не слышит";

struct ActiveCall {
  using Clock = std::chrono::steady_clock;
  CallIds ids;
  std::string peer_name;
  std::string peer_avatar_url;
  std::vector<Json> queued_candidates;
  std::string notice;
  std::optional<std::string> remote_offer;
  Clock::time_point ring_started;
  Clock::time_point last_heartbeat;
  Clock::time_point phase_since;  // when the phase last changed
  std::optional<Clock::time_point> connected_since;
  std::unique_ptr<CallCommandSender> commands;
  std::uint64_t serial = 0;  // the session's serial once started; 0 before
  bool outgoing = false;  // this side called
  bool answered = false;
  bool muted = false;
  bool microphone_missing = false;  // told once per call
  std::optional<Clock::time_point> level_heard;  // when the far end's last level report came
  CallPhase phase = CallPhase::outgoing;
};

struct EarlyCandidate {
  std::string sender;
  Json candidate;
};

// Whether "DUVUVURA_ZAZI_CALL_MUTED" is set (whatever its value).
bool muted_from_environment();

class CallFeature : public window::CallCallbacks {
 public:
  CallFeature(std::shared_ptr<CallApi> api, window::CallView& view, CallHost& host, CallSessions& sessions,
              CallThreads threads);
  ~CallFeature() override;
  CallFeature(const CallFeature&) = delete;
  CallFeature& operator=(const CallFeature&) = delete;

  // Root callbacks.
  void on_call_start(bool video) override;
  void on_call_accept() override;
  void on_call_hangup() override;
  void on_call_mute_toggled(bool muted) override;

  // Received call events.
  void on_call_offer(const Json& payload);
  void on_call_answer(const Json& payload);
  void on_remote_ice_candidate(const Json& payload);
  void on_call_error(const Json& payload);
  void on_call_accept_confirmed(const Json& payload);
  // The ending events of the other side or the service, with the notice to show.
  void on_call_closed_remotely(const Json& payload, const std::string& notice);

  // Ends the current call from this side with signalling ("screen", "timeout",
  // "media_error", "logout").
  void hang_up_call(const std::string& source);
  // Ends the current call without signalling and shows the text.
  void close_call_with_notice(const std::string& text);
  // Sign-out: a current call is hung up as "logout"; the early candidates are forgotten.
  void session_ended();

  void supervision_tick();
  void apply_call_event(CallEvent event);
  void refresh_call_view();

  bool call_active() const { return call_.has_value(); }
  const std::optional<ActiveCall>& call() const { return call_; }
  const std::deque<EarlyCandidate>& early_candidates() const { return early_candidates_; }
  bool is_current_call_event(const Json& payload) const;

 private:
  void start_call_session(CallSetup setup, std::optional<std::string> remote_offer, std::vector<Json> candidates);
  void apply_turn_credentials(CallSetup setup, std::optional<std::string> remote_offer, std::vector<Json> candidates);
  void set_phase(CallPhase phase);
  void queue_candidate(Json candidate);
  CallSetup setup_of(const ActiveCall& call) const;

  std::shared_ptr<CallApi> api_;
  window::CallView& view_;
  CallHost& host_;
  CallSessions& sessions_;
  CallThreads threads_;
  std::optional<ActiveCall> call_;
  std::deque<EarlyCandidate> early_candidates_;
  std::uint64_t next_serial_ = 0;
  platform::OwnerLife life_;
};

}  // namespace zz::call
