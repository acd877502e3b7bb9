/*
 * Runs the one current voice call as a state machine held in call_, moved on by user callbacks,
 * service events, session events and supervision_tick. The call is stored first;
 * start_call_session then fetches the ICE servers on a worker, and apply_turn_credentials starts
 * the media session back on the UI thread. Session events return through a sink that stamps a
 * serial, and apply_call_event drops those that no longer match. A call ends through hang_up_call,
 * which signals the ending, or close_call_with_notice, which does not; both empty call_ before
 * telling anyone.
 */
#include "call/call_feature.h"

#include <cstdlib>

#include "call/sdp_media.h"
#include "model/json_access.h"

namespace zz::call {

bool muted_from_environment() { return std::getenv("DUVUVURA_ZAZI_CALL_MUTED") != nullptr; }

CallFeature::CallFeature(std::shared_ptr<CallApi> api, window::CallView& view, CallHost& host, CallSessions& sessions,
                         CallThreads threads)
    : api_(std::move(api)), view_(view), host_(host), sessions_(sessions), threads_(std::move(threads)) {}

CallFeature::~CallFeature() = default;

// Takes a snapshot the session can own off the UI thread. ice_config stays null here for the
// worker in start_call_session to fill, and muted is read again in apply_turn_credentials, as it
// may change during the fetch.
CallSetup CallFeature::setup_of(const ActiveCall& call) const {
  CallSetup setup;
  setup.peer_id = call.ids.peer_id;
  setup.chat_id = call.ids.chat_id;
  setup.call_session_id = call.ids.call_session_id;
  setup.muted = call.muted;
  return setup;
}

// Restarts the phase clock only on a real change. supervision_tick measures kConnectTimeout from
// phase_since, so a repeated Reconnecting report must not win a stalled call another 30 seconds.
void CallFeature::set_phase(CallPhase phase) {
  if (!call_) return;
  if (call_->phase != phase) call_->phase_since = threads_.now();
  call_->phase = phase;
}

void CallFeature::on_call_start(bool video) {
  if (call_) {
    host_.show_toast("Уже идёт звонок");
    return;
  }
  const std::optional<CallableChat> chat = host_.open_chat();
  if (!chat) return;
  if (chat->kind != "private" || chat->partner_id.empty()) {
    host_.show_toast("Звонки доступны только в личном чате");
    return;
  }
  const auto now = threads_.now();
  ActiveCall call;
  call.ids = {chat->partner_id, chat->id, make_call_session_id(threads_.wall_now(), chat->id)};
  call.peer_name = chat->title;
  call.peer_avatar_url = chat->avatar_url;
  call.notice = video ? "Видео в Zazi пока нет — звонок голосовой" : "";
  call.ring_started = call.last_heartbeat = call.phase_since = now;
  call.muted = muted_from_environment();
  call.phase = CallPhase::outgoing;
  call.outgoing = true;
  // The call must be in place before the session is requested: apply_turn_credentials compares its
  // setup with call_ and gives up when there is none.
  call_ = std::move(call);
  sessions_.prepare();
  host_.play_ring(false);
  refresh_call_view();
  start_call_session(setup_of(*call_), std::nullopt, {});
}

void CallFeature::on_call_accept() {
  if (!call_ || call_->phase != CallPhase::incoming) return;
  // The explicit reset is needed because moving from an optional leaves it engaged with a
  // moved-from string. A second press is stopped by the phase check, since the first one moves the
  // call to connecting.
  std::optional<std::string> offer = std::move(call_->remote_offer);
  call_->remote_offer.reset();
  if (!offer) return;
  set_phase(CallPhase::connecting);
  host_.stop_ring();
  std::vector<Json> candidates = std::move(call_->queued_candidates);
  call_->queued_candidates.clear();
  refresh_call_view();
  start_call_session(setup_of(*call_), std::move(offer), std::move(candidates));
}

void CallFeature::on_call_hangup() { hang_up_call("screen"); }

void CallFeature::on_call_mute_toggled(bool muted) {
  // Before the session exists the switch is only stored, and apply_turn_credentials hands it over
  // at the start. Afterwards the session is told at once.
  if (call_) {
    call_->muted = muted;
    if (call_->commands) call_->commands->send({CallCommand::SetMuted{muted}});
  }
  refresh_call_view();
}

void CallFeature::hang_up_call(const std::string& source) {
  if (!call_) return;
  // With call_ emptied first, a second hang-up does nothing and refresh_call_view clears the
  // state. The command sender lives on in the local object until the function returns, when its
  // release also tells the session to end.
  ActiveCall call = std::move(*call_);
  call_.reset();
  host_.stop_ring();
  if (call.commands) call.commands->send({CallCommand::Hangup{}});
  // A call that never connected reports "00:00". Otherwise the length runs from the first
  // connection, reconnects included, as connected_since is set once.
  const std::string duration = call.connected_since ? elapsed_text(call.connected_since, threads_.now()) : "00:00";
  const Ending ending = ending_for(call.phase, call.answered);
  host_.emit_socket_event(std::string(ending.event), ending_payload(call.ids, duration));
  if (api_ && threads_.run_worker) {
    // The worker holds its own request and a share of the API, so it can finish after this feature
    // is gone. The result is dropped, as the call has already ended locally.
    threads_.run_worker(
        [api = api_, request = ending.request(ending_request_body(call.ids, source))] { (void)api->request(request); });
  }
  view_.set_call_level(0.0f);
  refresh_call_view();
}

// For calls ended by the other side or the service, and for incoming ones that rang out: no socket
// event or request goes out, and only the local session gets Hangup.
void CallFeature::close_call_with_notice(const std::string& text) {
  if (!call_) return;
  ActiveCall call = std::move(*call_);
  call_.reset();
  host_.stop_ring();
  if (call.commands) call.commands->send({CallCommand::Hangup{}});
  view_.set_call_level(0.0f);
  refresh_call_view();
  host_.show_toast(text);
}

void CallFeature::session_ended() {
  hang_up_call("logout");
  // Candidates kept for a coming offer were received under the account signing out and must not
  // reach a call of the next one.
  early_candidates_.clear();
}

void CallFeature::start_call_session(CallSetup setup, std::optional<std::string> remote_offer,
                                     std::vector<Json> candidates) {
  // The answer comes back on the UI thread, and only while this feature is still there.
  platform::run_then_apply(
      threads_.run_worker, threads_.post_to_ui, life_,
      [api = api_, setup = std::move(setup)]() mutable {
        if (api) {
          api::ApiResult<Json> answer = api->request(api::rest::turn_credentials());
          // A failed request leaves the servers null: the call goes on with the default STUN server.
          if (answer.ok()) setup.ice_config = std::move(answer.value());
        }
        return std::move(setup);
      },
      [this, offer = std::move(remote_offer), candidates = std::move(candidates)](CallSetup setup) mutable {
        apply_turn_credentials(std::move(setup), std::move(offer), std::move(candidates));
      });
}

void CallFeature::apply_turn_credentials(CallSetup setup, std::optional<std::string> remote_offer,
                                         std::vector<Json> candidates) {
  // The fetch can outlast its call. A reply for a call that has ended, or that another has
  // replaced, fails this comparison and starts nothing.
  if (!call_ || call_->ids.peer_id != setup.peer_id || call_->ids.call_session_id != setup.call_session_id) return;
  // Candidates accepted with the offer come first and those received during the fetch after them,
  // which keeps the order of arrival.
  for (Json& c : call_->queued_candidates) candidates.push_back(std::move(c));
  call_->queued_candidates.clear();
  // The switch as it is now: a mute pressed while the servers were fetched holds.
  setup.muted = call_->muted;
  // Counting up before use makes the first session 1, so the 0 of a call without a session matches
  // no event from here.
  const std::uint64_t serial = ++next_serial_;
  // The call thread may still report after this feature is gone: such events are dropped.
  auto sink = [post = life_.poster(threads_.post_to_ui), this, serial](CallEvent event) {
    event.serial = serial;
    post([this, event = std::move(event)]() mutable { apply_call_event(std::move(event)); });
  };
  CallSessions::Started started =
      sessions_.start(std::move(setup), std::move(remote_offer), std::move(candidates), std::move(sink));
  // Stored before a failed start is applied below; otherwise apply_call_event would drop that
  // failure as another session's and the call would stay open.
  call_->serial = serial;
  if (auto* sender = std::get_if<std::unique_ptr<CallCommandSender>>(&started)) {
    call_->commands = std::move(*sender);
  } else {
    apply_call_event({serial, CallEvent::Failed{"не удалось запустить звонок: " + std::get<std::string>(started)}});
  }
}

void CallFeature::apply_call_event(CallEvent event) {
  if (!call_ || event.serial != call_->serial) return;
  std::visit(
      [&](auto& body) {
        using T = std::decay_t<decltype(body)>;
        if constexpr (std::is_same_v<T, CallEvent::Connected>) {
          host_.stop_ring();
          set_phase(CallPhase::connected);
          if (!call_->connected_since) call_->connected_since = threads_.now();
          refresh_call_view();
        } else if constexpr (std::is_same_v<T, CallEvent::Reconnecting>) {
          set_phase(CallPhase::reconnecting);
          refresh_call_view();
        } else if constexpr (std::is_same_v<T, CallEvent::Failed>) {
          host_.show_toast("Звонок прерван: " + body.reason);
          // This empties call_, so nothing after it in this branch may use the call.
          hang_up_call("media_error");
        } else if constexpr (std::is_same_v<T, CallEvent::RemoteLevel>) {
          view_.set_call_level(body.level);
          call_->level_heard = threads_.now();
        } else if constexpr (std::is_same_v<T, CallEvent::NoMicrophone>) {
          // The call goes on, but the user must not believe the peer hears them.
          if (call_->microphone_missing) return;
          call_->microphone_missing = true;
          call_->notice = kNoMicrophoneNotice;
          refresh_call_view();
          host_.show_toast("Не удалось включить микрофон: " + body.reason);
        } else {
          host_.trace("signal out: " + body.name);
          host_.emit_socket_event(body.name, body.payload);
          if (body.name == "call_answer") {
            // An answer leaving this side means the call was accepted here: heartbeats start, and
            // call_established goes out after the answer it follows from.
            call_->answered = true;
            call_->last_heartbeat = threads_.now();
            host_.emit_socket_event("call_established", established_payload(call_->ids));
          }
        }
      },
      event.body);
}

void CallFeature::supervision_tick() {
  if (!call_) return;
  const CallPhase phase = call_->phase;
  const auto now = threads_.now();
  // The comparison is strict: at exactly 45 seconds the call still rings, and the next tick ends
  // it. The calling side signals its timeout; the called side only closes with a missed-call
  // notice.
  if ((phase == CallPhase::incoming || phase == CallPhase::outgoing) && now - call_->ring_started > kRingTimeout) {
    if (phase == CallPhase::outgoing) {
      hang_up_call("timeout");
      host_.show_toast("Собеседник не ответил");
    } else {
      close_call_with_notice("Пропущенный звонок");
    }
    return;
  }
  // After an accept the limit also covers the server fetch, since connecting begins before it.
  // Each reconnect is a change of phase and gets its own 30 seconds.
  if ((phase == CallPhase::connecting || phase == CallPhase::reconnecting) &&
      now - call_->phase_since > kConnectTimeout) {
    host_.show_toast("Звонок прерван: соединение не установилось");
    hang_up_call("media_error");
    return;
  }
  // Levels come only with sound: without a report for a while (a media outage) the ring
  // goes back to rest rather than showing the far end as still speaking.
  if (call_->level_heard && now - *call_->level_heard > kLevelSilence) {
    call_->level_heard.reset();
    view_.set_call_level(0.0f);
  }
  // Heartbeats depend on answered, not on the phase, so they continue during a reconnect.
  // last_heartbeat moves to now, so a late tick sends one heartbeat rather than several to catch
  // up.
  if (call_->answered && now - call_->last_heartbeat > kHeartbeatInterval) {
    call_->last_heartbeat = now;
    host_.emit_socket_event("call_heartbeat", heartbeat_payload(call_->ids));
  }
  if (phase == CallPhase::connected) refresh_call_view();
}

void CallFeature::refresh_call_view() {
  if (!call_) {
    view_.set_call_state("");
    return;
  }
  view_.set_call_status_text(status_text(call_->phase, elapsed_text(call_->connected_since, threads_.now())));
  view_.set_call_peer_name(model::shown_name(call_->peer_name));
  view_.set_call_peer_letter(model::avatar_letter(call_->peer_name));
  view_.set_call_muted(call_->muted);
  view_.set_call_notice(call_->notice);
  // The photo once its picture is in memory; the letter until then, or without one.
  const std::optional<std::string> photo = host_.photo_key(call_->peer_avatar_url);
  view_.set_call_peer_photo(photo.value_or(std::string()));
  view_.set_call_peer_has_photo(photo.has_value());
  // The state last: a new state makes the call screen, which takes the focus named by the
  // values above; set before them, a screen reader would hear it unnamed, then renamed.
  view_.set_call_state(std::string(phase_word(call_->phase)));
}

bool CallFeature::is_current_call_event(const Json& payload) const {
  // True implies that call_ is set, which on_call_answer and on_call_accept_confirmed rely on when
  // they dereference it straight afterwards.
  return call_ && call::is_current_call_event(event_identity(payload), call_->ids, host_.own_user_id());
}

void CallFeature::on_call_offer(const Json& payload) {
  const EventIdentity id = event_identity(payload);
  const std::string& sender = model::json_member(payload, "from") ? id.sender : std::string();
  const std::string sdp = sdp_of(payload, "offer");
  const bool renegotiation = model::json_flag(payload, "isRenegotiation");
  if (sender.empty() || sdp.empty() || !id.in_bound()) return;
  if (call_) {
    if (sender == call_->ids.peer_id && id.chat_id == call_->ids.chat_id) {
      // While the call still rings, a repeated offer from the same peer and chat replaces the
      // stored one, so accepting answers the newest. The session id is filled in only if there was
      // none.
      if (call_->phase == CallPhase::incoming) {
        call_->remote_offer = sdp;
        if (call_->ids.call_session_id.empty()) call_->ids.call_session_id = id.call_session_id;
        return;
      }
      if (renegotiation) {
        call_->notice = "Собеседник включил камеру — в Zazi видео пока не показывается";
        refresh_call_view();
        return;
      }
    }
    // Other offers during a call get a busy reject, and so does a fresh one from the same peer
    // once the call is no longer incoming.
    host_.emit_socket_event("call_reject", busy_payload(payload));
    return;
  }
  // A renegotiation changes a running call; without one it must not ring as a new call.
  if (renegotiation) return;
  const bool video = model::json_flag(payload, "isVideo");
  const Json* from_name = model::json_member(payload, "fromName");
  std::string name = from_name ? model::json_text(*from_name) : std::string();
  if (name.empty()) name = "Входящий звонок";
  name = model::html_unescape(name);
  const Json* avatar = model::json_member(payload, "fromAvatar");

  // An offer we cannot answer is declined at once, as a decline by the user would be: ringing
  // would only end in a failure after "Ответить". The user is told who called and why.
  if (const std::optional<std::string> problem = unanswerable_offer(sdp)) {
    std::erase_if(early_candidates_, [&](const EarlyCandidate& e) { return e.sender == sender; });
    const CallIds ids{sender, id.chat_id, id.call_session_id};
    host_.emit_socket_event("call_reject", ending_payload(ids, "00:00"));
    if (api_ && threads_.run_worker) {
      threads_.run_worker([api = api_, request = api::rest::reject_call(ending_request_body(ids, "media_error"))] {
        (void)api->request(request);
      });
    }
    // name already holds the fallback text here, so the raw field decides; otherwise a nameless
    // caller would give "Входящий звонок от Входящий звонок".
    const std::string who = from_name && !model::json_text(*from_name).empty() ? " от " + name : std::string();
    host_.show_toast("Входящий звонок" + who + " отклонён: " + *problem);
    return;
  }

  ActiveCall call;
  call.ids = {sender, id.chat_id, id.call_session_id};
  call.peer_name = name;
  call.peer_avatar_url = avatar ? model::json_text(*avatar) : std::string();
  // Candidates may overtake their offer: the caller's own move to the call, the rest are discarded
  // with the list. Both limits are 64, so a full list from one caller leaves queue_candidate no
  // room for more.
  for (EarlyCandidate& early : early_candidates_)
    if (early.sender == sender) call.queued_candidates.push_back(std::move(early.candidate));
  early_candidates_.clear();
  call.notice = video ? "Видеозвонок: в Zazi будет только звук" : "";
  call.remote_offer = sdp;
  const auto now = threads_.now();
  call.ring_started = call.last_heartbeat = call.phase_since = now;
  call.muted = muted_from_environment();
  call.phase = CallPhase::incoming;
  call_ = std::move(call);
  sessions_.prepare();
  host_.play_ring(true);
  refresh_call_view();
  host_.show_main_window();
  if (host_.notifications_on()) host_.show_tray_balloon("Входящий звонок", name);
}

void CallFeature::on_call_answer(const Json& payload) {
  if (!is_current_call_event(payload)) return;
  const std::string sdp = sdp_of(payload, "answer");
  // An answer may come before or after the service's confirmation; only the first one counts.
  const bool waiting = call_->phase == CallPhase::outgoing ||
                       (call_->phase == CallPhase::connecting && call_->outgoing && !call_->answered);
  if (!waiting || sdp.empty()) return;
  const EventIdentity id = event_identity(payload);
  if (!id.call_session_id.empty()) call_->ids.call_session_id = id.call_session_id;
  host_.stop_ring();
  set_phase(CallPhase::connecting);
  call_->answered = true;
  call_->last_heartbeat = threads_.now();
  if (call_->commands) call_->commands->send({CallCommand::RemoteAnswer{sdp}});
  host_.emit_socket_event("call_established", established_payload(call_->ids));
  refresh_call_view();
}

void CallFeature::queue_candidate(Json candidate) {
  if (call_->queued_candidates.size() >= kMaxQueuedCandidates) return;
  call_->queued_candidates.push_back(std::move(candidate));
}

void CallFeature::on_remote_ice_candidate(const Json& payload) {
  const Json* candidate = model::json_member(payload, "candidate");
  if (!candidate) return;
  if (!call_) {
    if (early_candidates_.size() >= kMaxEarlyCandidates) return;
    const Json* from = model::json_member(payload, "from");
    // Without "from" the sender is stored empty. on_call_offer requires a sender, so such an entry
    // matches no offer, yet it takes up one of the 64 places.
    early_candidates_.push_back({from ? model::json_text(*from) : std::string(), *candidate});
    return;
  }
  if (!is_current_call_event(payload)) return;
  if (call_->commands) {
    call_->commands->send({CallCommand::RemoteCandidate{*candidate}});
  } else {
    queue_candidate(*candidate);
  }
}

void CallFeature::on_call_error(const Json& payload) {
  const std::optional<std::string> notice = call_error_notice(payload);
  if (!notice || !call_) return;
  const EventIdentity id = event_identity(payload);
  // An error without a session id is taken to concern the current call; one with a different id
  // leaves the call alone.
  if (!id.call_session_id.empty() && id.call_session_id != call_->ids.call_session_id) return;
  close_call_with_notice(*notice);
}

void CallFeature::on_call_accept_confirmed(const Json& payload) {
  if (!is_current_call_event(payload)) return;
  // Moves the call from the 45-second ring limit to the 30-second connect limit. The ringback
  // plays on until the answer, the connection or the end of the call stops it.
  if (call_->phase == CallPhase::outgoing) set_phase(CallPhase::connecting);
  refresh_call_view();
}

void CallFeature::on_call_closed_remotely(const Json& payload, const std::string& notice) {
  if (is_current_call_event(payload)) close_call_with_notice(notice);
}

}  // namespace zz::call
