#pragma once

// A counted keyboard-only walk over one screen. The interactive controls are taken from the
// live item tree as it stands when the walk starts (what a pointer can press there); then Tab
// goes round the screen, the arrows are tried at every stop (into and along lists, groups and
// the controls inside a list's rows), Shift+Tab goes round again, and every control the focus
// reached is counted. No Enter, Space or Escape is pressed: nothing is chosen or closed.

#include <QAccessible>
#include <QKeySequence>
#include <QMetaMethod>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QStringList>
#include <algorithm>
#include <iostream>
#include <string>
#include <vector>

#include "keyboard/keyboard_program.h"

namespace zz::test::keys {

// Whether a QML handler (or anything else) listens to the object's signal.
struct SignalProbe : QObject {
  static bool listened(const QObject* o, const QMetaMethod& signal) {
    return static_cast<const SignalProbe*>(o)->isSignalConnected(signal);  // NOLINT
  }
};

class ScreenWalk {
 public:
  struct Control {
    QPointer<QQuickItem> item;
    QString label;
    bool reached = false;
    QString key;  // for a control inside a list row: the row's model row and the control's name
  };

  ScreenWalk(Program& p, const char* screen, QQuickItem* scope = nullptr)
      : p_(p), screen_(screen), scope_(scope ? scope : p.window()->contentItem()) {
    p_.wait([] { return false; }, 150);  // the screen laid out and drawn
    collect();
  }

  // Walks the screen by keys and prints "screen: reachable/interactive" with what was missed.
  void run(int tab_limit = 120) {
    record();
    std::vector<QQuickItem*> stops;
    for (int i = 0; i < tab_limit; ++i) {
      QQuickItem* f = p_.focus();
      if (!stops.empty() && f == stops.front() && i > 1) break;
      if (std::find(stops.begin(), stops.end(), f) == stops.end()) {
        stops.push_back(f);
        collect();
        try_arrows();
      }
      step(Qt::Key_Tab);
    }
    QQuickItem* first = p_.focus();
    for (int i = 0; i < tab_limit; ++i) {
      step(Qt::Key_Backtab, Qt::ShiftModifier);
      if (p_.focus() == first) break;
    }
    collect();
    if (qEnvironmentVariableIsSet("ZZ_WALK_TRACE"))
      for (const Control& c : controls_) std::cout << "  control " << c.label.toStdString() << "\n";
    std::cout << screen_ << ": " << reachable() << "/" << controls_.size();
    if (!missed().isEmpty()) std::cout << " (not reached: " << missed().join(", ").toStdString() << ")";
    std::cout << "\n";
  }

  int reachable() const {
    int n = 0;
    for (const Control& c : controls_) n += c.reached ? 1 : 0;
    return n;
  }
  int interactive() const { return int(controls_.size()); }
  QStringList missed() const {
    QStringList out;
    for (const Control& c : controls_)
      if (!c.reached) out << c.label;
    return out;
  }
  const std::vector<Control>& controls() const { return controls_; }

 private:
  // Arrows at a Tab stop. A text field: End, then Right reaches its clear or show button, Left
  // comes back (the other arrows edit or act there). Elsewhere each arrow is pressed until the
  // focus stops moving, and at each place the vertical arrows reach, Right goes along the
  // controls inside it and Left comes back; then the opposite arrow returns to the stop.
  void try_arrows() {
    QQuickItem* stop = p_.focus();
    if (!stop) return;
    if (editable(stop)) {
      step(Qt::Key_End);
      step(Qt::Key_Right);
      if (p_.focus() != stop) step(Qt::Key_Left);
      return;
    }
    const struct {
      Qt::Key go, back;
      bool vertical;
    } ways[] = {{Qt::Key_Down, Qt::Key_Up, true},
                {Qt::Key_Up, Qt::Key_Down, true},
                {Qt::Key_Right, Qt::Key_Left, false},
                {Qt::Key_Left, Qt::Key_Right, false}};
    for (const auto& way : ways) {
      int moved = 0;
      for (int i = 0; i < 200; ++i) {
        const Place before = place();
        step(way.go);
        if (place() == before || editable(p_.focus())) break;
        ++moved;
        if (way.vertical) along_inside();
      }
      for (int i = 0; i < moved; ++i) step(way.back);
    }
  }
  // Right along the controls inside the focused item, then Left back to it.
  void along_inside() {
    QQuickItem* at = p_.focus();
    int moved = 0;
    for (int i = 0; i < 30; ++i) {
      QQuickItem* before = p_.focus();
      step(Qt::Key_Right);
      if (p_.focus() == before || editable(p_.focus())) break;
      ++moved;
    }
    for (int i = 0; i < moved + 1 && p_.focus() != at; ++i) step(Qt::Key_Left);
  }

  struct Place {
    QQuickItem* focus = nullptr;
    QQuickItem* current = nullptr;
    bool operator==(const Place&) const = default;
  };
  Place place() const {
    Place out{p_.focus(), nullptr};
    for (QQuickItem* i = out.focus; i; i = i->parentItem())
      if (i->inherits("QQuickItemView")) {
        out.current = i->property("currentItem").value<QQuickItem*>();
        break;
      }
    return out;
  }

  void step(Qt::Key k, Qt::KeyboardModifiers m = Qt::NoModifier) {
    p_.key(k, m);
    p_.wait([] { return false; }, 12);
    record();
    // ZZ_WALK_TRACE=1 prints every key and where the focus went.
    if (qEnvironmentVariableIsSet("ZZ_WALK_TRACE"))
      std::cout << "  " << QKeySequence(k).toString().toStdString() << " -> " << p_.focus_name().toStdString() << "\n";
  }

  // Notes where the focus is now and marks the controls it is on: the focused item, the
  // control it lies in, or a list row that is the current item of the focused list (or is
  // focused itself) with its own click area.
  void record() {
    const Place now = place();
    for (QQuickItem* at : {now.focus, now.current})
      if (at && std::find(seen_.begin(), seen_.end(), at) == seen_.end()) seen_.emplace_back(at);
    for (Control& c : controls_) mark(c);
  }
  void mark(Control& c) const {
    for (const QPointer<QQuickItem>& at : seen_) {
      if (c.reached || !c.item || !at) continue;
      if (at == c.item || c.item->isAncestorOf(at) || (is_row(at) && row_surface(at, c.item))) c.reached = true;
    }
  }
  static bool is_row(QQuickItem* i) {
    QQuickItem* content = i->parentItem();
    QQuickItem* view = content ? content->parentItem() : nullptr;
    return view && view->inherits("QQuickItemView");
  }
  // A control that is a list row's own click surface: under no other control in the row, and
  // covering most of it.
  bool row_surface(QQuickItem* row, QQuickItem* c) const {
    if (c != row && !row->isAncestorOf(c)) return false;
    for (const Control& o : controls_)
      if (o.item && o.item != c && o.item->isAncestorOf(c) && (o.item == row || row->isAncestorOf(o.item)))
        return c == row;
    return c->width() * c->height() >= 0.5 * row->width() * row->height();
  }

  static bool editable(const QQuickItem* i) {
    return i && (i->inherits("QQuickTextInput") || i->inherits("QQuickTextEdit")) && !i->property("readOnly").toBool();
  }
  static bool pressable_role(QAccessible::Role r) {
    switch (r) {
      case QAccessible::Button:
      case QAccessible::CheckBox:
      case QAccessible::RadioButton:
      case QAccessible::MenuItem:
      case QAccessible::Link:
      case QAccessible::PageTab:
      case QAccessible::ListItem:
      case QAccessible::Cell:
      case QAccessible::ButtonMenu:
      case QAccessible::ButtonDropDown:
      case QAccessible::ComboBox:
      case QAccessible::EditableText:
        return true;
      default:
        return false;
    }
  }
  // Shown where a pointer can reach it: visible, enabled, and some of it inside the window and
  // inside every clipping item above it.
  bool within_reach(QQuickItem* item) const {
    if (!item->isEnabled() || !effectively_visible(item)) return false;
    QRectF r = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
    r &= QRectF(0, 0, p_.window()->width(), p_.window()->height());
    for (QQuickItem* a = item->parentItem(); a && r.isValid(); a = a->parentItem())
      if (a->clip()) r &= a->mapRectToScene(QRectF(0, 0, a->width(), a->height()));
    return r.isValid() && r.width() * r.height() > 4;
  }
  static bool takes_clicks(QObject* area) {
    const QMetaObject* mo = area->metaObject();
    for (int i = 0; i < mo->methodCount(); ++i) {
      const QMetaMethod m = mo->method(i);
      if (m.methodType() != QMetaMethod::Signal) continue;
      const QByteArray name = m.name();
      if ((name == "clicked" || name == "pressed" || name == "released" || name == "doubleClicked" ||
           name == "pressAndHold" || name == "tapped") &&
          SignalProbe::listened(area, m))
        return true;
    }
    return false;
  }
  // The item a click area belongs to: for the primary button the control it fills (its
  // parent or grandparent, when that is a button-like item or a Tab stop), else the area
  // itself; a secondary-button area (a context menu) belongs to the nearest such item above.
  static QQuickItem* owner_of(QQuickItem* area, bool primary) {
    int level = 0;
    for (QQuickItem* a = area->parentItem(); a && (!primary || level < 2); a = a->parentItem(), ++level) {
      QAccessibleInterface* acc = QAccessible::queryAccessibleInterface(a);
      if (a->activeFocusOnTab() || (acc && pressable_role(acc->role()))) return a;
    }
    return area;
  }
  static QString key_of(QQuickItem* item) {
    for (QQuickItem* row = item; row; row = row->parentItem())
      if (is_row(row)) {
        QVariant at = row->property("model_row");
        if (!at.isValid()) at = row->property("index");
        return at.isValid() ? at.toString() + QStringLiteral("|") + label_of(item) : QString();
      }
    return {};
  }
  static QString label_of(QQuickItem* item) {
    QString name = item->objectName();
    if (name.isEmpty() && item->parentItem())
      name = item->parentItem()->objectName() + QStringLiteral(">") + zz::test::qml_type_name(item);
    QAccessibleInterface* acc = QAccessible::queryAccessibleInterface(item);
    const QString said = acc ? acc->text(QAccessible::Name).left(24) : QString();
    return said.isEmpty() ? name : name + QStringLiteral(" «") + said + QStringLiteral("»");
  }

  // Adds the controls in reach under the scope now (at the start, at every Tab stop and at the
  // end, so what scrolls or fades in counts too): click areas (with a handler) by the control
  // they belong to, items with an accessible press or toggle action, and text fields. Left
  // out: scroll bars (the keys scroll by moving the focus), and a click area of no control of
  // its own lying under two controls or more or over the whole window: the backdrop or the
  // panel's catch-all a click outside the controls closes by (Escape does that).
  void collect() {
    const double window_area = double(p_.window()->width()) * p_.window()->height();
    std::vector<QQuickItem*> found;
    const auto add = [&](QQuickItem* i) {
      if (i && within_reach(i) && std::find(found.begin(), found.end(), i) == found.end()) found.push_back(i);
    };
    for (const ItemInfo& info : QmlHarness::walk(scope_)) {
      QQuickItem* i = info.item;
      if (!info.visible || !within_reach(i)) continue;
      bool in_scroll_bar = false;
      for (QQuickItem* a = i; a && a != scope_; a = a->parentItem())
        in_scroll_bar = in_scroll_bar || zz::test::qml_type_name(a) == QLatin1String("ScrollBar");
      if (in_scroll_bar) continue;
      if (editable(i)) {
        add(i);
        continue;
      }
      bool clickable = false;
      bool primary = true;
      if (i->inherits("QQuickMouseArea")) {
        const auto buttons = Qt::MouseButtons(i->property("acceptedButtons").toInt());
        primary = buttons.testFlag(Qt::LeftButton);
        const QRectF r = i->mapRectToScene(QRectF(0, 0, i->width(), i->height()));
        clickable = buttons != Qt::NoButton && takes_clicks(i) && r.width() * r.height() < 0.9 * window_area;
      }
      for (QObject* child : i->children())
        if (child->inherits("QQuickTapHandler") && child->property("enabled").toBool() && takes_clicks(child)) add(i);
      if (clickable) add(owner_of(i, primary));
      QAccessibleInterface* acc = info.role != 0 ? QAccessible::queryAccessibleInterface(i) : nullptr;
      if (acc && acc->actionInterface()) {
        const QStringList actions = acc->actionInterface()->actionNames();
        if (actions.contains(QAccessibleActionInterface::pressAction()) ||
            actions.contains(QAccessibleActionInterface::toggleAction()))
          add(i);
      }
    }
    const auto catch_all = [&](QQuickItem* area) {
      if (!area->inherits("QQuickMouseArea")) return false;
      const QRectF r = area->mapRectToScene(QRectF(0, 0, area->width(), area->height()));
      int under = 0;
      for (QQuickItem* o : found)
        if (o != area && !o->isAncestorOf(area) && r.contains(o->mapToScene(QPointF(o->width() / 2, o->height() / 2))))
          ++under;
      return under >= 2;
    };
    for (QQuickItem* i : found) {
      if (catch_all(i)) continue;
      // A list makes a row anew as it moves: the same control of the same row counts once.
      const QString key = key_of(i);
      auto known = std::find_if(controls_.begin(), controls_.end(),
                                [&](const Control& c) { return c.item == i || (!key.isEmpty() && c.key == key); });
      if (known == controls_.end()) {
        controls_.push_back({i, label_of(i), false, key});
        known = controls_.end() - 1;
      } else if (!known->reached) {
        known->item = i;
      }
      mark(*known);
    }
  }
  Program& p_;
  const char* screen_;
  QQuickItem* scope_;
  std::vector<Control> controls_;
  std::vector<QPointer<QQuickItem>> seen_;
};

}  // namespace zz::test::keys
