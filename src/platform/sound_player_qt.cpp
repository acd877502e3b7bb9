/*
 * Finds the desktop's sound files and plays them through GStreamer's playbin. The ring runs on the
 * window thread: starting it also starts a timer that polls its bus, and the poll loops the ring,
 * closes it on an end or error, and stops the timer once nothing plays. A message sound goes to a
 * detached thread that blocks on its own player's bus instead. The two threads meet in one shared
 * state, where the asked flag, set before the thread starts and cleared as its last step, decides
 * who may touch the message player.
 */
#include "platform/sound_player_qt.h"

#include <gst/gst.h>

#include <mutex>

#include "desktop_files/desktop_files.h"
#include "platform/threads.h"
#include "platform/trace.h"

namespace zz::platform {
namespace {

// The static is initialised once even when the window thread and the sound thread arrive together;
// a failed init is remembered and traced a single time.
bool gst_ready() {
  static const bool ok = [] {
    GError* error = nullptr;
    const bool r = gst_init_check(nullptr, nullptr, &error) != FALSE;
    if (error != nullptr) {
      trace(std::string("sound: GStreamer unavailable: ") + error->message);
      g_error_free(error);
    }
    return r;
  }();
  return ok;
}

// A player of sounds alone (no video branch, no subtitles) into `audio_sink` (empty: the
// desktop's default); nullptr without GStreamer's playbin.
GstElement* make_player(const char* name, const std::string& audio_sink) {
  if (!gst_ready()) return nullptr;
  GstElement* player = gst_element_factory_make("playbin", name);
  if (player == nullptr) {
    trace("sound: no playbin element");
    return nullptr;
  }
  g_object_set(player, "flags", 0x02, nullptr);
  if (!audio_sink.empty()) {
    // When no element of that name can be made, the property stays unset and playbin picks its own
    // sink.
    if (GstElement* sink = gst_element_factory_make(audio_sink.c_str(), nullptr))
      g_object_set(player, "audio-sink", sink, nullptr);
  }
  return player;
}

// Plays `file` from its start; false when it could not.
bool start_playing(GstElement* player, const std::filesystem::path& file) {
  gchar* uri = g_filename_to_uri(file.c_str(), nullptr, nullptr);
  if (uri == nullptr) return false;
  // Back to NULL first: playbin takes a new uri only when stopped, and a sound played before then
  // starts from its beginning again.
  gst_element_set_state(player, GST_STATE_NULL);
  g_object_set(player, "uri", uri, nullptr);
  g_free(uri);
  // The change may finish later, so true means only that it did not fail at once; later errors
  // arrive on the bus.
  return gst_element_set_state(player, GST_STATE_PLAYING) != GST_STATE_CHANGE_FAILURE;
}

void trace_error(GstMessage* m) {
  GError* error = nullptr;
  gst_message_parse_error(m, &error, nullptr);
  trace(std::string("sound: ") + (error != nullptr ? error->message : "playback error"));
  if (error != nullptr) g_error_free(error);
}

bool is_playing(GstElement* e) {
  if (e == nullptr) return false;
  GstState state = GST_STATE_NULL;
  GstState pending = GST_STATE_VOID_PENDING;
  // A timeout of 0 asks without waiting. A pending PLAYING counts too, or a ring still opening its
  // device would look finished and poll_bus would stop its timer.
  gst_element_get_state(e, &state, &pending, 0);
  return state == GST_STATE_PLAYING || pending == GST_STATE_PLAYING;
}

}  // namespace

std::optional<std::filesystem::path> first_existing(const std::vector<std::filesystem::path>& files) {
  for (const auto& f : files) {
    std::error_code ec;
    if (std::filesystem::is_regular_file(f, ec)) return f;
  }
  return std::nullopt;
}

// What the window thread and the message sound's thread share. The player is the sound
// thread's alone while a sound is asked; one such thread runs at a time.
struct SoundPlayer::MessageSound {
  std::string audio_sink;
  std::mutex mutex;
  bool asked = false;        // from the asking until the sound is closed
  bool leaving = false;      // the player goes: a sound playing stops
  bool unavailable = false;  // no playbin: no sound can be had
  std::filesystem::path file;
  GstElement* player = nullptr;

  // Runs with the last shared_ptr, the window's or the sound thread's, whichever goes later. An
  // element must be in NULL before its last reference is dropped.
  ~MessageSound() {
    if (player == nullptr) return;
    gst_element_set_state(player, GST_STATE_NULL);
    gst_object_unref(player);
  }
};

void SoundPlayer::play_message_on_its_thread(MessageSound& sound) {
  std::filesystem::path file;
  {
    std::lock_guard lock(sound.mutex);
    file = sound.file;
  }
  // Made at the first sound and kept for the next ones. No lock is needed here, because asked
  // stays true until this function ends and so no second sound thread exists.
  if (sound.player == nullptr) sound.player = make_player("message-sound", sound.audio_sink);
  if (sound.player != nullptr && start_playing(sound.player, file)) {
    GstBus* bus = gst_element_get_bus(sound.player);
    while (true) {
      // Its end or its failure, looked for every tenth of a second for the player's going.
      if (GstMessage* m = gst_bus_timed_pop_filtered(
              bus, 100 * GST_MSECOND, static_cast<GstMessageType>(GST_MESSAGE_EOS | GST_MESSAGE_ERROR))) {
        if (GST_MESSAGE_TYPE(m) == GST_MESSAGE_ERROR) trace_error(m);
        gst_message_unref(m);
        break;
      }
      // Held only for the check, not for the wait on the bus, so the window thread is not kept
      // waiting for a tenth of a second.
      std::lock_guard lock(sound.mutex);
      if (sound.leaving) break;
    }
    gst_object_unref(bus);
  }
  // The device is closed before asked is cleared: from then on the next sound's thread may use the
  // same player.
  if (sound.player != nullptr) gst_element_set_state(sound.player, GST_STATE_NULL);
  std::lock_guard lock(sound.mutex);
  // Once set, this lasts: play_message_sound then answers false before starting a thread.
  sound.unavailable = sound.player == nullptr;
  sound.asked = false;
}

SoundPlayer::SoundPlayer(QObject* parent) : SoundPlayer(Options{}, parent) {}

SoundPlayer::SoundPlayer(Options options, QObject* parent)
    : QObject(parent), options_(std::move(options)), message_(std::make_shared<MessageSound>()) {
  message_->audio_sink = options_.audio_sink;
  bus_timer_.setInterval(50);
  connect(&bus_timer_, &QTimer::timeout, this, &SoundPlayer::poll_bus);
}

SoundPlayer::~SoundPlayer() {
  {
    // The thread is not joined. It holds its own reference to the shared state and sees the flag
    // at its next check.
    std::lock_guard lock(message_->mutex);
    message_->leaving = true;
  }
  if (ring_ != nullptr) {
    gst_element_set_state(ring_, GST_STATE_NULL);
    gst_object_unref(ring_);
  }
}

bool SoundPlayer::start(GstElement* player, const std::filesystem::path& file) {
  if (player == nullptr) return false;
  const bool ok = start_playing(player, file);
  if (ok) bus_timer_.start();
  return ok;
}

bool SoundPlayer::play_message_sound() {
  {
    std::lock_guard lock(message_->mutex);
    if (message_->unavailable) return false;
    // The lock may be released after this check, as only this method sets asked to true; the sound
    // thread only clears it.
    if (message_->asked) return true;
  }
  auto file = first_existing(desktop_files::sound_file_candidates(desktop_files::SoundKind::message));
  if (!file) return false;
  {
    // Both are written before the thread starts, since it reads the file first and clears asked
    // last.
    std::lock_guard lock(message_->mutex);
    message_->asked = true;
    message_->file = *file;
  }
  if (start_detached_thread("message-sound", [sound = message_] { play_message_on_its_thread(*sound); })) return true;
  // No thread will clear the flag, so it is taken back here; otherwise every later call would
  // answer true without a sound.
  std::lock_guard lock(message_->mutex);
  message_->asked = false;
  return false;
}

bool SoundPlayer::play_ring_sound(bool incoming) {
  auto file = first_existing(desktop_files::sound_file_candidates(
      incoming ? desktop_files::SoundKind::ring_incoming : desktop_files::SoundKind::ring_outgoing));
  // Decided before the alert is tried, so the alert standing in for an incoming ring plays once
  // and does not loop.
  ring_loops_ = file.has_value();
  if (!file && incoming) file = first_existing(desktop_files::sound_file_candidates(desktop_files::SoundKind::alert));
  if (!file) {
    ring_file_.clear();
    return false;
  }
  ring_file_ = *file;
  if (ring_ == nullptr) ring_ = make_player("ring-sound", options_.audio_sink);
  return start(ring_, *file);
}

void SoundPlayer::stop_ring() {
  // The player is kept for the next ring. The timer is left to poll_bus, which stops it when it
  // finds nothing playing.
  ring_loops_ = false;
  if (ring_ != nullptr) gst_element_set_state(ring_, GST_STATE_NULL);
}

bool SoundPlayer::ring_playing() const { return is_playing(ring_); }

bool SoundPlayer::message_playing() const {
  std::lock_guard lock(message_->mutex);
  return message_->asked;
}

void SoundPlayer::poll_bus() {
  if (ring_ == nullptr) {
    bus_timer_.stop();
    return;
  }
  GstBus* bus = gst_element_get_bus(ring_);
  // Takes what is waiting without blocking. An end while looping seeks back to 0 and leaves the
  // player in PLAYING; an error, or the end of an alert, closes it.
  while (GstMessage* m = gst_bus_pop_filtered(bus, static_cast<GstMessageType>(GST_MESSAGE_EOS | GST_MESSAGE_ERROR))) {
    if (GST_MESSAGE_TYPE(m) == GST_MESSAGE_EOS && ring_loops_) {
      // Loop the ring from its start.
      gst_element_seek_simple(ring_, GST_FORMAT_TIME, static_cast<GstSeekFlags>(GST_SEEK_FLAG_FLUSH), 0);
    } else {
      if (GST_MESSAGE_TYPE(m) == GST_MESSAGE_ERROR) trace_error(m);
      gst_element_set_state(ring_, GST_STATE_NULL);
    }
    gst_message_unref(m);
  }
  gst_object_unref(bus);
  if (!is_playing(ring_)) bus_timer_.stop();
}

}  // namespace zz::platform
