// The media session's negotiation (call/media_session.h): our offer or answer made and set,
// the peer's description and candidates taken (those that come before its description wait
// for it), ours signalled once our description is, and the ICE agent's settings and state.

#include "call/media_session.h"

#include <gst/sdp/sdp.h>

#include "call/ice.h"
#include "call/sdp_media.h"

namespace zz::call::detail {

namespace {

// An empty string stands for "no description"; answer_offer and make_offer test for it before they
// store or signal anything.
std::string sdp_text(GstWebRTCSessionDescription* desc) {
  if (!desc || !desc->sdp) return {};
  gchar* text = gst_sdp_message_as_text(desc->sdp);
  std::string out = text ? text : "";
  g_free(text);
  return out;
}

// Waits for a promise of webrtcbin on this (the call) thread; the reply's description.
GstWebRTCSessionDescription* wait_description(GstPromise* promise, const char* field) {
  // Blocks until webrtcbin replies from its own thread. The reply belongs to the promise, but the
  // description read out of it is a copy, so it outlives the unref and the caller must free it.
  // Null when the reply is missing or lacks the field.
  gst_promise_wait(promise);
  const GstStructure* reply = gst_promise_get_reply(promise);
  GstWebRTCSessionDescription* desc = nullptr;
  if (reply) gst_structure_get(reply, field, GST_TYPE_WEBRTC_SESSION_DESCRIPTION, &desc, nullptr);
  gst_promise_unref(promise);
  return desc;
}

}  // namespace

// Turns off ICE over TCP and the agent's UPnP port mapping. Each property is looked up first,
// because GLib warns about a name the object's class does not have; where one is missing, that
// setting is left as it is. The objects that g_object_get returns are references of ours, hence
// the unrefs.
void Session::tune_ice_agent() {
  GObject* ice = nullptr;
  if (!g_object_class_find_property(G_OBJECT_GET_CLASS(webrtc_), "ice-agent")) return;
  g_object_get(webrtc_, "ice-agent", &ice, nullptr);
  if (!ice) return;
  if (g_object_class_find_property(G_OBJECT_GET_CLASS(ice), "ice-tcp")) g_object_set(ice, "ice-tcp", FALSE, nullptr);
  if (g_object_class_find_property(G_OBJECT_GET_CLASS(ice), "agent")) {
    GObject* agent = nullptr;
    g_object_get(ice, "agent", &agent, nullptr);
    if (agent) {
      if (g_object_class_find_property(G_OBJECT_GET_CLASS(agent), "upnp")) g_object_set(agent, "upnp", FALSE, nullptr);
      g_object_unref(agent);
    }
  }
  g_object_unref(ice);
}

// The answering side, in the order webrtcbin needs: the peer's offer is set, the answer is created
// against it, cut down and edited as text, parsed again, set as the local description and only
// then signalled. remote_offer_ must hold a value. Returns the text of a failure, or nothing when
// the answer is out.
std::optional<std::string> Session::answer_offer() {
  const std::optional<std::string> offered = offer_for_audio_answer(*remote_offer_);
  GstSDPMessage* sdp = nullptr;
  if (offered) gst_sdp_message_new_from_text(offered->c_str(), &sdp);
  if (!sdp) return std::string("предложение собеседника не принято");
  // The description takes over sdp, so freeing the description frees both; the same goes for the
  // answer and the offer built below.
  GstWebRTCSessionDescription* offer = gst_webrtc_session_description_new(GST_WEBRTC_SDP_TYPE_OFFER, sdp);
  GstPromise* applied = gst_promise_new();
  g_signal_emit_by_name(webrtc_, "set-remote-description", offer, applied);
  gst_promise_wait(applied);
  gst_promise_unref(applied);
  gst_webrtc_session_description_free(offer);
  // Has to be filled before the loop: while it is empty, remote_candidate may put a candidate back
  // into queued_, the very container being walked. It keeps the peer's own text, not the adapted
  // one given to webrtcbin.
  remote_sdp_ = *remote_offer_;
  for (Json& c : queued_) remote_candidate(c);
  queued_.clear();

  GstPromise* promise = gst_promise_new();
  g_signal_emit_by_name(webrtc_, "create-answer", nullptr, promise);
  GstWebRTCSessionDescription* made = wait_description(promise, "answer");
  if (!made) return std::string("нет локального описания");
  // Voice only: any other section of the offer is refused, so no video stream can start.
  std::optional<std::string> audio_only = audio_only_answer(sdp_text(made));
  if (audio_only) audio_only = announced_voice(*audio_only, transport_cc_);
  gst_webrtc_session_description_free(made);
  GstSDPMessage* answer_sdp = nullptr;
  if (audio_only) gst_sdp_message_new_from_text(audio_only->c_str(), &answer_sdp);
  if (!answer_sdp) return std::string("нет локального описания");
  GstWebRTCSessionDescription* answer = gst_webrtc_session_description_new(GST_WEBRTC_SDP_TYPE_ANSWER, answer_sdp);
  GstPromise* set = gst_promise_new();
  g_signal_emit_by_name(webrtc_, "set-local-description", answer, set);
  gst_promise_wait(set);
  gst_promise_unref(set);
  // Read from the same object that was set, so the peer is sent the edited text and not the one
  // webrtcbin first made.
  const std::string text = sdp_text(answer);
  gst_webrtc_session_description_free(answer);
  if (text.empty()) return std::string("нет локального описания");
  local_sdp_ = text;
  // The answer goes out before local_signalled() lets the candidates go, so the peer hears of no
  // candidate ahead of the description it belongs to.
  signal("call_answer", answer_payload(ids_, text));
  local_signalled();
  return std::nullopt;
}

// The calling side: like answer_offer, but with no remote description to set first and no sections
// to refuse. The remote description comes later, through remote_answer.
std::optional<std::string> Session::make_offer() {
  GstPromise* promise = gst_promise_new();
  g_signal_emit_by_name(webrtc_, "create-offer", nullptr, promise);
  GstWebRTCSessionDescription* made = wait_description(promise, "offer");
  if (!made) return std::string("нет локального описания");
  const std::optional<std::string> announced = announced_voice(sdp_text(made), transport_cc_);
  gst_webrtc_session_description_free(made);
  GstSDPMessage* offer_sdp = nullptr;
  if (announced) gst_sdp_message_new_from_text(announced->c_str(), &offer_sdp);
  if (!offer_sdp) return std::string("нет локального описания");
  GstWebRTCSessionDescription* offer = gst_webrtc_session_description_new(GST_WEBRTC_SDP_TYPE_OFFER, offer_sdp);
  GstPromise* set = gst_promise_new();
  g_signal_emit_by_name(webrtc_, "set-local-description", offer, set);
  gst_promise_wait(set);
  gst_promise_unref(set);
  const std::string text = sdp_text(offer);
  gst_webrtc_session_description_free(offer);
  if (text.empty()) return std::string("нет локального описания");
  local_sdp_ = text;
  signal("call_offer", offer_payload(ids_, text));
  local_signalled();
  return std::nullopt;
}

// From here on local_candidate signals at once; what it had gathered in pending_local_ is sent
// now, in the order it came.
void Session::local_signalled() {
  signalled_ = true;
  for (Json& c : pending_local_) signal("ice_candidate", ice_candidate_message(ids_, std::move(c)));
  pending_local_.clear();
}

void Session::remote_answer(const std::string& text) {
  // Ignored when we are the answering side, when an answer has already been taken, or when the
  // session is over.
  if (remote_offer_ || !remote_sdp_.empty() || done_) return;
  GstSDPMessage* sdp = nullptr;
  // An answer that is no SDP ends the call here rather than being dropped while the session
  // waits on: the call has already moved to connecting and told the peer it is established
  // by the time the answer reaches the session, and the peer answers once, so waiting would
  // only keep «Соединение…» on screen until the connect timeout, with no reason told.
  if (gst_sdp_message_new_from_text(text.c_str(), &sdp) != GST_SDP_OK || !sdp || gst_sdp_message_medias_len(sdp) == 0) {
    // A text can parse and still have no media section; a message then exists and has to be freed,
    // as no description has taken it over.
    if (sdp) gst_sdp_message_free(sdp);
    return fail("ответ собеседника не принят: не SDP");
  }
  GstWebRTCSessionDescription* answer = gst_webrtc_session_description_new(GST_WEBRTC_SDP_TYPE_ANSWER, sdp);
  GstPromise* set = gst_promise_new();
  g_signal_emit_by_name(webrtc_, "set-remote-description", answer, set);
  gst_promise_wait(set);
  const GstStructure* reply = gst_promise_get_reply(set);
  std::string error_text;
  if (reply && gst_structure_has_field(reply, "error")) {
    GError* error = nullptr;
    gst_structure_get(reply, "error", G_TYPE_ERROR, &error, nullptr);
    error_text = error ? error->message : "ошибка";
    if (error) g_error_free(error);
  }
  gst_promise_unref(set);
  gst_webrtc_session_description_free(answer);
  if (!error_text.empty()) return fail("ответ собеседника не принят: " + error_text);
  // Reached only when no error was reported, so after a refused answer the waiting candidates are
  // never added. As in answer_offer, it is set before the queue is walked.
  remote_sdp_ = text;
  for (Json& c : queued_) remote_candidate(c);
  queued_.clear();
}

void Session::remote_candidate(const Json& value) {
  std::optional<RemoteCandidate> c = candidate_from_json(value);
  if (!c || !webrtc_) return;
  // Only a candidate named by its mid alone waits. One that carries an index goes straight on,
  // even before the remote description is there.
  if (remote_sdp_.empty() && !c->sdp_mline_index && c->sdp_mid && !c->sdp_mid->empty()) {
    queued_.push_back(value);  // its m-line is known once the remote description is
    return;
  }
  const guint mline = remote_mline_index(*c, remote_sdp_);
  g_signal_emit_by_name(webrtc_, "add-ice-candidate", mline, c->candidate.c_str());
}

// Before our description is signalled the finished object is kept, mid included; afterwards it is
// sent directly. A section without a mid gives an empty one, and the index is passed along beside
// it.
void Session::local_candidate(const std::string& line, guint mline) {
  Json object = local_candidate_object(line, section_mid(local_sdp_, mline).value_or(std::string()), mline);
  trace("local candidate: " + candidate_kind_words(line));
  if (signalled_) {
    signal("ice_candidate", ice_candidate_message(ids_, std::move(object)));
  } else {
    pending_local_.push_back(std::move(object));
  }
}

// The line is copied into the closure because webrtcbin's string need not outlive this callback. A
// null or empty line carries no candidate and is dropped once the closure runs.
void Session::on_ice_candidate(GstElement*, guint mline, gchar* line, gpointer data) {
  static_cast<Bridge*>(data)->post([mline, line = std::string(line ? line : "")](Session& s) {
    if (!line.empty()) s.local_candidate(line, mline);
  });
}

// The state is read here, at the notification, and carried by value, so the trace shows the state
// as it was then and not a later one.
void Session::on_ice_state(GstElement* webrtc, GParamSpec*, gpointer data) {
  GstWebRTCICEConnectionState state = GST_WEBRTC_ICE_CONNECTION_STATE_NEW;
  g_object_get(webrtc, "ice-connection-state", &state, nullptr);
  static_cast<Bridge*>(data)->post(
      [state](Session& s) { s.trace(std::string("ice connection: ") + ice_state_word(state)); });
}

const char* Session::ice_state_word(GstWebRTCICEConnectionState state) {
  switch (state) {
    case GST_WEBRTC_ICE_CONNECTION_STATE_NEW:
      return "new";
    case GST_WEBRTC_ICE_CONNECTION_STATE_CHECKING:
      return "checking";
    case GST_WEBRTC_ICE_CONNECTION_STATE_CONNECTED:
      return "connected";
    case GST_WEBRTC_ICE_CONNECTION_STATE_COMPLETED:
      return "completed";
    case GST_WEBRTC_ICE_CONNECTION_STATE_FAILED:
      return "failed";
    case GST_WEBRTC_ICE_CONNECTION_STATE_DISCONNECTED:
      return "disconnected";
    case GST_WEBRTC_ICE_CONNECTION_STATE_CLOSED:
      return "closed";
  }
  // With no default case above, a compiler can warn when the enum gains a value; a value outside
  // the list ends up here.
  return "?";
}

}  // namespace zz::call::detail
