/*
 * Puts Qt behind the shell's event loop, window view and desktop services. Loop work is bound to
 * the application object, so tasks run on its thread and are turned away while it does not exist.
 * Window calls go through window_ and do nothing when it is null. Sound and tray calls likewise
 * need their object; the tray icon is borrowed and arrives through set_tray_icon.
 */
#include "app/qt_shell.h"

#include <QCoreApplication>
#include <QTimer>

#include "foundation/theme_colors.h"
#include "platform/autostart.h"
#include "platform/desktop_qt.h"
#include "platform/sound_player_qt.h"
#include "platform/tray_icon_qt.h"
#include "platform/window_qt.h"

namespace zz::app {

bool QtUiLoop::hand_to_event_loop(std::function<void()> task) {
  QCoreApplication* app = QCoreApplication::instance();
  if (!app) return false;
  // Queued even when called on the application's own thread, so the task never runs inside this
  // call.
  return QMetaObject::invokeMethod(app, std::move(task), Qt::QueuedConnection);
}

void QtUiLoop::start_single_shot(std::chrono::milliseconds delay, std::function<void()> task) {
  QCoreApplication* app = QCoreApplication::instance();
  if (!app) return;
  // With the application as context, the task runs on its thread and is dropped if the application
  // object is destroyed first.
  QTimer::singleShot(delay, app, std::move(task));
}

void QtUiLoop::stop_event_loop() { QCoreApplication::quit(); }

bool QtMainWindow::is_active() const { return window_ && platform::window_is_active(window_); }

bool QtMainWindow::show() {
  if (!window_) return false;
  platform::show_and_raise(window_);
  // Reports the window's state after the request, not that the request was made.
  return window_->isVisible();
}

void QtMainWindow::hide() {
  if (window_) window_->hide();
}

void QtMainWindow::alert() {
  if (window_) platform::flash_window(window_);
}

void QtMainWindow::focus_composer_input() {
  if (window_) window_->focus_composer_input();
}

void QtMainWindow::scroll_message_list_to_end() {
  if (window_) window_->scroll_message_list_to_end();
}

void QtMainWindow::scroll_message_list_by(double distance) {
  if (window_) window_->scroll_message_list_by(distance);
}

QtDesktop::QtDesktop(QPointer<QQuickWindow> owner, std::unique_ptr<platform::SoundPlayer> sounds)
    : owner_(std::move(owner)), sounds_(std::move(sounds)) {}

// Defined here, where SoundPlayer is a complete type, because unique_ptr must delete it; the
// header only forward-declares the class.
QtDesktop::~QtDesktop() = default;

void QtDesktop::pick_photo(std::function<void(std::filesystem::path)> chosen) {
  // The file dialog runs its own loop: it opens after the current event, outside the
  // borrowed application state.
  QPointer<QQuickWindow> owner = owner_;
  // The capture holds a QPointer, not a raw pointer: if the window is destroyed before the timer
  // fires, owner.data() yields null.
  QTimer::singleShot(0, QCoreApplication::instance(), [owner, chosen = std::move(chosen)] {
    std::optional<std::filesystem::path> path = platform::pick_files_dialog(owner.data());
    // The choice is handed to the account like any other event: with the state borrowed.
    if (path) shell::with_app_state([&](shell::AppState&) { chosen(*path); });
  });
}

void QtDesktop::apply_theme_colors(const std::string& theme_id) {
  ui::ThemeColors::instance()->applyTheme(QString::fromStdString(theme_id));
}

void QtDesktop::play_message_sound() {
  if (sounds_) sounds_->play_message_sound();
}

void QtDesktop::play_ring(bool incoming) {
  if (sounds_) sounds_->play_ring_sound(incoming);
}

void QtDesktop::stop_ring() {
  if (sounds_) sounds_->stop_ring();
}

bool QtDesktop::autostart_enabled() const { return platform::autostart_enabled(); }

bool QtDesktop::set_autostart(bool on) { return platform::set_autostart(on); }

void QtDesktop::set_tray_tooltip(const std::string& text) {
  if (tray_) tray_->set_tooltip(text);
}

void QtDesktop::remove_tray_icon() {
  if (tray_) tray_->remove();
}

void QtDesktop::show_tray_balloon(const std::string& title, const std::string& body) {
  if (tray_) tray_->show_balloon(title, body);
}

}  // namespace zz::app
