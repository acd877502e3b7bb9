#pragma once

// The program against the local service double driven as a keyboard-only user does: key
// presses through the window, and what holds the focus after each.

#include <QAccessible>
#include <QElapsedTimer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <chrono>
#include <functional>
#include <thread>

#include "support/running_program.h"

namespace zz::test::keys {

using zz::test::QmlHarness;

constexpr const char* kGroup = "6650b0000000000000000002";
constexpr const char* kAnna = "6650b0000000000000000001";
// Seeded by the double's message control: 120 messages with anna, more than a screen.
constexpr const char* kBusy = "6650b0000000000000000009";
// The demo's chat that holds a message of every kind.
constexpr const char* kKinds = "6650b00000000000000000c1";


struct Program : zz::test::RunningProgram {
  // When the last click was let go.
  QElapsedTimer last_click_;
  QQuickItem* focus() const { return window()->activeFocusItem(); }
  QString focus_name() const {
    QQuickItem* f = focus();
    return f ? f->objectName() : QStringLiteral("<none>");
  }
  // The focus is on the visible item of that name or inside it.
  bool focus_in(const char* name) const {
    QQuickItem* f = focus();
    if (!f) return false;
    for (QQuickItem* i : all(QString::fromLatin1(name)))
      if (i == f || i->isAncestorOf(f)) return true;
    return false;
  }
  bool focus_on(const char* name) const { return focus() && focus()->objectName() == QLatin1String(name); }

  void key(Qt::Key k, Qt::KeyboardModifiers m = Qt::NoModifier) {
    // No hand presses a key again within the millisecond it let it go (the program takes
    // such a press for a repeat of a held key): a click right after the last one, which a
    // busy machine may not have let go as a quick tap, waits for the event clock to move on.
    while (last_click_.isValid() && last_click_.elapsed() < 2)
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    QTest::keyClick(window(), k, m);
    last_click_.start();
    QCoreApplication::processEvents();
  }
  void type(const QString& text) {
    for (const QChar ch : text)
      QTest::sendKeyEvent(QTest::Click, window(), Qt::Key_unknown, QString(ch), Qt::NoModifier);
    QCoreApplication::processEvents();
  }
  // Presses Tab (or Shift+Tab) until `reached` holds, at most `limit` times.
  bool tab_until(const std::function<bool()>& reached, int limit = 80, bool back = false) {
    for (int i = 0; i < limit; ++i) {
      if (reached()) return true;
      key(back ? Qt::Key_Backtab : Qt::Key_Tab, back ? Qt::ShiftModifier : Qt::NoModifier);
      wait([] { return false; }, 10);
    }
    return reached();
  }
  // The chat of the chat-list row that holds the focus.
  QString focused_chat() const {
    for (QQuickItem* f = focus(); f; f = f->parentItem())
      if (f->objectName() == QLatin1String("chat_list_item")) return f->property("chatId").toString();
    return {};
  }
  // The message-list row that holds the focus (or holds the item that has it), or nullptr.
  QQuickItem* focused_message() const {
    for (QQuickItem* f = focus(); f; f = f->parentItem())
      if (f->objectName() == QLatin1String("message_list_row")) return f;
    return nullptr;
  }
  // Its row in the window's message model (the list may show the model in another order).
  int focused_message_index() const {
    QQuickItem* row = focused_message();
    return row ? row->property("model_row").toInt() : -1;
  }
  // The item lies wholly inside the message list's view.
  bool in_message_view(QQuickItem* item) const {
    QQuickItem* list = find("message_list");
    if (!list || !item) return false;
    const QRectF view = list->mapRectToScene(QRectF(0, 0, list->width(), list->height()));
    const QRectF r = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
    return view.adjusted(-0.5, -0.5, 0.5, 0.5).contains(r);
  }
  // A visible focus ring inside `item`.
  static bool wears_ring(QQuickItem* item) {
    if (!item) return false;
    for (const ItemInfo& i : QmlHarness::walk(item))
      if (i.visible && i.object_name == "focusRing") return true;
    return false;
  }
  // Types the e-mail and the password into the sign-in form, each reached by Tab, and
  // presses Enter.
  void sign_in_by_keys(const QString& email, const QString& password) {
    ASSERT_TRUE(wait([&] { return find("login_form") != nullptr; }));
    ASSERT_TRUE(tab_until([&] { return focus_in("login_email"); }));
    type(email);
    ASSERT_TRUE(tab_until([&] { return focus_in("login_password"); }));
    type(password);
    key(Qt::Key_Return);
  }
  // Down through the open menu until its entry `name` holds the focus; false if it never does.
  bool down_to(const char* name) {
    for (int i = 0; i < 12 && !focus_on(name); ++i) key(Qt::Key_Down);
    return focus_on(name);
  }
  // Moves the list's focus to the chat's row, wherever it lies from the current one, and
  // opens it with Enter.
  void open_chat_by_keys(const QString& chat) {
    ASSERT_TRUE(tab_until([&] { return !focused_chat().isEmpty(); })) << focus_name().toStdString();
    for (int i = 0; i < 12 && focused_chat() != chat; ++i) key(Qt::Key_Up);
    for (int i = 0; i < 24 && focused_chat() != chat; ++i) key(Qt::Key_Down);
    ASSERT_EQ(focused_chat(), chat);
    key(Qt::Key_Return);
    ASSERT_TRUE(wait([&] { return text("open_chat_id") == chat && !text("chat_title").isEmpty(); }));
  }
  // From the settings page: Tab to «Проверить обновления», press it, wait for the offer under
  // the side lists and close the notices the check raised.
  void check_updates_by_keys() {
    ASSERT_TRUE(tab_until([&] { return focus_on("check_updates_button"); }));
    key(Qt::Key_Return);
    ASSERT_TRUE(wait([&] { return find("update_banner_card") != nullptr; }));
    for (int i = 0; i < 6 && flag("info_dialog_open"); ++i) {
      key(Qt::Key_Escape);
      wait([&] { return !flag("info_dialog_open"); }, 2000);
    }
  }
  // Opens the chat of every kind of message by the list's keys and waits for its messages.
  void open_kinds_chat_by_keys() {
    ASSERT_TRUE(wait([&] { return chat_row(kKinds) != nullptr; }));
    ASSERT_TRUE(tab_until([&] { return !focused_chat().isEmpty(); }));
    for (int i = 0; i < 40 && focused_chat() != kKinds; ++i) key(Qt::Key_Down);
    ASSERT_EQ(focused_chat(), QString::fromLatin1(kKinds));
    key(Qt::Key_Return);
    QQuickItem* list = find("message_list");
    ASSERT_TRUE(wait([&] { return text("open_chat_id") == kKinds && list->property("count").toInt() > 10; }));
  }
  // Signed in with the busy chat seeded, opened by keys, more than a screen of it loaded.
  void start_in_busy_chat() {
    ASSERT_NO_FATAL_FAILURE(start("demo@zazi.test", [](zz::test::ServiceDouble& s) {
      ASSERT_EQ(s.control("/__control/messages/seed").status, 200);
    }));
    ASSERT_TRUE(wait([&] { return chat_row(kBusy) != nullptr; }));
    ASSERT_NO_FATAL_FAILURE(open_chat_by_keys(QString::fromLatin1(kBusy)));
    QQuickItem* list = find("message_list");
    ASSERT_NE(list, nullptr);
    ASSERT_TRUE(wait([&] { return list->property("count").toInt() >= 30; }));
  }
  // The item lies wholly inside the settings page's view.
  bool in_settings_view(QQuickItem* item) const {
    QQuickItem* scroll = find("settings_scroll");
    if (!scroll || !item) return false;
    const QRectF view = scroll->mapRectToScene(QRectF(0, 0, scroll->width(), scroll->height()));
    const QRectF r = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
    return view.contains(r);
  }
  // The item of that name that holds the focus or holds the item that has it, or nullptr.
  QQuickItem* focused_within(const char* name) const {
    for (QQuickItem* f = focus(); f; f = f->parentItem())
      if (f->objectName() == QLatin1String(name)) return f;
    return nullptr;
  }
  // The visible picker row of the entry, or nullptr.
  QQuickItem* picker_row(const QString& row_id) const { return find_with("picker_row", "row_id", row_id); }
  // A request the double received: the method, a part of its path and a part of its body.
  bool received(const std::string& method, const std::string& in_path, const std::string& in_body = {}) const {
    for (const auto& r : service->requests())
      if (r.value("method", "") == method && r.value("path", "").find(in_path) != std::string::npos &&
          r.dump().find(in_body) != std::string::npos)
        return true;
    return false;
  }
  static QAccessible::State state_of(QQuickItem* item) {
    QAccessibleInterface* a = item ? QAccessible::queryAccessibleInterface(item) : nullptr;
    return a ? a->state() : QAccessible::State();
  }
};

inline bool effectively_visible(const QQuickItem* item) {
  for (const QQuickItem* i = item; i; i = i->parentItem())
    if (!i->isVisible() || qFuzzyIsNull(i->opacity())) return false;
  return true;
}


}  // namespace zz::test::keys
