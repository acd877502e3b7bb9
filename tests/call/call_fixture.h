#pragma once

// The program's window (its real root, every slot filled as in the program) with its
// callbacks recorded, for the call screen's module: the toast notice over whatever the other
// overlay slots show.

#include <gtest/gtest.h>

#include <QAccessible>
#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <memory>

#include "app/window_setup.h"
#include "foundation/theme_colors.h"
#include "main_window/app_window_base.h"
#include "main_window/window_parts.h"
#include "support/callback_recorder.h"
#include "support/qml_harness.h"

namespace zz::test {

class CallWindow {
 public:
  explicit CallWindow(QSize size = {1100, 720}) {
    EXPECT_TRUE(h.load(app::root_component_url())) << h.errors().toStdString();
    w = qobject_cast<ui::AppWindowBase*>(h.root());
    if (!w) return;
    w->resize(size);
    raised = std::make_unique<CallbackRecorder>(w);
    w->shell()->set_signed_in(true);
    EXPECT_TRUE(h.show_and_wait());
    settle();
  }
  ~CallWindow() { ui::ThemeColors::instance()->applyTheme(QStringLiteral("light")); }

  // A component made in the window's engine from inline QML.
  std::unique_ptr<QQmlComponent> make_component(const QByteArray& qml) {
    auto c = std::make_unique<QQmlComponent>(&h.engine());
    c->setData(qml, QUrl(QStringLiteral("qrc:/call_fixture.qml")));
    EXPECT_TRUE(c->isReady()) << c->errorString().toStdString();
    return c;
  }

  QQuickItem* find(const char* name) const { return h.find(QString::fromLatin1(name)); }
  // The item a slot holds now, or nullptr.
  QQuickItem* slot_item(const char* slot) const {
    QQuickItem* s = find(slot);
    return s ? qobject_cast<QQuickItem*>(s->property("item").value<QObject*>()) : nullptr;
  }
  static QRectF scene_rect(const QQuickItem* i) {
    return i ? i->mapRectToScene(QRectF(0, 0, i->width(), i->height())) : QRectF();
  }

  // Lets bindings, layouts and rendering catch up.
  void settle() const {
    QCoreApplication::processEvents();
    h.window()->grabWindow();
    QCoreApplication::processEvents();
  }
  void resize(QSize size) {
    w->resize(size);
    QmlHarness::wait_until([&] { return w->contentItem()->size() == QSizeF(size); });
    settle();
  }

  QStringList take_raised() { return raised->take_texts(); }

  static QString accessible_name(QQuickItem* i) {
    QAccessibleInterface* a = i ? QAccessible::queryAccessibleInterface(i) : nullptr;
    return a ? a->text(QAccessible::Name) : QString();
  }
  static QAccessible::Role accessible_role(QQuickItem* i) {
    QAccessibleInterface* a = i ? QAccessible::queryAccessibleInterface(i) : nullptr;
    return a ? a->role() : QAccessible::NoRole;
  }

  QmlHarness h;
  ui::AppWindowBase* w = nullptr;
  std::unique_ptr<CallbackRecorder> raised;
};

}  // namespace zz::test
