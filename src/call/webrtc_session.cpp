#define GST_USE_UNSTABLE_API
#include "call/webrtc_session.h"

#include <gst/gst.h>
#include <gst/sdp/sdp.h>
#include <gst/webrtc/webrtc.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <span>

#include "audio/gst_device_layer.h"
#include "call/call_audio.h"
#include "call/call_elements.h"
#include "call/ice.h"
#include "call/job_queue.h"
#include "call/level_reports.h"
#include "call/opus_audio.h"
#include "call/receive_queue.h"
#include "call/sdp_media.h"
#include "call/srtp_cipher.h"
#include "call/voice_packet_tap.h"
#include "call/voice_source_pad.h"
#include "call/webrtc_stats.h"
#include "platform/threads.h"

namespace zz::call {

namespace {

using Clock = std::chrono::steady_clock;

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
// How often the call thread checks the media while the microphone sends the frames: each
// wake-up of a thread costs more than the checks, and half a second more before a stall or a
// gone peer is noticed is nothing beside their own limits.
constexpr auto kWatchPeriod = std::chrono::milliseconds(500);

class Session;

class Sender final : public CallCommandSender {
 public:
  Sender(std::shared_ptr<JobQueue> queue, std::weak_ptr<Session> session)
      : queue_(std::move(queue)), session_(std::move(session)) {}
  ~Sender() override { queue_->close(); }
  void send(CallCommand command) override;

 private:
  std::shared_ptr<JobQueue> queue_;
  std::weak_ptr<Session> session_;
};

std::string sdp_text(GstWebRTCSessionDescription* desc) {
  if (!desc || !desc->sdp) return {};
  gchar* text = gst_sdp_message_as_text(desc->sdp);
  std::string out = text ? text : "";
  g_free(text);
  return out;
}

// Waits for a promise of webrtcbin on this (the call) thread; the reply's description.
GstWebRTCSessionDescription* wait_description(GstPromise* promise, const char* field) {
  gst_promise_wait(promise);
  const GstStructure* reply = gst_promise_get_reply(promise);
  GstWebRTCSessionDescription* desc = nullptr;
  if (reply) gst_structure_get(reply, field, GST_TYPE_WEBRTC_SESSION_DESCRIPTION, &desc, nullptr);
  gst_promise_unref(promise);
  return desc;
}

class Session : public std::enable_shared_from_this<Session> {
 public:
  Session(WebrtcOptions options, CallSetup setup, std::optional<std::string> remote_offer, std::vector<Json> candidates,
          std::function<void(CallEvent)> sink, std::shared_ptr<JobQueue> queue,
          std::shared_ptr<DeviceOpenings> openings)
      : options_(std::move(options)),
        setup_(std::move(setup)),
        ids_{setup_.peer_id, setup_.chat_id, setup_.call_session_id},
        remote_offer_(std::move(remote_offer)),
        queued_(std::move(candidates)),
        sink_(std::move(sink)),
        queue_(std::move(queue)),
        openings_(std::move(openings)) {
    shared_->muted = setup_.muted;
  }

  ~Session() { teardown(); }

  // The body of the thread "call".
  void run() {
    if (auto failure = start()) {
      fail(*failure);
    } else {
      loop();
    }
    teardown();
  }

  void command(CallCommand command) {
    std::visit(
        [&](auto& c) {
          using T = std::decay_t<decltype(c)>;
          if constexpr (std::is_same_v<T, CallCommand::RemoteAnswer>) {
            remote_answer(c.sdp);
          } else if constexpr (std::is_same_v<T, CallCommand::RemoteCandidate>) {
            remote_candidate(c.candidate);
          } else if constexpr (std::is_same_v<T, CallCommand::SetMuted>) {
            shared_->muted = c.muted;
          } else {
            done_ = true;
          }
        },
        command.body);
  }

 private:
  void trace(const std::string& line) {
    if (options_.trace) options_.trace(line);
  }
  void raise(CallEvent::Failed failed) {
    if (failed_) return;
    failed_ = true;
    sink_({0, std::move(failed)});
  }
  void fail(const std::string& reason) {
    raise(CallEvent::Failed{reason});
    done_ = true;
  }
  void signal(const std::string& name, Json payload) { sink_({0, CallEvent::Signal{name, std::move(payload)}}); }

  std::optional<std::string> start() {
    audio::start_gstreamer();
    use_reused_srtp_counter_mode();
    const std::vector<IceServer> servers = ice_servers_from_json(setup_.ice_config, options_.default_stun_host);
    trace("ice servers: " + ice_schemes_text(servers));
    int pt = 111;
    if (remote_offer_) {
      const std::optional<int> offered = opus_payload_type(*remote_offer_);
      if (!offered) return std::string("собеседник не предложил Opus");
      pt = *offered;
    }
    if (!options_.devices) return std::string("звук: нет звуковых устройств");
    send_ = std::make_shared<MicrophoneSend>(OpusSender::create(capture_, shared_), capture_);
    // The devices open beside the set-up, which waits for nothing of theirs: a sound server's
    // source may take seconds to start. Until they are there the call sends silence on its
    // ticks and its speaker's ring fills and trims as always.
    devices_asked_at_ = Clock::now();
    opening_ = PendingCallAudio::start(
        *options_.devices, capture_, playback_, [send = send_] { send->captured(Clock::now()); },
        [queue = queue_, weak = weak_from_this()] {
          queue->post([weak] {
            if (auto s = weak.lock()) s->devices_ready();
          });
        },
        openings_);
    if (!opening_) return std::string("звук: поток звука не запустился");

    bridge()->receiver = OpusReceiver::create(playback_, shared_, Clock::now());

    // The caller's payloader joins webrtcbin only once the offer is made: webrtcbin offers
    // what a linked pad carries (Opus alone), not the transceiver's four codecs.
    const std::string launch =
        "rtpopuspay name=pay pt=" + std::to_string(pt) + " ssrc=" + std::to_string(ssrc_) +
        " ! capsfilter name=rtpcaps caps=application/x-rtp,media=audio,encoding-name=OPUS,payload=" +
        std::to_string(pt) + ",clock-rate=48000 " + (remote_offer_ ? "! " : "") +
        "webrtcbin name=webrtc bundle-policy=max-bundle";
    GError* error = nullptr;
    pipeline_ = gst_parse_launch(launch.c_str(), &error);
    if (!pipeline_) {
      std::string text = error ? error->message : "pipeline";
      if (error) g_error_free(error);
      return "не удалось собрать звонок: " + text;
    }
    if (error) g_error_free(error);
    watch_bus();
    pass_frames_unheld();
    webrtc_ = gst_bin_get_by_name(GST_BIN(pipeline_), "webrtc");
    // The peer's packets go to our decoder as they arrive, taken in front of the jitter buffer
    // that rtpbin makes for their stream (see voice_packet_tap.h). The latency that webrtcbin
    // reports for its receiving side stays small all the same.
    g_object_set(webrtc_, "latency", 50u, nullptr);
    bridge()->payload_type = pt;
    if (GstElement* rtpbin = gst_bin_get_by_name(GST_BIN(webrtc_), "rtpbin")) {
      g_signal_connect(rtpbin, "new-jitterbuffer", G_CALLBACK(&Session::on_new_jitterbuffer), bridge());
      gst_object_unref(rtpbin);
    }
    if (auto failure = source_.link(pipeline_)) return failure;
    // The payloader writes the transport-wide congestion control extension's sequence numbers
    // under the id our description gives it (the offer's, when we answer one that lists it),
    // for the feedback both descriptions list.
    transport_cc_ = remote_offer_ ? transport_cc_id(*remote_offer_) : std::optional<int>(kOfferedTransportCcId);
    if (transport_cc_) {
      if (GstElement* filter = gst_bin_get_by_name(GST_BIN(pipeline_), "rtpcaps")) {
        const std::string text = "application/x-rtp,media=audio,encoding-name=OPUS,payload=" + std::to_string(pt) +
                                 ",clock-rate=48000," + transport_cc_caps_field(*transport_cc_);
        if (GstCaps* caps = gst_caps_from_string(text.c_str())) {
          g_object_set(filter, "caps", caps, nullptr);
          gst_caps_unref(caps);
        }
        gst_object_unref(filter);
      }
    }

    const WebrtcbinIce ice = webrtcbin_ice(servers);
    if (ice.stun_server) g_object_set(webrtc_, "stun-server", ice.stun_server->c_str(), nullptr);
    for (const std::string& turn : ice.turn_servers) {
      gboolean ok = FALSE;
      g_signal_emit_by_name(webrtc_, "add-turn-server", turn.c_str(), &ok);
    }
    if (options_.relay_only)
      g_object_set(webrtc_, "ice-transport-policy", GST_WEBRTC_ICE_TRANSPORT_POLICY_RELAY, nullptr);
    tune_ice_agent();

    g_signal_connect(webrtc_, "on-ice-candidate", G_CALLBACK(&Session::on_ice_candidate), bridge());
    g_signal_connect(webrtc_, "notify::connection-state", G_CALLBACK(&Session::on_state), bridge());
    g_signal_connect(webrtc_, "notify::ice-connection-state", G_CALLBACK(&Session::on_ice_state), bridge());
    if (!remote_offer_) {
      // The pad is taken now, unlinked, so that its transceiver's codecs make the offer.
      sink_pad_ = gst_element_request_pad_simple(webrtc_, "sink_%u");
      GstWebRTCRTPTransceiver* transceiver = nullptr;
      if (sink_pad_) g_object_get(sink_pad_, "transceiver", &transceiver, nullptr);
      if (!transceiver) return std::string("не удалось собрать звонок: нет звукового канала");
      GstCaps* caps = gst_caps_from_string(offered_codec_caps(ssrc_).c_str());
      g_object_set(transceiver, "codec-preferences", caps, "direction", GST_WEBRTC_RTP_TRANSCEIVER_DIRECTION_SENDRECV,
                   nullptr);
      gst_caps_unref(caps);
      gst_object_unref(transceiver);
    }

    if (gst_element_set_state(pipeline_, GST_STATE_READY) == GST_STATE_CHANGE_FAILURE)
      return std::string("не удалось запустить звонок");
    if (remote_offer_) {
      if (auto failure = answer_offer()) return failure;
    } else {
      if (auto failure = make_offer()) return failure;
      if (auto failure = link_sender()) return failure;
    }
    if (gst_element_set_state(pipeline_, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE)
      return std::string("не удалось запустить звонок");
    return std::nullopt;
  }

  // The devices answered: the call goes on with them, or fails with why they could not play.
  void devices_ready() {
    std::optional<PendingCallAudio::Result> opened = opening_ ? opening_->take() : std::nullopt;
    if (!opened) return;
    opening_.reset();
    if (auto* error = std::get_if<std::string>(&*opened)) return fail("звук: " + *error);
    audio_ = std::move(std::get<CallAudio>(*opened));
    trace("sound devices: open");
    if (!audio_.has_microphone()) sink_({0, CallEvent::NoMicrophone{audio_.microphone_problem()}});
  }

  // Devices that have not answered within kAudioStartWait end the call; what they open later
  // is closed at once.
  void check_devices(Clock::time_point now) {
    if (!opening_ || now - devices_asked_at_ < kAudioStartWait) return;
    opening_->abandon();
    opening_.reset();
    fail("звук: звуковое устройство не ответило");
  }

  // libnice's defaults: no UPnP mapping requests and no TCP candidates for a voice call.
  void tune_ice_agent() {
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

  std::optional<std::string> answer_offer() {
    const std::optional<std::string> offered = offer_for_audio_answer(*remote_offer_);
    GstSDPMessage* sdp = nullptr;
    if (offered) gst_sdp_message_new_from_text(offered->c_str(), &sdp);
    if (!sdp) return std::string("предложение собеседника не принято");
    GstWebRTCSessionDescription* offer = gst_webrtc_session_description_new(GST_WEBRTC_SDP_TYPE_OFFER, sdp);
    GstPromise* applied = gst_promise_new();
    g_signal_emit_by_name(webrtc_, "set-remote-description", offer, applied);
    gst_promise_wait(applied);
    gst_promise_unref(applied);
    gst_webrtc_session_description_free(offer);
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
    const std::string text = sdp_text(answer);
    gst_webrtc_session_description_free(answer);
    if (text.empty()) return std::string("нет локального описания");
    local_sdp_ = text;
    signal("call_answer", answer_payload(ids_, text));
    local_signalled();
    return std::nullopt;
  }

  std::optional<std::string> make_offer() {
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

  // Links the payloader to the pad the offer was made for.
  std::optional<std::string> link_sender() {
    GstElement* caps = gst_bin_get_by_name(GST_BIN(pipeline_), "rtpcaps");
    GstPad* src = caps ? gst_element_get_static_pad(caps, "src") : nullptr;
    const bool linked = src && gst_pad_link(src, sink_pad_) == GST_PAD_LINK_OK;
    if (src) gst_object_unref(src);
    if (caps) gst_object_unref(caps);
    if (!linked) return std::string("не удалось собрать звонок: звук не подключён");
    return std::nullopt;
  }

  void local_signalled() {
    signalled_ = true;
    for (Json& c : pending_local_) signal("ice_candidate", ice_candidate_message(ids_, std::move(c)));
    pending_local_.clear();
  }

  void remote_answer(const std::string& text) {
    if (remote_offer_ || !remote_sdp_.empty() || done_) return;
    GstSDPMessage* sdp = nullptr;
    // An answer that is no SDP ends the call here rather than being dropped while the session
    // waits on: the call has already moved to connecting and told the peer it is established
    // by the time the answer reaches the session, and the peer answers once, so waiting would
    // only keep «Соединение…» on screen until the connect timeout, with no reason told.
    if (gst_sdp_message_new_from_text(text.c_str(), &sdp) != GST_SDP_OK || !sdp || gst_sdp_message_medias_len(sdp) == 0) {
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
    remote_sdp_ = text;
    for (Json& c : queued_) remote_candidate(c);
    queued_.clear();
  }

  void remote_candidate(const Json& value) {
    std::optional<RemoteCandidate> c = candidate_from_json(value);
    if (!c || !webrtc_) return;
    if (remote_sdp_.empty() && !c->sdp_mline_index && c->sdp_mid && !c->sdp_mid->empty()) {
      queued_.push_back(value);  // its m-line is known once the remote description is
      return;
    }
    const guint mline = remote_mline_index(*c, remote_sdp_);
    g_signal_emit_by_name(webrtc_, "add-ice-candidate", mline, c->candidate.c_str());
  }

  void local_candidate(const std::string& line, guint mline) {
    Json object = local_candidate_object(line, section_mid(local_sdp_, mline).value_or(std::string()), mline);
    trace("local candidate: " + candidate_kind_words(line));
    if (signalled_) {
      signal("ice_candidate", ice_candidate_message(ids_, std::move(object)));
    } else {
      pending_local_.push_back(std::move(object));
    }
  }

  // The kind of the transceiver whose RTP session carries a stream of the peer's.
  void remote_track(guint session) {
    GstWebRTCRTPTransceiver* transceiver = nullptr;
    if (webrtc_) g_signal_emit_by_name(webrtc_, "get-transceiver", static_cast<gint>(session), &transceiver);
    GstWebRTCKind kind = GST_WEBRTC_KIND_UNKNOWN;
    if (transceiver) {
      g_object_get(transceiver, "kind", &kind, nullptr);
      gst_object_unref(transceiver);
    }
    trace(std::string("remote track: ") + (kind == GST_WEBRTC_KIND_AUDIO   ? "audio"
                                           : kind == GST_WEBRTC_KIND_VIDEO ? "video"
                                                                           : "unknown"));
  }

  void state_changed(GstWebRTCPeerConnectionState state) {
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

  // The call is up while the peer connection is and the peer's packets arrive; each change
  // is raised once, a loss only after the call was first up (before, it is still connecting).
  void link_changed() {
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

  // A path that stopped carrying packets. The peer sends a packet every 20 ms, silence and
  // mute included, and so do we. The ICE layer does not notice a loss of seconds: its
  // keep-alives are unanswered indications some 20 s apart (made answered checks with
  // "keepalive-conncheck", a missing answer tells only after some 45 s), and webrtcbin keeps
  // reporting connected. Checked from the first packet on, so a peer that never sent one is
  // not taken as lost.
  void check_media(Clock::time_point now) {
    check_peer_gone(now);
    const std::optional<Clock::time_point> last = last_packet_at();
    if (media_stalled_ || !connected_ || !last || now - *last < kMediaSilenceLimit) return;
    media_stalled_ = true;
    bridge()->stalled = true;
    const auto silent = std::chrono::duration_cast<std::chrono::milliseconds>(now - *last);
    trace("media: nothing received for " + std::to_string(silent.count()) + " ms");
    link_changed();
  }

  // A peer that is gone ends the call as a failed connection, as ICE's own failure does: no
  // packet for kPeerGoneLimit once media flowed (ICE's checks notice a lost path only after
  // tens of seconds, and webrtcbin keeps reporting connected meanwhile), or its DTLS session
  // closed and no hang-up came within kPeerClosedGrace.
  void check_peer_gone(Clock::time_point now) {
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

  // The DTLS transport's state: a peer that leaves a call closes it (close_notify), which
  // webrtcbin's connection state does not show.
  void watch_dtls() {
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

  void dtls_state_changed(GstWebRTCDTLSTransportState state) {
    if (state != GST_WEBRTC_DTLS_TRANSPORT_STATE_CLOSED && state != GST_WEBRTC_DTLS_TRANSPORT_STATE_FAILED) return;
    if (peer_closed_at_) return;
    trace(state == GST_WEBRTC_DTLS_TRANSPORT_STATE_CLOSED ? "dtls: closed" : "dtls: failed");
    peer_closed_at_ = Clock::now();
  }

  // Which kinds of candidates the connection runs over (a relay pair shows a TURN server is
  // in use). Read from webrtcbin's statistics only when there is a trace to write it to.
  void trace_selected_pair() {
    if (!options_.trace || !webrtc_) return;
    GstPromise* promise = gst_promise_new();
    g_signal_emit_by_name(webrtc_, "get-stats", nullptr, promise);
    gst_promise_wait(promise);
    const std::string pair = selected_pair_text(gst_promise_get_reply(promise));
    gst_promise_unref(promise);
    if (!pair.empty()) trace("selected pair: " + pair);
  }

  // The peer's packets flow again after a stall (told by the receiving thread).
  void media_flowing() {
    if (!media_stalled_) return;
    media_stalled_ = false;
    trace("media: flowing again");
    link_changed();
  }

  // When the last packet came from the peer (none yet: nothing).
  std::optional<Clock::time_point> last_packet_at() const {
    const Clock::rep at = bridge_ ? bridge_->last_packet.load(std::memory_order_relaxed) : 0;
    if (at == 0) return std::nullopt;
    return Clock::time_point(Clock::duration(at));
  }

  // Frames are sent only while connected: a backlog made before would arrive as a burst and
  // stay as delay, so the microphone's sound is dropped until then. Sending goes on while no
  // packets arrive: the peer waits for ours in the same way, and they show the path is back.
  // Packets are pushed on the microphone's thread (or the call thread's, while it is quiet),
  // one at a time under the sender's lock; the source stays until teardown has stopped them.
  void start_sending() {
    if (!send_ || !source_.made()) return;
    send_->set_output(source_.output(pipeline_));
  }

  // The pipeline's errors reach the loop as jobs, straight from the thread that posts them;
  // every other message is dropped there. Nothing is queued on the bus, so
  // the loop never has to look at it.
  void watch_bus() {
    GstBus* bus = gst_element_get_bus(pipeline_);
    gst_bus_set_sync_handler(bus, &Session::on_bus_message, bridge(), nullptr);
    gst_object_unref(bus);
  }
  void unwatch_bus() {
    GstBus* bus = gst_element_get_bus(pipeline_);
    gst_bus_set_sync_handler(bus, nullptr, nullptr, nullptr);
    gst_object_unref(bus);
  }
  static GstBusSyncReply on_bus_message(GstBus*, GstMessage* msg, gpointer data) {
    if (GST_MESSAGE_TYPE(msg) == GST_MESSAGE_ERROR) {
      GError* error = nullptr;
      gst_message_parse_error(msg, &error, nullptr);
      std::string text = std::string("ошибка звонка: ") + (error ? error->message : "");
      if (error) g_error_free(error);
      static_cast<Bridge*>(data)->post([text = std::move(text)](Session& s) { s.fail(text); });
    }
    gst_message_unref(msg);
    return GST_BUS_DROP;
  }

  // The call thread wakes for its jobs and for the checks every kWatchPeriod; every 20 ms only
  // while it sends the frames itself (the microphone is quiet).
  void loop() {
    const auto start = Clock::now();
    auto next = start;
    while (!done_) {
      std::deque<std::function<void()>> jobs;
      bool closed = false;
      {
        std::unique_lock lock(queue_->mutex);
        queue_->cv.wait_until(lock, next, [&] { return !queue_->jobs.empty() || queue_->closed; });
        jobs.swap(queue_->jobs);
        closed = queue_->closed;
      }
      for (auto& job : jobs) {
        if (!done_) job();
      }
      if (closed) done_ = true;
      const auto now = Clock::now();
      if (!done_ && now >= next) {
        check_devices(now);
        check_media(now);
        const bool ticking = send_ && send_->tick(now);
        next = ticking ? next_tick(start, now) : now + kWatchPeriod;
        // A microphone that stops is taken over when it counts as quiet, not at the next
        // check: waiting for that left the peer up to half a second without a packet.
        if (!ticking && send_) {
          if (const auto quiet = send_->quiet_at(); quiet && *quiet > now) next = std::min(next, *quiet + kFramePeriod);
        }
        if (opening_) next = std::min(next, devices_asked_at_ + kAudioStartWait);
      }
    }
  }

  void teardown() {
    if (dtls_) {
      g_signal_handlers_disconnect_by_data(dtls_, bridge_);
      gst_object_unref(dtls_);
      dtls_ = nullptr;
    }
    // The microphone's thread pushes into the pipeline no more.
    if (send_) send_->set_output({});
    if (pipeline_) {
      gst_element_set_state(pipeline_, GST_STATE_NULL);
      unwatch_bus();
      source_.release();
      if (sink_pad_) gst_object_unref(sink_pad_);
      sink_pad_ = nullptr;
      if (webrtc_) gst_object_unref(webrtc_);
      gst_object_unref(pipeline_);
      pipeline_ = webrtc_ = nullptr;
    }
    // webrtcbin calls nothing any more: the bridge can go.
    if (bridge_) {
      bridge_->alive = false;
      delete bridge_;
      bridge_ = nullptr;
    }
    if (opening_) opening_->abandon();
    opening_.reset();
    audio_ = CallAudio();
  }

  // What webrtcbin's callbacks hold: the queue to post copies to, and the receiving side.
  struct Bridge {
    std::shared_ptr<JobQueue> queue;
    std::weak_ptr<Session> session;
    std::atomic<bool> alive{true};
    // Each packet of the peer is decoded into the playback ring on the thread that hands it
    // over (the transport's, through the tap), without a hop through the call thread: that
    // would wake it 50 times a second more. The call thread reads when the last one came, and
    // hears only of packets after a stall; the levels to show (some 7 a second) go to the sink
    // from here.
    std::mutex receive_mutex;  // one decoder, should a second stream ever hand packets over
    std::unique_ptr<OpusReceiver> receiver;
    LevelReports level_reports;  // which levels go on to the window
    std::atomic<Clock::rep> last_packet{0};  // since the clock's epoch; 0: none yet
    std::atomic<bool> stalled{false};        // set by the call thread when it marks a stall
    int payload_type = 111;                  // the peer's Opus packets'
    std::function<void(CallEvent)> sink;     // the session's

    void post(std::function<void(Session&)> job) {
      queue->post([weak = session, job = std::move(job)] {
        if (auto s = weak.lock()) job(*s);
      });
    }

    static void on_payload(void* self, std::span<const std::uint8_t> payload) {
      static_cast<Bridge*>(self)->packet_arrived(payload);
    }
    void packet_arrived(std::span<const std::uint8_t> payload) {
      const auto now = Clock::now();
      last_packet.store(now.time_since_epoch().count(), std::memory_order_relaxed);
      if (stalled.exchange(false)) post([](Session& s) { s.media_flowing(); });
      std::optional<float> level;
      {
        std::lock_guard lock(receive_mutex);
        if (receiver) level = receiver->receive(payload, now);
        if (level && !level_reports.pass(*level, now)) level.reset();
      }
      // Straight to the sink, which takes events from any thread: through the call thread it
      // would wake that thread for each one.
      if (level) sink({0, CallEvent::RemoteLevel{*level}});
    }
  };
  Bridge* bridge() {
    if (!bridge_) {
      bridge_ = new Bridge();
      bridge_->queue = queue_;
      bridge_->session = weak_from_this();
      bridge_->sink = sink_;
    }
    return bridge_;
  }

  static void on_ice_candidate(GstElement*, guint mline, gchar* line, gpointer data) {
    static_cast<Bridge*>(data)->post([mline, line = std::string(line ? line : "")](Session& s) {
      if (!line.empty()) s.local_candidate(line, mline);
    });
  }
  static void on_state(GstElement* webrtc, GParamSpec*, gpointer data) {
    GstWebRTCPeerConnectionState state = GST_WEBRTC_PEER_CONNECTION_STATE_NEW;
    g_object_get(webrtc, "connection-state", &state, nullptr);
    static_cast<Bridge*>(data)->post([state](Session& s) { s.state_changed(state); });
  }
  static void on_dtls_state(GObject* transport, GParamSpec*, gpointer data) {
    GstWebRTCDTLSTransportState state = GST_WEBRTC_DTLS_TRANSPORT_STATE_NEW;
    g_object_get(transport, "state", &state, nullptr);
    static_cast<Bridge*>(data)->post([state](Session& s) { s.dtls_state_changed(state); });
  }
  // webrtcbin holds each frame that goes in until the clock reaches its time (a clock sync
  // on each of its inputs, there to pace a source that is not live). Ours is the microphone,
  // which paces itself: frames go on as they come. Held, they cost the sending thread a
  // timed wait per frame, and the frames of one device buffer go out a frame apart instead of
  // together, as added delay. Its inputs are made with the pipeline (the answer's) or later
  // (the caller's, before its offer): both are caught.
  void pass_frames_unheld() {
    g_signal_connect(pipeline_, "deep-element-added", G_CALLBACK(&Session::on_element_added), nullptr);
    GstIterator* elements = gst_bin_iterate_recurse(GST_BIN(pipeline_));
    gst_iterator_foreach(
        elements,
        [](const GValue* item, gpointer) {
          on_element_added(nullptr, nullptr, GST_ELEMENT(g_value_get_object(item)), nullptr);
        },
        nullptr);
    gst_iterator_free(elements);
  }
  // The transport's receive queue is passed while the way behind it is open (see
  // receive_queue.h): the peer's packets are then decrypted and decoded on the thread that
  // reads them from the socket, one wake-up a packet instead of two.
  static void on_element_added(GstBin*, GstBin*, GstElement* element, gpointer) {
    GstElementFactory* factory = gst_element_get_factory(element);
    if (factory && std::strcmp(GST_OBJECT_NAME(factory), "clocksync") == 0)
      g_object_set(element, "sync", FALSE, nullptr);
    if (is_transport_receive_queue(element)) pass_packets_past(element);
  }
  // A stream of the peer's is where its track arrives: the packets stop at the tap, so
  // webrtcbin never adds a pad for it.
  static void on_new_jitterbuffer(GstElement*, GstElement* jitterbuffer, guint session, guint, gpointer data) {
    auto* bridge = static_cast<Bridge*>(data);
    tap_voice_packets(jitterbuffer, bridge->payload_type, &Bridge::on_payload, bridge);
    bridge->post([session](Session& s) { s.remote_track(session); });
  }
  // The ICE layer's state under the connection's, for the trace only.
  static void on_ice_state(GstElement* webrtc, GParamSpec*, gpointer data) {
    GstWebRTCICEConnectionState state = GST_WEBRTC_ICE_CONNECTION_STATE_NEW;
    g_object_get(webrtc, "ice-connection-state", &state, nullptr);
    static_cast<Bridge*>(data)->post(
        [state](Session& s) { s.trace(std::string("ice connection: ") + ice_state_word(state)); });
  }
  static const char* ice_state_word(GstWebRTCICEConnectionState state) {
    switch (state) {
      case GST_WEBRTC_ICE_CONNECTION_STATE_NEW: return "new";
      case GST_WEBRTC_ICE_CONNECTION_STATE_CHECKING: return "checking";
      case GST_WEBRTC_ICE_CONNECTION_STATE_CONNECTED: return "connected";
      case GST_WEBRTC_ICE_CONNECTION_STATE_COMPLETED: return "completed";
      case GST_WEBRTC_ICE_CONNECTION_STATE_FAILED: return "failed";
      case GST_WEBRTC_ICE_CONNECTION_STATE_DISCONNECTED: return "disconnected";
      case GST_WEBRTC_ICE_CONNECTION_STATE_CLOSED: return "closed";
    }
    return "?";
  }
  WebrtcOptions options_;
  CallSetup setup_;
  CallIds ids_;
  std::optional<std::string> remote_offer_;
  std::vector<Json> queued_;
  std::function<void(CallEvent)> sink_;
  std::shared_ptr<JobQueue> queue_;
  std::shared_ptr<DeviceOpenings> openings_;

  std::shared_ptr<AudioRing> capture_ = std::make_shared<AudioRing>();
  std::shared_ptr<AudioRing> playback_ = std::make_shared<AudioRing>();
  std::shared_ptr<CallAudioShared> shared_ = std::make_shared<CallAudioShared>();
  CallAudio audio_;
  std::shared_ptr<PendingCallAudio> opening_;  // while the devices are being opened
  Clock::time_point devices_asked_at_;
  std::shared_ptr<MicrophoneSend> send_;  // the microphone's callback holds it too

  GstElement* pipeline_ = nullptr;
  GstElement* webrtc_ = nullptr;
  VoiceSourcePad source_;  // the frames' way in
  Bridge* bridge_ = nullptr;
  GstPad* sink_pad_ = nullptr;  // the caller's, requested before its offer
  const std::uint32_t ssrc_ = g_random_int();
  std::string remote_sdp_;
  std::string local_sdp_;  // as set, for the media sections our candidates name
  std::optional<int> transport_cc_;  // the extension's id in our description, when it lists it
  std::vector<Json> pending_local_;
  bool signalled_ = false;
  bool connected_ = false;  // webrtcbin's peer connection
  bool ever_connected_ = false;
  bool link_up_ = false;  // as last raised: Connected or not
  bool media_stalled_ = false;
  GstWebRTCDTLSTransport* dtls_ = nullptr;  // watched once connected
  std::optional<Clock::time_point> peer_closed_at_;  // the peer's DTLS session closed
  bool failed_ = false;
  bool done_ = false;
};

void Sender::send(CallCommand command) {
  queue_->post([weak = session_, command = std::move(command)]() mutable {
    if (auto s = weak.lock()) s->command(std::move(command));
  });
}

}  // namespace

WebrtcCallSessions::WebrtcCallSessions(WebrtcOptions options)
    : options_(std::move(options)), openings_(std::make_shared<DeviceOpenings>()) {}

WebrtcCallSessions::~WebrtcCallSessions() { openings_->wait_until_none(); }

CallSessions::Started WebrtcCallSessions::start(CallSetup setup, std::optional<std::string> remote_offer,
                                                std::vector<Json> candidates, std::function<void(CallEvent)> sink) {
  auto queue = std::make_shared<JobQueue>();
  auto session = std::make_shared<Session>(options_, std::move(setup), std::move(remote_offer), std::move(candidates),
                                           std::move(sink), queue, openings_);
  auto sender = std::make_unique<Sender>(queue, session);
  if (!platform::start_detached_thread("call", [session]() mutable {
        session->run();
        session.reset();
      }))
    return std::string("поток звонка не запустился");
  return sender;
}

void WebrtcCallSessions::prepare() {
  static std::atomic<bool> asked{false};
  if (asked.exchange(true)) return;
  // Detached and counted: a certificate still being made when the program ends is left to the
  // process's end (platform::finish_process), not torn down under it.
  if (!platform::start_detached_thread("call-cert", [] { prepare_call_certificate(); })) asked = false;
}

}  // namespace zz::call
