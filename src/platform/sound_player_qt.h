#pragma once

#include <QObject>
#include <QTimer>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

typedef struct _GstElement GstElement;

// The message sound and the call rings, played from the desktop's sound theme through
// GStreamer. The ring and the message sound have players of their own, so a message
// arriving during a ringing call does not cut the ring. The message sound plays on a thread
// of its own (started for it, ending with it): opening and closing the audio device waits on
// the sound server or the devices' probe, which a window thread doing it for each message
// of a burst was held by.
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

  // The short new-message sound, handed to its thread; false when no sound file or no audio
  // could be had. Asked while it is started or plays, it is not started again: the sound
  // heard tells of the messages of a burst together, not cut and started for each.
  bool play_message_sound();
  // Starts the looping ring. A missing incoming ring plays the short alert once instead;
  // a missing outgoing ring stays silent.
  bool play_ring_sound(bool incoming);
  void stop_ring();

  bool ring_playing() const;
  // From the message sound's asking until its thread has closed it.
  bool message_playing() const;
  // The file the ring (or the alert standing in for it) plays; empty when none.
  std::filesystem::path ring_file() const { return ring_file_; }

 private:
  struct MessageSound;
  // The message sound's thread: plays it to its end (or the player's going) and closes it.
  static void play_message_on_its_thread(MessageSound& sound);
  bool start(GstElement* player, const std::filesystem::path& file);
  void poll_bus();

  Options options_;
  // Shared with the thread that plays it, which may outlive the player by a moment.
  std::shared_ptr<MessageSound> message_;
  GstElement* ring_ = nullptr;
  bool ring_loops_ = false;
  std::filesystem::path ring_file_;
  QTimer bus_timer_;
};

// The first existing candidate file, or nullopt.
std::optional<std::filesystem::path> first_existing(const std::vector<std::filesystem::path>& files);

}  // namespace zz::platform
