#pragma once

// The program's window with its menus, a fixture message list and every callback recorded:
// the menus are opened through the window's own opening functions and driven by real clicks.

#include <gtest/gtest.h>

#include <QtQuickTest/quicktest.h>
#include <QAccessible>
#include <QQuickItem>
#include <QTest>
#include <memory>
#include <ostream>
#include <tuple>
#include <vector>

#include "app/window_setup.h"
#include "main_window/app_window_base.h"
#include "main_window/messages_part.h"
#include "main_window/row_list_model.h"
#include "main_window/shell_part.h"
#include "support/callback_recorder.h"
#include "support/qml_harness.h"

// Texts and places as text in a failure message (found by argument lookup: Qt's types are in
// no namespace).
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
inline void PrintTo(const QPointF& p, std::ostream* os) { *os << '(' << p.x() << ", " << p.y() << ')'; }
inline void PrintTo(const QRectF& r, std::ostream* os) {
  *os << '(' << r.x() << ", " << r.y() << ' ' << r.width() << 'x' << r.height() << ')';
}

namespace zz::test {

// Where an item stands: its name, its rectangle in the window and whether it shows.
using Placed = std::tuple<QString, QRectF, bool>;
inline std::vector<Placed> placement(QQuickItem* root) {
  std::vector<Placed> out;
  for (const ItemInfo& i : QmlHarness::walk(root)) out.emplace_back(i.object_name, i.scene_rect, i.visible);
  return out;
}
// Whether neither `root` nor any item under it waits for its polish (where a layout places
// its children and takes its implicit size).
inline bool laid_out(QQuickItem* root) {
  if (!root) return false;
  for (const ItemInfo& i : QmlHarness::walk(root))
    if (QQuickTest::qIsPolishScheduled(i.item)) return false;
  return true;
}

struct MenuWindow {
  QmlHarness h;
  ui::AppWindowBase* w = nullptr;
  std::unique_ptr<CallbackRecorder> raised;
  ui::RowListModel messages;

  explicit MenuWindow(QSize size = {1000, 700}) {
    EXPECT_TRUE(h.load(app::root_component_url())) << h.errors().toStdString();
    w = qobject_cast<ui::AppWindowBase*>(h.root());
    if (!w) return;
    w->resize(size);
    raised = std::make_unique<CallbackRecorder>(w);
    w->shell()->set_signed_in(true);
    w->messages()->set_open_chat_id("c1");
    w->messages()->set_message_model(&messages);
  }
  ~MenuWindow() {
    if (w) w->messages()->set_message_model(nullptr);
  }

  bool show() {
    if (!w || !h.show_and_wait()) return false;
    settle();
    return true;
  }
  void settle() {
    QCoreApplication::processEvents();
    if (w) w->contentItem()->polish();
    QCoreApplication::processEvents();
  }
  // Callbacks raised since the last call, as "name arg arg".
  QStringList take_raised() { return raised->take_texts(); }
  // The frame of a shown menu once it is laid out, or nullptr. A menu opened over another
  // replaces it, but the old one is destroyed later: wait until the new frame is the only one
  // shown, so a busy machine cannot hand back the menu that is going away. A new menu shows
  // at once with its entries where the layout has not put them yet (a column places its
  // children on the next frame, and the menu's height follows): wait until no item of it
  // waits for that, and its entries stand where they stood at the look before, so a test
  // never reads or clicks an entry that is still to move.
  QQuickItem* frame(const char* name) {
    QQuickItem* f = nullptr;
    std::vector<Placed> before;
    const bool placed = QmlHarness::wait_until([&] {
      f = nullptr;
      int shown = 0;
      for (const ItemInfo& i : h.walk())
        if (i.object_name == QLatin1String(name) && i.visible) {
          ++shown;
          f = i.item;
        }
      if (shown != 1 || f->height() <= 0 || !laid_out(f->parentItem())) {
        before.clear();
        return false;
      }
      std::vector<Placed> now = placement(f->parentItem());
      const bool still = now == before;
      before = std::move(now);
      return still;
    });
    settle();
    return placed && f && f->isVisible() ? f : nullptr;
  }
  QQuickItem* open_message_menu(int row, qreal x, qreal y) {
    QMetaObject::invokeMethod(w, "open_message_menu", Q_ARG(QVariant, row), Q_ARG(QVariant, x),
                              Q_ARG(QVariant, y));
    return frame("message_menu_frame");
  }
  QQuickItem* open_schedule_menu() {
    QMetaObject::invokeMethod(w, "open_schedule_menu");
    return frame("schedule_menu_frame");
  }
  // The window's handle of a menu (message_menu, schedule_menu), null once it has closed.
  QObject* handle(const char* name) const { return w->property(name).value<QObject*>(); }
  bool closes(const char* handle_name) {
    return QmlHarness::wait_until([&] { return handle(handle_name) == nullptr; });
  }
  int count_items(const char* name) {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    int n = 0;
    for (const ItemInfo& i : h.walk())
      if (i.object_name == QLatin1String(name) && i.visible) ++n;
    return n;
  }
};

inline QRectF scene_rect(const QQuickItem* i) {
  return i->mapRectToScene(QRectF(0, 0, i->width(), i->height()));
}

inline void click_at(QQuickWindow* w, QPointF p) {
  QTest::mouseClick(w, Qt::LeftButton, Qt::NoModifier, p.toPoint());
}

inline void click(QQuickWindow* w, const QQuickItem* item) {
  click_at(w, item->mapToScene(QPointF(item->width() / 2, item->height() / 2)));
}

// Moves the pointer onto an item until `lit` holds. A menu that was just created under a
// resting pointer may miss the first synthetic move, so the move is repeated, a pixel apart.
inline bool hover_until(QQuickWindow* w, const QQuickItem* item, const std::function<bool()>& lit) {
  const QPoint c = item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
  for (int i = 0; i < 20; ++i) {
    QTest::mouseMove(w, c + QPoint(i % 2, 0));
    if (QmlHarness::wait_until(lit, 100)) return true;
  }
  return false;
}

// The accessible default action of an item, as a screen reader triggers it.
inline bool press_accessibly(QQuickItem* item) {
  QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(item);
  if (!iface || !iface->actionInterface()) return false;
  if (!iface->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()))
    return false;
  iface->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
  return true;
}

// An entry chosen the way a user does: a click, or the screen reader's default action.
inline bool choose(QQuickWindow* w, QQuickItem* entry, bool accessibly) {
  if (accessibly) return press_accessibly(entry);
  click(w, entry);
  return true;
}

// Visible children of a menu's popup (items under `frame`'s parent) whose names start with
// one of `prefixes`, top to bottom.
inline std::vector<ItemInfo> menu_items(QQuickItem* frame, const QStringList& prefixes) {
  std::vector<ItemInfo> out;
  if (!frame || !frame->parentItem()) return out;
  for (const ItemInfo& i : QmlHarness::walk(frame->parentItem())) {
    if (!i.visible) continue;
    for (const QString& p : prefixes)
      if (i.object_name.startsWith(p)) {
        out.push_back(i);
        break;
      }
  }
  std::stable_sort(out.begin(), out.end(),
                   [](const ItemInfo& a, const ItemInfo& b) { return a.scene_rect.y() < b.scene_rect.y(); });
  return out;
}

}  // namespace zz::test
