#pragma once

// Shared pieces of the foundation UI tests: loading a QML snippet that imports the module,
// finding items, and driving the mouse and the accessibility interfaces.

#include <gtest/gtest.h>

#include <QAccessible>
#include <QColor>
#include <QQuickItem>
#include <QTest>
#include <memory>

#include "foundation/style_palette.h"
#include "foundation/theme_colors.h"
#include "support/qml_harness.h"

namespace zz::test {

class FoundationUi : public ::testing::Test {
 protected:
  void TearDown() override {
    harness_.reset();
    zz::ui::ThemeColors::instance()->applyTheme(QStringLiteral("light"));
    zz::ui::StylePalette::instance()->followTheme();
  }

  // Loads `body` (QML after the imports) into a fresh offscreen window and shows it.
  QmlHarness& load(const QByteArray& body, QSize size = {480, 320}) {
    harness_ = std::make_unique<QmlHarness>();
    const QByteArray qml = "import QtQuick\nimport QtQuick.Layouts\nimport Zazi.Foundation\n" + body;
    EXPECT_TRUE(harness_->load_text(qml, {}, size)) << harness_->errors().toStdString();
    EXPECT_TRUE(harness_->show_and_wait());
    harness_->window()->requestActivate();
    EXPECT_TRUE(QTest::qWaitForWindowActive(harness_->window()));
    return *harness_;
  }

  QmlHarness& ui() { return *harness_; }

  QQuickItem* item(const char* name) {
    QQuickItem* found = harness_->find(QString::fromLatin1(name));
    EXPECT_NE(found, nullptr) << "no item " << name << "\n" << harness_->dump().toStdString();
    return found;
  }
  // A named child of an item (widgets name their inner parts).
  static QQuickItem* part(QQuickItem* of, const char* name) {
    return of ? of->findChild<QQuickItem*>(QString::fromLatin1(name)) : nullptr;
  }

  static QColor colour(QObject* obj, const char* property) {
    return obj ? obj->property(property).value<QColor>() : QColor();
  }

  static bool effectively_visible(QQuickItem* item) {
    for (QQuickItem* i = item; i; i = i->parentItem())
      if (!i->isVisible()) return false;
    return item != nullptr;
  }

  // Lets bindings, layouts (which run at polish time) and rendering catch up.
  void settle() {
    QCoreApplication::processEvents();
    harness_->window()->grabWindow();
    QCoreApplication::processEvents();
  }

  // Moves the pointer to the centre of an item (or away from every item) and lets hover settle.
  void hover(QQuickItem* over) {
    const QPoint p = over ? over->mapToScene(QPointF(over->width() / 2, over->height() / 2)).toPoint()
                          : QPoint(harness_->window()->width() - 2, harness_->window()->height() - 2);
    QTest::mouseMove(harness_->window(), p);
    settle();
  }

  void click(QQuickItem* on, QPointF local = {-1, -1}) {
    if (local.x() < 0) local = QPointF(on->width() / 2, on->height() / 2);
    settle();
    QTest::mouseClick(harness_->window(), Qt::LeftButton, Qt::NoModifier, on->mapToScene(local).toPoint());
    settle();
  }

  // Types ASCII text into the window's focused item, key by key.
  void type(const char* text) {
    for (const char* c = text; *c; ++c) QTest::keyClick(harness_->window(), *c);
    settle();
  }

  static QAccessibleInterface* accessible(QQuickItem* item) {
    return item ? QAccessible::queryAccessibleInterface(item) : nullptr;
  }
  static void press_action(QQuickItem* item) {
    QAccessibleInterface* a = accessible(item);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(a->actionInterface(), nullptr);
    a->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    QCoreApplication::processEvents();
  }

  std::unique_ptr<QmlHarness> harness_;
};

inline std::string argb(const QColor& c) { return c.name(QColor::HexArgb).toStdString(); }

}  // namespace zz::test
