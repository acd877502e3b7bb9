/*
 * Forwards the desktop services to the platform code. The sound player is owned here and the tray
 * icon is only borrowed, arriving through set_tray_icon; either may be null, and its calls then do
 * nothing.
 */
#include "app/qt_desktop.h"

#include "app/file_dialog_picker.h"
#include "foundation/theme_colors.h"
#include "platform/autostart.h"
#include "platform/sound_player_qt.h"
#include "platform/tray_icon_qt.h"

namespace zz::app {

QtDesktop::QtDesktop(QPointer<QQuickWindow> owner, std::unique_ptr<platform::SoundPlayer> sounds)
    : owner_(std::move(owner)), sounds_(std::move(sounds)) {}

// Defined here because the header only declares SoundPlayer, and unique_ptr needs the complete
// type to destroy it.
QtDesktop::~QtDesktop() = default;

void QtDesktop::pick_photo(std::function<void(std::filesystem::path)> chosen) {
  // Returns before the dialog opens: chosen runs later with the state borrowed, or not at all
  // after a cancel. The lambda turns the picker's string into a path.
  file_dialog_picker(owner_)([chosen = std::move(chosen)](const std::string& path) { chosen(path); });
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
