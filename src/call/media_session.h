#pragma once

// One call's media session on webrtcbin, behind WebrtcCallSessions (call/webrtc_session.h), for
// the call module alone: it runs on the thread "call", and webrtcbin's callbacks reach it as jobs
// of its queue through a bridge. Its members are defined in three files: webrtc_session.cpp the
// pipeline's making, the thread's loop and the teardown; webrtc_negotiation.cpp the descriptions,
// the candidates and the ICE agent; webrtc_link.cpp the connection's state, the watch of the
// peer's packets and of its DTLS session.

#ifndef GST_USE_UNSTABLE_API
#define GST_USE_UNSTABLE_API
#endif
#include <gst/gst.h>
#include <gst/webrtc/webrtc.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "call/audio_ring.h"
#include "call/call_audio.h"
#include "call/call_host.h"
#include "call/job_queue.h"
#include "call/level_reports.h"
#include "call/opus_audio.h"
#include "call/signalling.h"
#include "call/voice_source_pad.h"
#include "call/webrtc_session.h"

namespace zz::call::detail {

using Clock = std::chrono::steady_clock;

class Session : public std::enable_shared_from_this<Session> {
 public:
  Session(WebrtcOptions options, CallSetup setup, std::optional<std::string> remote_offer, std::vector<Json> candidates,
          std::function<void(CallEvent)> sink, std::shared_ptr<JobQueue> queue,
          std::shared_ptr<DeviceOpenings> openings);

  ~Session() { teardown(); }

  // The body of the thread "call".
  void run();

  void command(CallCommand command);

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

  std::optional<std::string> start();

  // The devices answered: the call goes on with them, or fails with why they could not play.
  void devices_ready();

  // Devices that have not answered within kAudioStartWait end the call; what they open later
  // is closed at once.
  void check_devices(Clock::time_point now);

  // libnice's defaults: no UPnP mapping requests and no TCP candidates for a voice call.
  void tune_ice_agent();

  std::optional<std::string> answer_offer();

  std::optional<std::string> make_offer();

  // Links the payloader to the pad the offer was made for.
  std::optional<std::string> link_sender();

  void local_signalled();

  void remote_answer(const std::string& text);

  void remote_candidate(const Json& value);

  void local_candidate(const std::string& line, guint mline);

  // The kind of the transceiver whose RTP session carries a stream of the peer's.
  void remote_track(guint session);

  void state_changed(GstWebRTCPeerConnectionState state);

  // The call is up while the peer connection is and the peer's packets arrive; each change
  // is raised once, a loss only after the call was first up (before, it is still connecting).
  void link_changed();

  // A path that stopped carrying packets. The peer sends a packet every 20 ms, silence and
  // mute included, and so do we. The ICE layer does not notice a loss of seconds: its
  // keep-alives are unanswered indications some 20 s apart (made answered checks with
  // "keepalive-conncheck", a missing answer tells only after some 45 s), and webrtcbin keeps
  // reporting connected. Checked from the first packet on, so a peer that never sent one is
  // not taken as lost.
  void check_media(Clock::time_point now);

  // A peer that is gone ends the call as a failed connection, as ICE's own failure does: no
  // packet for kPeerGoneLimit once media flowed (ICE's checks notice a lost path only after
  // tens of seconds, and webrtcbin keeps reporting connected meanwhile), or its DTLS session
  // closed and no hang-up came within kPeerClosedGrace.
  void check_peer_gone(Clock::time_point now);

  // The DTLS transport's state: a peer that leaves a call closes it (close_notify), which
  // webrtcbin's connection state does not show.
  void watch_dtls();

  void dtls_state_changed(GstWebRTCDTLSTransportState state);

  // Which kinds of candidates the connection runs over (a relay pair shows a TURN server is
  // in use). Read from webrtcbin's statistics only when there is a trace to write it to.
  void trace_selected_pair();

  // The peer's packets flow again after a stall (told by the receiving thread).
  void media_flowing();

  // When the last packet came from the peer (none yet: nothing).
  std::optional<Clock::time_point> last_packet_at() const;

  // Frames are sent only while connected: a backlog made before would arrive as a burst and
  // stay as delay, so the microphone's sound is dropped until then. Sending goes on while no
  // packets arrive: the peer waits for ours in the same way, and they show the path is back.
  // Packets are pushed on the microphone's thread (or the call thread's, while it is quiet),
  // one at a time under the sender's lock; the source stays until teardown has stopped them.
  void start_sending();

  // The pipeline's errors reach the loop as jobs, straight from the thread that posts them;
  // every other message is dropped there. Nothing is queued on the bus, so
  // the loop never has to look at it.
  void watch_bus();
  void unwatch_bus();
  static GstBusSyncReply on_bus_message(GstBus*, GstMessage* msg, gpointer data);

  // The call thread wakes for its jobs and for the checks every kWatchPeriod; every 20 ms only
  // while it sends the frames itself (the microphone is quiet).
  void loop();

  void teardown();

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
    LevelReports level_reports;              // which levels go on to the window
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
  Bridge* bridge();

  static void on_ice_candidate(GstElement*, guint mline, gchar* line, gpointer data);
  static void on_state(GstElement* webrtc, GParamSpec*, gpointer data);
  static void on_dtls_state(GObject* transport, GParamSpec*, gpointer data);
  // webrtcbin holds each frame that goes in until the clock reaches its time (a clock sync
  // on each of its inputs, there to pace a source that is not live). Ours is the microphone,
  // which paces itself: frames go on as they come. Held, they cost the sending thread a
  // timed wait per frame, and the frames of one device buffer go out a frame apart instead of
  // together, as added delay. Its inputs are made with the pipeline (the answer's) or later
  // (the caller's, before its offer): both are caught.
  void pass_frames_unheld();
  // The transport's receive queue is passed while the way behind it is open (see
  // receive_queue.h): the peer's packets are then decrypted and decoded on the thread that
  // reads them from the socket, one wake-up a packet instead of two.
  static void on_element_added(GstBin*, GstBin*, GstElement* element, gpointer);
  // A stream of the peer's is where its track arrives: the packets stop at the tap, so
  // webrtcbin never adds a pad for it.
  static void on_new_jitterbuffer(GstElement*, GstElement* jitterbuffer, guint session, guint, gpointer data);
  // The ICE layer's state under the connection's, for the trace only.
  static void on_ice_state(GstElement* webrtc, GParamSpec*, gpointer data);
  static const char* ice_state_word(GstWebRTCICEConnectionState state);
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
  std::string local_sdp_;            // as set, for the media sections our candidates name
  std::optional<int> transport_cc_;  // the extension's id in our description, when it lists it
  std::vector<Json> pending_local_;
  bool signalled_ = false;
  bool connected_ = false;  // webrtcbin's peer connection
  bool ever_connected_ = false;
  bool link_up_ = false;  // as last raised: Connected or not
  bool media_stalled_ = false;
  GstWebRTCDTLSTransport* dtls_ = nullptr;           // watched once connected
  std::optional<Clock::time_point> peer_closed_at_;  // the peer's DTLS session closed
  bool failed_ = false;
  bool done_ = false;
};

}  // namespace zz::call::detail
