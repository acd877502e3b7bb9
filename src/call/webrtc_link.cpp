// The media session's link (call/media_session.h): webrtcbin's connection state raised as the
// call's, the peer's packets watched for a stall and for a peer that is gone, its DTLS session
// watched for its close, and the pair the connection runs over told to the trace.

#include "call/media_session.h"

#include "call/webrtc_stats.h"

namespace zz::call::detail {

namespace {

// How long without a packet from the peer, while connected, makes the call reconnecting.
constexpr auto kMediaSilenceLimit = std::chrono::milliseconds(2500);
// How long without a packet from the peer ends the call as a failed connection. The peer
// sends a frame every 20 ms, silence and mute included: a path lost this long is a peer that
// is gone (killed, asleep, its network cut), and the far end sees the same on its side. Longer
// than an outage a call should ride out (a few seconds of lost packets, a Wi-Fi hand-over).
constexpr auto kPeerGoneLimit = std::chrono::seconds(9);
// After the peer closed its DTLS session (it left the call), how long its hang-up may take to
// come through the signalling before the call is ended here as a failed connection.
constexpr auto kPeerClosedGrace = std::chrono::seconds(4);

}  // namespace

void Session::state_changed(GstWebRTCPeerConnectionState state) {
  switch (state) {
    case GST_WEBRTC_PEER_CONNECTION_STATE_CONNECTED:
      trace("peer connection: connected");
      if (!ever_connected_ && pipeline_) gst_bin_recalculate_latency(GST_BIN(pipeline_));
      if (!ever_connected_) watch_dtls();
      connected_ = true;
      start_sending();
      link_changed();
      trace_selected_pair();
      break;
    case GST_WEBRTC_PEER_CONNECTION_STATE_DISCONNECTED:
      trace("peer connection: disconnected");
      connected_ = false;
      if (send_) send_->set_output({});
      link_changed();
      break;
    case GST_WEBRTC_PEER_CONNECTION_STATE_FAILED:
      trace("peer connection: failed");
      connected_ = false;
      if (send_) send_->set_output({});
      fail("соединение не установилось");
      break;
    default:
      break;
  }
}

void Session::link_changed() {
  const bool up = connected_ && !media_stalled_;
  if (up == link_up_) return;
  link_up_ = up;
  if (up) {
    ever_connected_ = true;
    sink_({0, CallEvent::Connected{}});
  } else if (ever_connected_) {
    sink_({0, CallEvent::Reconnecting{}});
  }
}

void Session::check_media(Clock::time_point now) {
  check_peer_gone(now);
  const std::optional<Clock::time_point> last = last_packet_at();
  if (media_stalled_ || !connected_ || !last || now - *last < kMediaSilenceLimit) return;
  media_stalled_ = true;
  bridge()->stalled = true;
  const auto silent = std::chrono::duration_cast<std::chrono::milliseconds>(now - *last);
  trace("media: nothing received for " + std::to_string(silent.count()) + " ms");
  link_changed();
}

void Session::check_peer_gone(Clock::time_point now) {
  if (done_ || !ever_connected_) return;
  if (const std::optional<Clock::time_point> last = last_packet_at(); last && now - *last >= kPeerGoneLimit) {
    const auto silent = std::chrono::duration_cast<std::chrono::milliseconds>(now - *last);
    trace("media: nothing received for " + std::to_string(silent.count()) + " ms, the peer is gone");
    return fail("соединение не установилось");
  }
  if (peer_closed_at_ && now - *peer_closed_at_ >= kPeerClosedGrace) {
    trace("dtls: the peer closed the connection");
    return fail("соединение не установилось");
  }
}

void Session::watch_dtls() {
  if (!webrtc_ || dtls_) return;
  GstWebRTCRTPTransceiver* transceiver = nullptr;
  g_signal_emit_by_name(webrtc_, "get-transceiver", 0, &transceiver);
  if (!transceiver) return;
  GstWebRTCRTPReceiver* receiver = nullptr;
  g_object_get(transceiver, "receiver", &receiver, nullptr);
  if (receiver) {
    g_object_get(receiver, "transport", &dtls_, nullptr);
    gst_object_unref(receiver);
  }
  gst_object_unref(transceiver);
  if (dtls_) g_signal_connect(dtls_, "notify::state", G_CALLBACK(&Session::on_dtls_state), bridge());
}

void Session::dtls_state_changed(GstWebRTCDTLSTransportState state) {
  if (state != GST_WEBRTC_DTLS_TRANSPORT_STATE_CLOSED && state != GST_WEBRTC_DTLS_TRANSPORT_STATE_FAILED) return;
  if (peer_closed_at_) return;
  trace(state == GST_WEBRTC_DTLS_TRANSPORT_STATE_CLOSED ? "dtls: closed" : "dtls: failed");
  peer_closed_at_ = Clock::now();
}

void Session::trace_selected_pair() {
  if (!options_.trace || !webrtc_) return;
  GstPromise* promise = gst_promise_new();
  g_signal_emit_by_name(webrtc_, "get-stats", nullptr, promise);
  gst_promise_wait(promise);
  const std::string pair = selected_pair_text(gst_promise_get_reply(promise));
  gst_promise_unref(promise);
  if (!pair.empty()) trace("selected pair: " + pair);
}

void Session::media_flowing() {
  if (!media_stalled_) return;
  media_stalled_ = false;
  trace("media: flowing again");
  link_changed();
}

std::optional<Clock::time_point> Session::last_packet_at() const {
  const Clock::rep at = bridge_ ? bridge_->last_packet.load(std::memory_order_relaxed) : 0;
  if (at == 0) return std::nullopt;
  return Clock::time_point(Clock::duration(at));
}

void Session::on_state(GstElement* webrtc, GParamSpec*, gpointer data) {
  GstWebRTCPeerConnectionState state = GST_WEBRTC_PEER_CONNECTION_STATE_NEW;
  g_object_get(webrtc, "connection-state", &state, nullptr);
  static_cast<Bridge*>(data)->post([state](Session& s) { s.state_changed(state); });
}

void Session::on_dtls_state(GObject* transport, GParamSpec*, gpointer data) {
  GstWebRTCDTLSTransportState state = GST_WEBRTC_DTLS_TRANSPORT_STATE_NEW;
  g_object_get(transport, "state", &state, nullptr);
  static_cast<Bridge*>(data)->post([state](Session& s) { s.dtls_state_changed(state); });
}

}  // namespace zz::call::detail
