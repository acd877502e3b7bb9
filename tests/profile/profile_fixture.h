#pragma once

// The program's window with the profile and info overlays, every callback recorded: the
// overlays are opened through the window's properties, as the program opens them, and driven
// by real clicks, keys and screen-reader actions.

#include <gtest/gtest.h>

#include <QAccessible>
#include <QGuiApplication>
#include <QQuickItem>
#include <QTest>
#include <QWheelEvent>
#include <algorithm>
#include <memory>

#include "app/window_setup.h"
#include "foundation/style_palette.h"
#include "foundation/theme_colors.h"
#include "main_window/account_part.h"
#include "main_window/app_window_base.h"
#include "main_window/chats_part.h"
#include "main_window/shell_part.h"
#include "main_window/updater_part.h"
#include "support/callback_recorder.h"
#include "support/qml_harness.h"

// Readable failure messages for Qt's texts.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace zz::test {

inline QRectF scene_rect(const QQuickItem* i) {
  return i->mapRectToScene(QRectF(0, 0, i->width(), i->height()));
}

// What is wrong with a card's contents as drawn: each visible item under `card` that
// reaches past the card's left or right edge, and each text cut short ("…" or clipped), by
// name (or type) and place. `clip` is the card's visible part in the window (a scrolled
// card): only items inside it vertically are looked at. Texts named in `may_elide` are
// elided by design (a name of any length) and left out.
inline QStringList cut_or_outside(QQuickItem* card, QRectF clip = {}, const QStringList& may_elide = {}) {
  QStringList faults;
  if (!card) return {"no card"};
  const QRectF bounds = scene_rect(card);
  if (clip.isNull()) clip = bounds;
  for (const ItemInfo& i : QmlHarness::walk(card)) {
    if (!i.visible || i.item == card || i.scene_rect.width() <= 0 || i.scene_rect.height() <= 0) continue;
    if (i.scene_rect.bottom() <= clip.top() || i.scene_rect.top() >= clip.bottom()) continue;
    const QString name = i.object_name.isEmpty() ? i.type : i.object_name;
    if (i.scene_rect.left() < bounds.left() - 0.5 || i.scene_rect.right() > bounds.right() + 0.5)
      faults << QStringLiteral("%1 at %2..%3 outside %4..%5")
                    .arg(name)
                    .arg(i.scene_rect.left())
                    .arg(i.scene_rect.right())
                    .arg(bounds.left())
                    .arg(bounds.right());
    if (i.item->property("truncated").toBool() && !may_elide.contains(i.object_name))
      faults << QStringLiteral("%1 cut: \"%2\"").arg(name, i.item->property("text").toString());
  }
  return faults;
}

struct ProfileWindow {
  QmlHarness h;
  ui::AppWindowBase* w = nullptr;
  std::unique_ptr<CallbackRecorder> raised;

  // `record`: every callback goes to recording owners; without it the test connects its own.
  explicit ProfileWindow(QSize size = {1000, 700}, bool record = true) {
    EXPECT_TRUE(h.load(app::root_component_url())) << h.errors().toStdString();
    w = qobject_cast<ui::AppWindowBase*>(h.root());
    if (!w) return;
    w->setMinimumSize({0, 0});
    w->resize(size);
    raised = std::make_unique<CallbackRecorder>(record ? w : nullptr);
    w->shell()->set_signed_in(true);
  }
  ~ProfileWindow() { set_dark(false); }

  void set_dark(bool dark) {
    ui::ThemeColors::instance()->applyTheme(dark ? QStringLiteral("dark") : QStringLiteral("light"));
    ui::StylePalette::instance()->setDark(dark);
    settle();
  }

  bool show() {
    if (!w || !h.show_and_wait()) return false;
    settle();
    return true;
  }
  void resize(QSize size) {
    w->resize(size);
    QmlHarness::wait_until([&] { return w->contentItem()->size() == QSizeF(size); });
    settle();
  }
  // Lets bindings, layouts, animations and one frame run, so sizes and positions are current.
  void settle() {
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    if (!w) return;
    QmlHarness::settle(w);
  }
  // Callbacks raised since the last call, as "name arg arg".
  QStringList take_raised() { return raised->take_texts(); }

  // A visible item by name once it is there, or nullptr.
  QQuickItem* item(const char* name) {
    settle();
    QQuickItem* found = nullptr;
    QmlHarness::wait_until(
        [&] {
          for (const ItemInfo& i : h.walk())
            if (i.object_name == QLatin1String(name) && i.visible) {
              found = i.item;
              return true;
            }
          return false;
        },
        1000);
    return found;
  }
  // Whether a visible item of that name is there now (no waiting).
  bool has(const char* name) {
    settle();
    for (const ItemInfo& i : h.walk())
      if (i.object_name == QLatin1String(name) && i.visible) return true;
    return false;
  }
  // The visible items among `names`, top to bottom (then left to right).
  QStringList present(const QStringList& names) {
    settle();
    std::vector<ItemInfo> found;
    for (const ItemInfo& i : h.walk())
      if (i.visible && names.contains(i.object_name)) found.push_back(i);
    std::stable_sort(found.begin(), found.end(), [](const ItemInfo& a, const ItemInfo& b) {
      return a.scene_rect.y() != b.scene_rect.y() ? a.scene_rect.y() < b.scene_rect.y()
                                                  : a.scene_rect.x() < b.scene_rect.x();
    });
    QStringList out;
    for (const ItemInfo& i : found) out << i.object_name;
    return out;
  }

  void click_at(QPointF p) { QTest::mouseClick(w, Qt::LeftButton, Qt::NoModifier, p.toPoint()); }
  void click(const QQuickItem* item) {
    click_at(item->mapToScene(QPointF(item->width() / 2, item->height() / 2)));
  }
  // Types ASCII text into the focused item, key by key.
  void type(const QString& text) {
    for (QChar ch : text) QTest::keyClick(w, ch.toLatin1());
    settle();
  }
  // Turns the mouse wheel over a point, `steps` notches down (negative: up). The views pace
  // their scrolling by the events' times, so each notch comes a second after the last.
  void wheel(QPointF at, int steps) {
    for (int i = 0; i < std::abs(steps); ++i) {
      QWheelEvent event(at, w->mapToGlobal(at), QPoint(), QPoint(0, steps > 0 ? -120 : 120), Qt::NoButton,
                        Qt::NoModifier, Qt::NoScrollPhase, false);
      wheel_time_ += 1000;
      event.setTimestamp(wheel_time_);
      event.setAccepted(false);
      QGuiApplication::sendEvent(w, &event);
      settle();
    }
  }
  ulong wheel_time_ = 0;
  QImage shot(const QString& name) {
    settle();
    QTest::qWait(50);
    return h.screenshot(name);
  }
};

// The accessible default action of an item, as a screen reader triggers it.
inline bool press_accessibly(QQuickItem* item) {
  QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(item);
  if (!iface || !iface->actionInterface()) return false;
  if (!iface->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()))
    return false;
  iface->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
  return true;
}

inline QString text_of(QQuickItem* item) { return item ? item->property("text").toString() : QString(); }

}  // namespace zz::test
