// The media session's making and life (its other members are in webrtc_negotiation.cpp and
// webrtc_link.cpp): the pipeline built around webrtcbin and the devices opened beside it, the
// thread's loop of jobs and checks, the bus and element hooks, and the teardown; and the
// sessions' start, each on a thread of its own.

#define GST_USE_UNSTABLE_API
#include "call/webrtc_session.h"

#include <gst/gst.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <deque>
#include <mutex>

#include "audio/gst_device_layer.h"
#include "call/call_elements.h"
#include "call/ice.h"
#include "call/media_session.h"
#include "call/receive_queue.h"
#include "call/sdp_media.h"
#include "call/srtp_cipher.h"
#include "call/voice_packet_tap.h"
#include "platform/threads.h"

namespace zz::call {

namespace {

using detail::Session;

// How often the call thread checks the media while the microphone sends the frames: each
// wake-up of a thread costs more than the checks, and half a second more before a stall or a
// gone peer is noticed is nothing beside their own limits.
constexpr auto kWatchPeriod = std::chrono::milliseconds(500);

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

void Sender::send(CallCommand command) {
  queue_->post([weak = session_, command = std::move(command)]() mutable {
    if (auto s = weak.lock()) s->command(std::move(command));
  });
}

}  // namespace

namespace detail {

Session::Session(WebrtcOptions options, CallSetup setup, std::optional<std::string> remote_offer,
                 std::vector<Json> candidates, std::function<void(CallEvent)> sink, std::shared_ptr<JobQueue> queue,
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

void Session::run() {
  if (auto failure = start()) {
    fail(*failure);
  } else {
    loop();
  }
  teardown();
}

void Session::command(CallCommand command) {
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

std::optional<std::string> Session::start() {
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
      " ! capsfilter name=rtpcaps caps=application/x-rtp,media=audio,encoding-name=OPUS,payload=" + std::to_string(pt) +
      ",clock-rate=48000 " + (remote_offer_ ? "! " : "") + "webrtcbin name=webrtc bundle-policy=max-bundle";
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

void Session::devices_ready() {
  std::optional<PendingCallAudio::Result> opened = opening_ ? opening_->take() : std::nullopt;
  if (!opened) return;
  opening_.reset();
  if (auto* error = std::get_if<std::string>(&*opened)) return fail("звук: " + *error);
  audio_ = std::move(std::get<CallAudio>(*opened));
  trace("sound devices: open");
  if (!audio_.has_microphone()) sink_({0, CallEvent::NoMicrophone{audio_.microphone_problem()}});
}

void Session::check_devices(Clock::time_point now) {
  if (!opening_ || now - devices_asked_at_ < kAudioStartWait) return;
  opening_->abandon();
  opening_.reset();
  fail("звук: звуковое устройство не ответило");
}

std::optional<std::string> Session::link_sender() {
  GstElement* caps = gst_bin_get_by_name(GST_BIN(pipeline_), "rtpcaps");
  GstPad* src = caps ? gst_element_get_static_pad(caps, "src") : nullptr;
  const bool linked = src && gst_pad_link(src, sink_pad_) == GST_PAD_LINK_OK;
  if (src) gst_object_unref(src);
  if (caps) gst_object_unref(caps);
  if (!linked) return std::string("не удалось собрать звонок: звук не подключён");
  return std::nullopt;
}

void Session::remote_track(guint session) {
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

void Session::start_sending() {
  if (!send_ || !source_.made()) return;
  send_->set_output(source_.output(pipeline_));
}

void Session::watch_bus() {
  GstBus* bus = gst_element_get_bus(pipeline_);
  gst_bus_set_sync_handler(bus, &Session::on_bus_message, bridge(), nullptr);
  gst_object_unref(bus);
}

void Session::unwatch_bus() {
  GstBus* bus = gst_element_get_bus(pipeline_);
  gst_bus_set_sync_handler(bus, nullptr, nullptr, nullptr);
  gst_object_unref(bus);
}

GstBusSyncReply Session::on_bus_message(GstBus*, GstMessage* msg, gpointer data) {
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

void Session::loop() {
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

void Session::teardown() {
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

Session::Bridge* Session::bridge() {
  if (!bridge_) {
    bridge_ = new Bridge();
    bridge_->queue = queue_;
    bridge_->session = weak_from_this();
    bridge_->sink = sink_;
  }
  return bridge_;
}

void Session::pass_frames_unheld() {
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

void Session::on_element_added(GstBin*, GstBin*, GstElement* element, gpointer) {
  GstElementFactory* factory = gst_element_get_factory(element);
  if (factory && std::strcmp(GST_OBJECT_NAME(factory), "clocksync") == 0) g_object_set(element, "sync", FALSE, nullptr);
  if (is_transport_receive_queue(element)) pass_packets_past(element);
}

void Session::on_new_jitterbuffer(GstElement*, GstElement* jitterbuffer, guint session, guint, gpointer data) {
  auto* bridge = static_cast<Bridge*>(data);
  tap_voice_packets(jitterbuffer, bridge->payload_type, &Bridge::on_payload, bridge);
  bridge->post([session](Session& s) { s.remote_track(session); });
}

}  // namespace detail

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
