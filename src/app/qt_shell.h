#pragma once

// The toolkit side of the shell: the event loop behind the hand-back, the main window behind
// the logic's typed window view, and the desktop services over Qt.

#include <QPointer>
#include <QQuickWindow>
#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "main_window/qt_root_view.h"
#include "platform/desktop.h"
#include "shell/ui_thread.h"

namespace zz::platform {
class TrayIcon;
class SoundPlayer;
}  // namespace zz::platform

namespace zz::app {

// Posts work into the application object's event loop (queued, so work of one thread keeps
// its order). Work handed over while no application object exists is refused.
class QtUiLoop : public shell::UiLoop {
 public:
  bool hand_to_event_loop(std::function<void()> task) override;
  void start_single_shot(std::chrono::milliseconds delay, std::function<void()> task) override;
  void stop_event_loop() override;
};

// The program's window: the generated typed view over the QML root, with the window
// operations the desktop layer provides.
class QtMainWindow final : public ui::QtRootView {
 public:
  explicit QtMainWindow(ui::AppWindowBase* window) : QtRootView(window) {}
  bool is_active() const override;
  bool show() override;
  void hide() override;
  void alert() override;
  void focus_composer_input() override;
  void scroll_message_list_to_end() override;
  void scroll_message_list_by(double distance) override;
};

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
