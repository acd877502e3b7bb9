#pragma once

// The desktop services over Qt.

#include <QPointer>
#include <QQuickWindow>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "platform/desktop.h"

namespace zz::platform {
class TrayIcon;
class SoundPlayer;
}  // namespace zz::platform

namespace zz::app {

// The desktop services over Qt: file dialog, theme colours, sounds, autostart entry and the
// tray icon (which may come later than the state, or never).
class QtDesktop final : public platform::Desktop {
 public:
  QtDesktop(QPointer<QQuickWindow> owner, std::unique_ptr<platform::SoundPlayer> sounds);
  ~QtDesktop() override;
  void set_tray_icon(platform::TrayIcon* icon) { tray_ = icon; }

  void pick_photo(std::function<void(std::filesystem::path)> chosen) override;
  void apply_theme_colors(const std::string& theme_id) override;
  void play_message_sound() override;
  bool autostart_enabled() const override;
  bool set_autostart(bool on) override;
  void set_tray_tooltip(const std::string& text) override;
  void remove_tray_icon() override;
  void show_tray_balloon(const std::string& title, const std::string& body) override;
  // The call's looping ring (incoming) or ringback, and its end.
  void play_ring(bool incoming);
  void stop_ring();

 private:
  QPointer<QQuickWindow> owner_;
  std::unique_ptr<platform::SoundPlayer> sounds_;
  platform::TrayIcon* tray_ = nullptr;
};

}  // namespace zz::app
