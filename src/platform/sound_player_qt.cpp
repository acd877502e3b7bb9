#include "platform/sound_player_qt.h"

#include <gst/gst.h>

#include "platform/trace.h"
#include "desktop_files/desktop_files.h"

namespace zz::platform {
namespace {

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

bool is_playing(GstElement* e) {
  if (e == nullptr) return false;
  GstState state = GST_STATE_NULL;
  GstState pending = GST_STATE_VOID_PENDING;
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

SoundPlayer::SoundPlayer(QObject* parent) : SoundPlayer(Options{}, parent) {}

SoundPlayer::SoundPlayer(Options options, QObject* parent)
    : QObject(parent), options_(std::move(options)) {
  bus_timer_.setInterval(50);
  connect(&bus_timer_, &QTimer::timeout, this, &SoundPlayer::poll_bus);
}

SoundPlayer::~SoundPlayer() {
  for (GstElement* e : {message_, ring_}) {
    if (e == nullptr) continue;
    gst_element_set_state(e, GST_STATE_NULL);
    gst_object_unref(e);
  }
}

GstElement* SoundPlayer::make_player(const char* name) {
  if (!gst_ready()) return nullptr;
  GstElement* player = gst_element_factory_make("playbin", name);
  if (player == nullptr) {
    trace("sound: no playbin element");
    return nullptr;
  }
  // Sounds only: no video branch, no subtitles.
  g_object_set(player, "flags", 0x02, nullptr);
  if (!options_.audio_sink.empty()) {
    if (GstElement* sink = gst_element_factory_make(options_.audio_sink.c_str(), nullptr))
      g_object_set(player, "audio-sink", sink, nullptr);
  }
  return player;
}

bool SoundPlayer::start(GstElement* player, const std::filesystem::path& file) {
  if (player == nullptr) return false;
  gchar* uri = g_filename_to_uri(file.c_str(), nullptr, nullptr);
  if (uri == nullptr) return false;
  gst_element_set_state(player, GST_STATE_NULL);
  g_object_set(player, "uri", uri, nullptr);
  g_free(uri);
  const bool ok = gst_element_set_state(player, GST_STATE_PLAYING) != GST_STATE_CHANGE_FAILURE;
  if (ok) bus_timer_.start();
  return ok;
}

bool SoundPlayer::play_message_sound() {
  auto file = first_existing(desktop_files::sound_file_candidates(desktop_files::SoundKind::message));
  if (!file) return false;
  if (message_ == nullptr) message_ = make_player("message-sound");
  return start(message_, *file);
}

bool SoundPlayer::play_ring_sound(bool incoming) {
  auto file = first_existing(desktop_files::sound_file_candidates(
      incoming ? desktop_files::SoundKind::ring_incoming : desktop_files::SoundKind::ring_outgoing));
  ring_loops_ = file.has_value();
  if (!file && incoming) file = first_existing(desktop_files::sound_file_candidates(desktop_files::SoundKind::alert));
  if (!file) {
    ring_file_.clear();
    return false;
  }
  ring_file_ = *file;
  if (ring_ == nullptr) ring_ = make_player("ring-sound");
  return start(ring_, *file);
}

void SoundPlayer::stop_ring() {
  ring_loops_ = false;
  if (ring_ != nullptr) gst_element_set_state(ring_, GST_STATE_NULL);
}

bool SoundPlayer::ring_playing() const { return is_playing(ring_); }
bool SoundPlayer::message_playing() const { return is_playing(message_); }

void SoundPlayer::poll_bus() {
  bool any = false;
  for (GstElement* player : {message_, ring_}) {
    if (player == nullptr) continue;
    GstBus* bus = gst_element_get_bus(player);
    while (GstMessage* m = gst_bus_pop_filtered(
               bus, static_cast<GstMessageType>(GST_MESSAGE_EOS | GST_MESSAGE_ERROR))) {
      if (GST_MESSAGE_TYPE(m) == GST_MESSAGE_EOS && player == ring_ && ring_loops_) {
        // Loop the ring from its start.
        gst_element_seek_simple(player, GST_FORMAT_TIME,
                                static_cast<GstSeekFlags>(GST_SEEK_FLAG_FLUSH), 0);
      } else {
        if (GST_MESSAGE_TYPE(m) == GST_MESSAGE_ERROR) {
          GError* error = nullptr;
          gst_message_parse_error(m, &error, nullptr);
          trace(std::string("sound: ") + (error != nullptr ? error->message : "playback error"));
          if (error != nullptr) g_error_free(error);
        }
        gst_element_set_state(player, GST_STATE_NULL);
      }
      gst_message_unref(m);
    }
    gst_object_unref(bus);
    any = any || is_playing(player);
  }
  if (!any) bus_timer_.stop();
}

}  // namespace zz::platform
