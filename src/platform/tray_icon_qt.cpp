/*
 * Turns tray clicks, balloon clicks and menu commands into events handed to one callback, and
 * never acts on them itself. The menu is built in the constructor and works without a tray; create
 * adds the icon only when the desktop has one. Tooltip text goes through a cache that is kept even
 * while there is no icon, so text set before create appears once the icon does.
 */
#include "platform/tray_icon_qt.h"

#include <QAction>
#include <QMenu>
#include <QSystemTrayIcon>

namespace zz::platform {

namespace {
QString qs(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }
}  // namespace

TrayIcon::TrayIcon(Callbacks callbacks, QObject* parent)
    : QObject(parent), callbacks_(std::move(callbacks)), menu_(std::make_unique<QMenu>()) {
  for (const tray::MenuEntry& e : tray::tray_menu(false)) {
    if (e.separator) {
      menu_->addSeparator();
      continue;
    }
    QAction* action = menu_->addAction(qs(e.text));
    action->setData(e.id);
    action->setCheckable(e.checkable);
    const int id = e.id;
    // The id is captured by value because the entry is gone by the time the action fires; an id
    // without an event posts nothing.
    connect(action, &QAction::triggered, this, [this, id] {
      if (auto event = tray::menu_command_event(id)) post(*event);
    });
  }
  connect(menu_.get(), &QMenu::aboutToShow, this, &TrayIcon::update_menu_state);
}

TrayIcon::~TrayIcon() { remove(); }

QAction* TrayIcon::action_for(int id) const {
  for (QAction* a : menu_->actions())
    if (!a->isSeparator() && a->data().toInt() == id) return a;
  return nullptr;
}

void TrayIcon::update_menu_state() {
  if (QAction* a = action_for(2)) {
    // The check mark follows the entry; it must not flip by itself when clicked.
    QSignalBlocker block(a);
    // Without a callback the entry shows unchecked.
    a->setChecked(callbacks_.autostart_enabled && callbacks_.autostart_enabled());
  }
}

void TrayIcon::post(tray::TrayEvent event) {
  if (callbacks_.post_event) callbacks_.post_event(event);
}

bool TrayIcon::create(const QIcon& icon) {
  if (icon_ != nullptr) return true;
  if (!QSystemTrayIcon::isSystemTrayAvailable()) return false;
  icon_ = new QSystemTrayIcon(icon, this);
  // The icon only borrows the menu; menu_ keeps ownership.
  icon_->setContextMenu(menu_.get());
  icon_->setToolTip(qs(tooltip_.shown()));
  connect(icon_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason r) {
    // Other reasons, such as the right click that opens the context menu, post nothing.
    if (r == QSystemTrayIcon::Trigger || r == QSystemTrayIcon::DoubleClick) post(tray::TrayEvent::Open);
  });
  connect(icon_, &QSystemTrayIcon::messageClicked, this,
          [this] { post(tray::TrayEvent::BalloonClicked); });
  icon_->show();
  return true;
}

void TrayIcon::set_tooltip(std::string_view text) {
  if (!tooltip_.update(text)) return;
  if (icon_ != nullptr) icon_->setToolTip(qs(tooltip_.shown()));
}

void TrayIcon::show_balloon(std::string_view title, std::string_view body) {
  if (icon_ == nullptr) return;
  const tray::Balloon b = tray::balloon_texts(title, body);
  icon_->showMessage(qs(b.title), qs(b.body), icon_->icon(), 10000);
}

void TrayIcon::remove() {
  if (icon_ != nullptr) icon_->hide();
}

}  // namespace zz::platform
