#pragma once

// The real window (the program's root component) signed in, with fixture rows in its side
// lists: the tests switch tabs, fill the chat, folder, contact and call-log models, act on
// the live items with real input events and read the callbacks the window raised.

#include <gtest/gtest.h>

#include <QAccessible>
#include <QCoreApplication>
#include <QQuickItem>
#include <QTest>
#include <QWheelEvent>
#include <memory>

#include "app/window_setup.h"
#include "foundation/style_palette.h"
#include "foundation/theme_colors.h"
#include "main_window/app_window_base.h"
#include "main_window/chats_part.h"
#include "main_window/messages_part.h"
#include "main_window/row_list_model.h"
#include "main_window/shell_part.h"
#include "main_window/updater_part.h"
#include "support/program_window_test.h"

namespace zz::test {

// One chat of the chat list model.
struct ChatFixture {
  QString id, kind, title, preview, time = QStringLiteral("12:30");
  int unread = 0;
  bool muted = false;
  QString letter = QStringLiteral("К");
  QVariantMap row() const {
    return {{"id", id},           {"kind", kind},         {"letter", letter},   {"preview", preview},
            {"time", time},       {"title", title},       {"avatar", QString()}, {"unread", unread},
            {"has_avatar", false}, {"muted", muted}};
  }
};

inline QVariantMap contact_row(const QString& id, const QString& title, const QString& subtitle, bool online) {
  return {{"id", id},       {"letter", title.left(1)}, {"title", title},      {"subtitle", subtitle},
          {"avatar", QString()}, {"has_avatar", false},   {"marked", online}};
}

inline QVariantMap call_row(const QString& id, const QString& name, const QString& status, bool missed,
                            bool outgoing, bool video, const QString& time = QStringLiteral("09:15")) {
  return {{"chat_id", "c-" + id}, {"id", id},           {"status", status},     {"letter", name.left(1)},
          {"name", name},         {"partner_id", "u-" + id}, {"time", time},     {"avatar", QString()},
          {"has_avatar", false},  {"missed", missed},    {"outgoing", outgoing}, {"video", video}};
}

inline QVariantMap folder_row(const QString& kind, const QString& title) { return {{"kind", kind}, {"title", title}}; }

class SideWindow : public ProgramWindowTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(ProgramWindowTest::SetUp());
    w->shell()->set_signed_in(true);
    w->chats()->set_current_tab(0);
    ASSERT_TRUE(h.show_and_wait());
    // The application keeps the last pointer position across windows. Left where the
    // previous test's pointer was, a press there brings no move first, so the item under it
    // is hovered by the press alone and never hears the pointer leave; and items that appear
    // under that stale position count as hovered. Each test starts with the pointer outside.
    QTest::mouseMove(h.window(), QPoint(-1, -1));
    settle();
  }
  void set_dark(bool dark) {
    zz::ui::ThemeColors::instance()->applyTheme(dark ? QStringLiteral("dark") : QStringLiteral("light"));
    zz::ui::StylePalette::instance()->setDark(dark);
    settle();
  }
  static zz::ui::ThemeColors& theme() { return *zz::ui::ThemeColors::instance(); }

  void tab(int k) {
    w->chats()->set_current_tab(k);
    settle();
  }

  void set_chats(const std::vector<ChatFixture>& chats) {
    QVector<QVariantMap> rows;
    for (const ChatFixture& c : chats) rows.push_back(c.row());
    w->chats()->chat_model()->set_rows(rows, QStringLiteral("id"));
    settle();
  }
  void set_rows(zz::ui::RowListModel* model, const QVector<QVariantMap>& rows, const QString& key = QString()) {
    model->set_rows(rows, key);
    settle();
  }
  // n chats "chat-0" … titled "Чат 0" …
  void fill_chats(int n) {
    std::vector<ChatFixture> chats;
    for (int i = 0; i < n; ++i)
      chats.push_back({QStringLiteral("chat-%1").arg(i), QStringLiteral("private"), QStringLiteral("Чат %1").arg(i),
                       QStringLiteral("сообщение %1").arg(i)});
    set_chats(chats);
  }

  QQuickItem* find(const QString& name) const { return h.find(name); }
  QQuickItem* item(const QString& name) const {
    QQuickItem* i = find(name);
    EXPECT_NE(i, nullptr) << "no item " << name.toStdString();
    return i;
  }
  bool present(const QString& name) const {
    QQuickItem* i = find(name);
    return i && i->isVisible();
  }
  // Items named `name` under `from`, in tree order (visible ones only).
  static std::vector<QQuickItem*> all_named(QQuickItem* from, const QString& name) {
    std::vector<QQuickItem*> out;
    if (!from) return out;
    for (const ItemInfo& i : QmlHarness::walk(from))
      if (i.object_name == name && i.visible) out.push_back(i.item);
    return out;
  }
  static QQuickItem* child_named(QQuickItem* from, const QString& name) {
    if (!from) return nullptr;
    for (const ItemInfo& i : QmlHarness::walk(from))
      if (i.object_name == name) return i.item;
    return nullptr;
  }
  // The rows of a list in model order, by the row's objectName ("chat_row", …); only the
  // rows the view has made.
  std::vector<QQuickItem*> rows(const QString& row_name) const {
    std::vector<QQuickItem*> out = all_named(h.content_item(), row_name);
    std::sort(out.begin(), out.end(), [](QQuickItem* a, QQuickItem* b) {
      return a->mapToScene(QPointF()).y() < b->mapToScene(QPointF()).y();
    });
    return out;
  }
  static QRectF scene_rect(QQuickItem* i) {
    return i ? QRectF(i->mapToScene(QPointF(0, 0)), QSizeF(i->width(), i->height())) : QRectF();
  }
  static QColor colour(QQuickItem* i, const char* property = "color") {
    return i ? i->property(property).value<QColor>() : QColor();
  }
  static QAccessibleInterface* acc(QQuickItem* item) { return item ? QAccessible::queryAccessibleInterface(item) : nullptr; }
  static QString acc_name(QQuickItem* item) {
    QAccessibleInterface* a = acc(item);
    return a ? a->text(QAccessible::Name) : QString();
  }

  void click_at(QPointF scene) {
    QTest::mouseClick(h.window(), Qt::LeftButton, Qt::NoModifier, scene.toPoint());
    settle();
  }
  void click(QQuickItem* i) {
    ASSERT_NE(i, nullptr);
    click_at(i->mapToScene(QPointF(i->width() / 2, i->height() / 2)));
  }
  // Moves the pointer onto an item (nullptr: off every list, onto the chat column).
  // It first goes somewhere else, since a move to where the pointer already is is no move.
  void hover(QQuickItem* i) {
    const QPoint target = i ? i->mapToScene(QPointF(i->width() / 2, i->height() / 2)).toPoint()
                            : QPoint(700, 300);
    QTest::mouseMove(h.window(), target + QPoint(1, 1));
    settle();
    QTest::mouseMove(h.window(), target);
    settle();
  }
  void press_action(QQuickItem* i) {
    QAccessibleInterface* a = acc(i);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(a->actionInterface(), nullptr);
    a->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    settle();
  }
  // Sends one wheel event at a window point; answers whether an item took it.
  bool wheel(QPointF at, QPoint angle) {
    QWheelEvent event(at, h.window()->mapToGlobal(at), QPoint(), angle, Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    // The view ignores wheel events without a time (it paces its scrolling by them).
    wheel_time_ += 1000;
    event.setTimestamp(wheel_time_);
    event.setAccepted(false);
    QCoreApplication::sendEvent(h.window(), &event);
    const bool taken = event.isAccepted();
    settle();
    return taken;
  }

  ulong wheel_time_ = 100000;
};

}  // namespace zz::test
