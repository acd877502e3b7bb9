#pragma once

#include <QObject>
#include <QTimer>
#include <filesystem>
#include <optional>
#include <string>

typedef struct _GstElement GstElement;

// The message sound and the call rings, played from the desktop's sound theme through
// GStreamer. The ring and the message sound have players of their own, so a message
// arriving during a ringing call does not cut the ring.
namespace zz::platform {

class SoundPlayer : public QObject {
  Q_OBJECT

 public:
  struct Options {
    // GStreamer audio sink; empty: the desktop's default ("autoaudiosink").
    std::string audio_sink;
  };

  explicit SoundPlayer(QObject* parent = nullptr);
  SoundPlayer(Options options, QObject* parent);
  ~SoundPlayer() override;

  // The short new-message sound; false when no sound file or no audio could be had.
  bool play_message_sound();
  // Starts the looping ring. A missing incoming ring plays the short alert once instead;
  // a missing outgoing ring stays silent.
  bool play_ring_sound(bool incoming);
  void stop_ring();

  bool ring_playing() const;
  bool message_playing() const;
  // The file the ring (or the alert standing in for it) plays; empty when none.
  std::filesystem::path ring_file() const { return ring_file_; }

 private:
  GstElement* make_player(const char* name);
  bool start(GstElement* player, const std::filesystem::path& file);
  void poll_bus();

  Options options_;
  GstElement* message_ = nullptr;
  GstElement* ring_ = nullptr;
  bool ring_loops_ = false;
  std::filesystem::path ring_file_;
  QTimer bus_timer_;
};

// The first existing candidate file, or nullopt.
std::optional<std::filesystem::path> first_existing(const std::vector<std::filesystem::path>& files);

}  // namespace zz::platform
