#pragma once

#include <QIcon>
#include <QObject>
#include <functional>
#include <memory>
#include <string_view>

#include "tray/tray_texts.h"

class QMenu;
class QAction;
class QSystemTrayIcon;

// The notification-area icon: QSystemTrayIcon with its popup menu and balloons. It never
// touches the application state: every user action becomes a TrayEvent handed to
// post_event, which the shell implements as a post to the UI thread's hand-back.
namespace zz::platform {

class TrayIcon : public QObject {
  Q_OBJECT

 public:
  struct Callbacks {
    std::function<void(tray::TrayEvent)> post_event;
    // Read when the menu opens, so the check mark shows the entry's state at that moment.
    std::function<bool()> autostart_enabled;
  };

  explicit TrayIcon(Callbacks callbacks, QObject* parent = nullptr);
  ~TrayIcon() override;

  // Shows the icon when the desktop has a system tray. false: no tray, and every icon,
  // tooltip and balloon call does nothing (tooltips are still cached).
  bool create(const QIcon& icon);
  bool available() const { return icon_ != nullptr; }

  // Sends the text only when it changed; at most 127 UTF-16 units are shown.
  void set_tooltip(std::string_view text);
  void show_balloon(std::string_view title, std::string_view body);
  // Hides the icon; harmless when it is already gone.
  void remove();

  // The popup menu (also without a tray, so that its commands can be driven in tests).
  QMenu* menu() const { return menu_.get(); }
  QAction* action_for(int id) const;
  const tray::TooltipCache& tooltip() const { return tooltip_; }

 private:
  void post(tray::TrayEvent event);
  void update_menu_state();

  Callbacks callbacks_;
  std::unique_ptr<QMenu> menu_;
  QSystemTrayIcon* icon_ = nullptr;
  tray::TooltipCache tooltip_;
};

}  // namespace zz::platform
