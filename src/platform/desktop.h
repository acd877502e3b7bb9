#pragma once

// What the logic asks of the desktop: the file dialog, theme colours, sounds, start with the
// desktop session and the tray icon. No toolkit here; the program implements it with Qt and
// the tests with a recording fake. UI thread only.

#include <filesystem>
#include <functional>
#include <string>

namespace zz::platform {

class Desktop {
 public:
  virtual ~Desktop() = default;
  // Opens the photo file dialog after the current event has been handled (the dialog runs
  // its own loop); `chosen` gets the picked file on the UI thread, and is not called when
  // the dialog is cancelled.
  virtual void pick_photo(std::function<void(std::filesystem::path)> chosen) = 0;
  virtual void apply_theme_colors(const std::string& theme_id) = 0;
  virtual void play_message_sound() = 0;
  virtual bool autostart_enabled() const = 0;
  // False when the entry could not be written or removed.
  virtual bool set_autostart(bool on) = 0;
  virtual void set_tray_tooltip(const std::string& text) = 0;
  virtual void remove_tray_icon() = 0;
  // A notification balloon of the tray icon (nothing without one).
  virtual void show_tray_balloon(const std::string& title, const std::string& body) = 0;
};

}  // namespace zz::platform
