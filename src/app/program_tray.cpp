/*
 * Draws the tray icon and brings its events to the UI thread, where each becomes an action on the
 * window, chats, autostart entry or program. The icon's callbacks and post_event share a slot
 * holding the icon's raw pointer, which create() fills and remove() nulls. Posted events hold the
 * slot and not this object, so one still queued can run after the removal. create() must come
 * before hide_window_on_close(), whose handlers use the icon.
 */
#include "app/program_tray.h"

#include <QFont>
#include <QIcon>
#include <QPainter>
#include <QPixmap>
#include <optional>
#include <string>

#include "chats/chats_feature.h"
#include "platform/autostart.h"
#include "platform/tray_icon_qt.h"
#include "platform/window_qt.h"
#include "shell/app_state.h"
#include "shell/ui_thread.h"
#include "shell/window_helpers.h"
#include "tray/tray_actions.h"

namespace zz::app {

namespace {

// The program's letter on its accent colour.
QIcon program_icon() {
  QIcon icon;
  for (int size : {16, 22, 24, 32, 48, 64}) {
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(QColor(0x2A, 0x7F, 0xD4));
    p.setPen(Qt::NoPen);
    p.drawEllipse(0, 0, size, size);
    QFont font;
    font.setBold(true);
    // Integer arithmetic rounds down: the 16-pixel icon gets a 9-pixel letter, the 64-pixel one
    // 38.
    font.setPixelSize(size * 6 / 10);
    p.setFont(font);
    p.setPen(Qt::white);
    p.drawText(QRect(0, 0, size, size), Qt::AlignCenter, QStringLiteral("Z"));
    p.end();
    icon.addPixmap(pixmap);
  }
  return icon;
}

// The actions refer to the borrowed state, so they must not be kept beyond this call.
void on_tray_event(shell::AppState& s, tray::TrayEvent event, platform::TrayIcon* icon) {
  tray::TrayEventActions actions;
  actions.show_main_window = [&s] { shell::show_main_window(s); };
  actions.take_balloon_chat_id = [&s] {
    std::optional<std::string> chat = std::move(s.balloon_chat_id);
    // A moved-from optional still counts as holding a value; the reset makes the next take find
    // none.
    s.balloon_chat_id.reset();
    return chat;
  };
  actions.open_chat = [&s](const std::string& chat_id) {
    if (s.chat_list) s.chat_list->open_chat(chat_id);
  };
  actions.autostart_enabled = [] { return platform::autostart_enabled(); };
  actions.set_autostart = [](bool on) { return platform::set_autostart(on); };
  actions.show_balloon = [icon](const tray::Balloon& b) {
    if (icon) icon->show_balloon(b.title, b.body);
  };
  actions.quit_app = [&s] { shell::quit_app(s); };
  tray::handle_tray_event(event, actions);
}

}  // namespace

ProgramTray::ProgramTray() : slot_(std::make_shared<platform::TrayIcon*>(nullptr)) {}

ProgramTray::~ProgramTray() { remove(); }

bool ProgramTray::create() {
  platform::TrayIcon::Callbacks callbacks;
  callbacks.post_event = [slot = slot_](tray::TrayEvent event) {
    // The slot is read when the event runs, not when it is posted, so an icon removed in between
    // is seen as null.
    shell::post_to_ui([event, slot](shell::AppState& s) { on_tray_event(s, event, *slot); });
  };
  callbacks.autostart_enabled = [] { return platform::autostart_enabled(); };
  icon_ = std::make_unique<platform::TrayIcon>(std::move(callbacks));
  // The icon object is kept even when this is false, so the close handler can still ask it whether
  // it is available.
  const bool available = icon_->create(program_icon());
  *slot_ = icon_.get();
  return available;
}

void ProgramTray::post_event(tray::TrayEvent event) {
  shell::post_to_ui([event, slot = slot_](shell::AppState& s) { on_tray_event(s, event, *slot); });
}

void ProgramTray::hide_window_on_close(QWindow* window) {
  platform::TrayIcon* icon = icon_.get();
  platform::install_close_handler(
      window, [icon] { return icon->available(); },
      [icon] {
        shell::with_app_state([icon](shell::AppState& s) {
          s.window_shown = false;
          const bool signed_in = s.session.has_value();
          if (auto balloon = tray::background_notice(s.background_notice_shown, signed_in))
            icon->show_balloon(balloon->title, balloon->body);
        });
      },
      [] {
        // If the step does not run, the answer stays true and the program is not held open.
        bool leaving = true;
        shell::with_app_state([&leaving](shell::AppState& s) { leaving = shell::quit_unless_uploading(s); });
        return leaving;
      });
}

// Does no harm when repeated, so the destructor may follow an explicit removal.
void ProgramTray::remove() {
  *slot_ = nullptr;
  icon_.reset();
}

}  // namespace zz::app
