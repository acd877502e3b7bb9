/*
 * Puts one dialog in a harness window, sends it mouse, key and accessibility input, and finds its
 * items by object name. `app` supplies the parts the dialog is given, `raised` listens to `app`,
 * and `rows` is the picker's model. load() has to succeed first, because the finding and input
 * helpers dereference `h`, which is null until then. Mouse and key helpers end in settle(), so a
 * read right after them sees the redrawn dialog.
 */
#pragma once

// One dialog loaded alone over a window object of its own (so also at sizes below the
// program window's minimum), given the window's parts it takes, the window's callbacks
// recorded, the picker's rows in a model of the avatar-row fields.

#include <gtest/gtest.h>

#include <QAccessible>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <memory>

#include "foundation/theme_colors.h"
#include "main_window/account_part.h"
#include "main_window/app_window_base.h"
#include "main_window/chats_part.h"
#include "main_window/row_list_model.h"
#include "main_window/shell_part.h"
#include "support/callback_recorder.h"
#include "support/qml_harness.h"
#include "support/window_parts.h"

namespace zz::test {

inline const QStringList kAvatarRowRoles = {"id", "letter", "title", "subtitle", "avatar", "has_avatar", "marked"};

inline QVariantMap avatar_row(const QString& id, const QString& title, const QString& subtitle = QString(),
                              bool marked = false) {
  return {{"id", id},           {"letter", title.left(1)}, {"title", title}, {"subtitle", subtitle},
          {"avatar", QString()}, {"has_avatar", false},    {"marked", marked}};
}

// Ids run from u0 and are unique; only odd rows get a subtitle, so 3 rows carry "", "@user1" and
// "".
inline QVector<QVariantMap> numbered_rows(int n) {
  QVector<QVariantMap> rows;
  rows.reserve(n);
  for (int i = 0; i < n; ++i)
    rows.append(avatar_row(QStringLiteral("u%1").arg(i), QStringLiteral("Контакт %1").arg(i),
                           i % 2 ? QStringLiteral("@user%1").arg(i) : QString()));
  return rows;
}

class DialogFixture {
 public:
  DialogFixture() {
    raised = std::make_unique<CallbackRecorder>(&app);
    app.chats()->set_picker_model(&rows);
  }
  // `h` goes first, while the objects its dialog was given still exist. The model is detached
  // because `rows` is destroyed before `app`, and the theme is restored because its object is
  // shared by the whole process.
  ~DialogFixture() {
    h.reset();
    app.chats()->set_picker_model(nullptr);
    ui::ThemeColors::instance()->applyTheme(QStringLiteral("light"));
  }

  // Loads Zazi.Dialogs' `component` over a window of `size` and shows it.
  bool load(const char* component, QSize size) {
    // A repeated load replaces the harness, so look items up again afterwards.
    h = std::make_unique<QmlHarness>();
    const QUrl url(QStringLiteral("qrc:/qt/qml/Zazi/Dialogs/%1.qml").arg(QLatin1String(component)));
    if (!h->load_offering(url, window_parts(app), size)) {
      ADD_FAILURE() << h->errors().toStdString();
      return false;
    }
    if (!h->show_and_wait()) return false;
    settle();
    return true;
  }

  // Drawing a frame can queue further events, hence several rounds and a last pass over the queue.
  void settle() const {
    for (int i = 0; i < 3; ++i) {
      QCoreApplication::processEvents();
      h->window()->grabWindow();
    }
    QCoreApplication::processEvents();
  }

  // The first visible item named `name`, or nullptr.
  QQuickItem* find(const QString& name) const {
    for (const ItemInfo& i : h->walk())
      if (i.object_name == name && i.visible) return i.item;
    return nullptr;
  }
  QQuickItem* find(const char* name) const { return find(QString::fromLatin1(name)); }
  // A missing item fails the test without stopping it; rect() and text_of() accept the null
  // returned.
  QQuickItem* item(const char* name) const {
    QQuickItem* i = find(name);
    EXPECT_NE(i, nullptr) << "no item " << name;
    return i;
  }
  int count(const char* name) const {
    int n = 0;
    for (const ItemInfo& i : h->walk())
      if (i.object_name == QLatin1String(name) && i.visible) ++n;
    return n;
  }
  static QRectF rect(const QQuickItem* i) {
    return i ? i->mapRectToScene(QRectF(0, 0, i->width(), i->height())) : QRectF();
  }
  // `i`'s rectangle relative to `to`.
  static QRectF rect_in(const QQuickItem* i, const QQuickItem* to) {
    // With `i` at (30, 50) and `to` at (10, 20) the result starts at (20, 30); a null `to` leaves
    // scene coordinates.
    return rect(i).translated(-rect(to).topLeft());
  }
  static QString text_of(const QQuickItem* i) { return i ? i->property("text").toString() : QString(); }

  void click_at(QPointF p, Qt::MouseButton b = Qt::LeftButton) const {
    QTest::mouseClick(h->window(), b, Qt::NoModifier, p.toPoint());
    settle();
  }
  // The click goes through the window at the item's centre, so an item lying over that point may
  // take it.
  void click(const QQuickItem* i) const {
    ASSERT_NE(i, nullptr);
    click_at(rect(i).center());
  }
  void key(Qt::Key k) const {
    QTest::keyClick(h->window(), k);
    settle();
  }

  static QAccessibleInterface* accessible(QQuickItem* i) {
    return i ? QAccessible::queryAccessibleInterface(i) : nullptr;
  }
  // True means the press was invoked, not that the dialog reacted.
  static bool press_accessibly(QQuickItem* i) {
    QAccessibleInterface* a = accessible(i);
    if (!a || !a->actionInterface()) return false;
    a->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    return true;
  }

  QStringList take_raised() { return raised->take_texts(); }

  ui::AppWindowBase app;
  std::unique_ptr<CallbackRecorder> raised;
  ui::RowListModel rows{kAvatarRowRoles};
  std::unique_ptr<QmlHarness> h;
};

}  // namespace zz::test
