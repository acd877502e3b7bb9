#pragma once

// The whole program (ShellApp with its real window) started against the local service double
// with a stored session of one of its accounts (or none), for end-to-end tests that look at the live
// item tree, press on it as a person would and read the double's request log.

#include <gtest/gtest.h>

#include <QtQuickTest/quicktest.h>
#include <QAccessible>
#include <QDir>
#include <QImage>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <algorithm>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/app.h"
#include "foundation/theme_colors.h"
#include "platform/startup_timers_qt.h"
#include "store/session.h"
#include "support/isolated_home.h"
#include "support/qml_harness.h"
#include "support/service_double.h"
#include "support/test_paths.h"
#include "support/window_values.h"

namespace zz::test {

// A field of a row record as a list hands it to QML: an object with one property per field,
// or a map.
inline QVariant row_field(const QVariant& record, const char* name) {
  if (QObject* o = record.value<QObject*>()) return o->property(name);
  return record.toMap().value(QString::fromLatin1(name));
}

struct RunningProgram {
  // The binding loops the program's QML reported while it ran (first: the program's engine
  // may still report while it goes).
  QStringList binding_loops;
  std::unique_ptr<ServiceDouble> service;
  std::unique_ptr<app::ShellApp> app;
  std::string user_id;
  std::string token;

  // Starts the double (`prepare` may drive its control surface first) and the program
  // signed in as `email`, and waits for the signed-in window. `options` are the program's
  // start options (a test's own sound devices for calls, say).
  void start(const std::string& email, const std::function<void(ServiceDouble&)>& prepare = {},
             const app::StartOptions& options = {}) {
    ASSERT_NO_FATAL_FAILURE(start_double(prepare));
    auto tokens = service->control("/__control/issue-tokens", {{"email", email}});
    ASSERT_EQ(tokens.status, 200) << tokens.error;
    user_id = tokens.body["user"].value("_id", "");
    token = tokens.body.value("accessToken", "");
    store::save_session(store::Session{token, tokens.body.value("refreshToken", ""), user_id,
                                       tokens.body["user"].value("name", "")});
    ASSERT_NO_FATAL_FAILURE(start_program(options));
    ASSERT_TRUE(wait([&] { return flag("signed_in"); }));
  }
  // The same with no stored session: the program shows its sign-in screens.
  void start_signed_out(const app::StartOptions& options = {}) {
    ASSERT_NO_FATAL_FAILURE(start_double({}));
    ASSERT_NO_FATAL_FAILURE(start_program(options));
  }
  // Signs in through the sign-in screen, as a person types it, and waits for the main window.
  void sign_in_through_the_form(const QString& email, const QString& password) {
    ASSERT_TRUE(wait([&] { return find("login_form") != nullptr; }));
    ASSERT_NO_FATAL_FAILURE(type_into("login_email", email));
    ASSERT_NO_FATAL_FAILURE(type_into("login_password", password));
    RunningProgram::click(find("login_submit"));
    ASSERT_TRUE(wait([&] { return flag("signed_in") && !find("sign_in_shell"); }));
  }
  ~RunningProgram() {
    if (app) app->finish();
    // A binding loop leaves a value unevaluated, whatever the test looked at.
    EXPECT_TRUE(binding_loops.isEmpty()) << binding_loops.join(QLatin1Char('\n')).toStdString();
  }

  // Runs the event loop until `done` holds (the service's round trips, a call's set-up, take a
  // while on a machine busy several times over).
  static bool wait(const std::function<bool()>& done, int ms = 60000) { return QmlHarness::wait_until(done, ms); }

  QQuickWindow* window() const { return app->window(); }
  // The window's part of that feature ("chats", "call", …), which keeps its values and raises
  // its callbacks.
  QObject* part(const char* feature) const { return window_part(window(), feature); }
  QVariant prop(const char* name) const { return window_value(window(), name); }
  bool flag(const char* name) const { return prop(name).toBool(); }
  QString text(const char* name) const { return prop(name).toString(); }

  // Every visible item with this objectName, in tree order.
  std::vector<QQuickItem*> all(const QString& name) const {
    std::vector<QQuickItem*> out;
    for (const ItemInfo& i : QmlHarness::walk(window()->contentItem()))
      if (i.visible && i.object_name == name) out.push_back(i.item);
    return out;
  }
  QQuickItem* find(const QString& name) const {
    auto items = all(name);
    return items.empty() ? nullptr : items.front();
  }
  QQuickItem* find(const char* name) const { return find(QString::fromUtf8(name)); }
  // The first visible item with this objectName whose `property` reads `value`.
  QQuickItem* find_with(const char* name, const char* property, const QString& value) const {
    for (QQuickItem* i : all(QString::fromUtf8(name)))
      if (i->property(property).toString() == value) return i;
    return nullptr;
  }
  // The row of the chat list that shows this chat, or nullptr.
  QQuickItem* chat_row(const QString& chat_id) const {
    for (QQuickItem* item : all(QStringLiteral("chat_list_item")))
      if (item->property("chatId").toString() == chat_id) return inside(item, "chat_row");
    return nullptr;
  }
  QQuickItem* chat_row(const char* chat_id) const { return chat_row(QString::fromLatin1(chat_id)); }
  // The visible item of that name at or under `root`.
  static QQuickItem* inside(QQuickItem* root, const char* name) {
    if (!root) return nullptr;
    for (const ItemInfo& i : QmlHarness::walk(root))
      if (i.visible && i.object_name == QLatin1String(name)) return i.item;
    return nullptr;
  }

  // Scrolls the settings page so that the item (when it is on the page) stands in the middle
  // of its view, as a user scrolls to a row before clicking it.
  void scroll_settings_to(QQuickItem* item) {
    QQuickItem* scroll = find("settings_scroll");
    if (!scroll || !item) return;
    QQuickItem* content = scroll->property("contentItem").value<QQuickItem*>();
    if (!content || !content->isAncestorOf(item)) return;
    const QRectF r = item->mapRectToItem(content, QRectF(0, 0, item->width(), item->height()));
    const double room = std::max(0.0, scroll->property("contentHeight").toDouble() - scroll->height());
    scroll->setProperty("contentY", std::clamp(r.center().y() - scroll->height() / 2, 0.0, room));
    QTest::qWait(20);
  }

  // A person's click in the middle of the item, where it is drawn: items that just came
  // (a loader's, a list's) stand where the next frame's layout puts them only once it ran,
  // which a busy machine may not have done yet when the state a test waits for holds.
  void click(QQuickItem* item, Qt::MouseButton button = Qt::LeftButton) {
    ASSERT_NE(item, nullptr);
    // A scene that keeps moving (an animation in a layout) is clicked as it stands.
    (void)QQuickTest::qWaitForPolish(window(), 5000);
    const QPointF c = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    QTest::mouseClick(window(), button, Qt::NoModifier, c.toPoint());
  }
  // The same on the visible item of that name, once it is there.
  void click(const char* name) {
    ASSERT_TRUE(wait([&] { return find(name) != nullptr; }, 5000)) << name;
    click(find(name));
  }
  // The assistive default action: runs at once, with no turn of the event loop.
  void press(QQuickItem* item) {
    ASSERT_NE(item, nullptr);
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(item);
    ASSERT_TRUE(a && a->actionInterface());
    a->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
  }
  // Text typed into a field, as its text.
  void type_into(const char* field, const QString& text) {
    QQuickItem* f = find(field);
    ASSERT_NE(f, nullptr) << field;
    f->setProperty("text", text);
  }
  bool shown(const char* name) const { return find(name) != nullptr; }
  // The text of the visible item of that name; "<none>" without one.
  QString shown_text(const char* name) const {
    QQuickItem* i = find(name);
    return i ? i->property("text").toString() : QStringLiteral("<none>");
  }
  // Raises a window callback as QML would, on the part that serves it.
  void raise(const char* callback, QGenericArgument arg = QGenericArgument()) {
    ASSERT_TRUE(QMetaObject::invokeMethod(holder_of(window(), callback), callback, arg)) << callback;
  }

  // "METHOD /api/path" of each request the double received, oldest first.
  std::vector<std::string> requests() const {
    std::vector<std::string> out;
    for (const auto& r : service->requests()) out.push_back(r.value("method", "") + " " + r.value("path", ""));
    return out;
  }
  bool requested(const std::string& line) const {
    for (const std::string& r : requests())
      if (r == line) return true;
    return false;
  }
  void clear_requests() const { service->control("/__control/clear-requests"); }
  // How many requests went to the path.
  int requests_to(const std::string& path) const {
    int n = 0;
    for (const auto& r : service->requests()) n += r.value("path", "") == path ? 1 : 0;
    return n;
  }

  // Grabs the window in the light and the dark theme into build/screenshots/NAME_light.png
  // and NAME_dark.png; false when a grab is empty or one-coloured.
  bool save_screenshots(const QString& name) const {
    const QString dir = QString::fromStdString(zz::test::binary_dir() + "/screenshots");
    QDir().mkpath(dir);
    auto* theme = ui::ThemeColors::instance();
    bool ok = true;
    for (const char* theme_id : {"light", "dark"}) {
      theme->applyTheme(QString::fromLatin1(theme_id));
      wait([] { return false; }, 300);  // let it draw
      const QImage shot = window()->grabWindow();
      ok = ok && !shot.isNull() && distinct_colours(shot, 8) > 4;
      shot.save(dir + QLatin1Char('/') + name + QLatin1Char('_') + QLatin1String(theme_id) + QStringLiteral(".png"));
    }
    theme->applyTheme(QStringLiteral("light"));
    return ok;
  }

 private:
  void start_double(const std::function<void(ServiceDouble&)>& prepare) {
    isolated_home();
    service = ServiceDouble::start();
    ASSERT_NE(service, nullptr);
    if (prepare) prepare(*service);
    ::setenv("DUVUVURA_ZAZI_HOST", service->host().c_str(), 1);
    ::setenv("DUVUVURA_ZAZI_CA_FILE", service->ca_file().c_str(), 1);
    store::delete_session_file();
  }
  void start_program(const app::StartOptions& options) {
    app = std::make_unique<app::ShellApp>();
    QObject::connect(&app->engine(), &QQmlEngine::warnings, &app->engine(), [this](const QList<QQmlError>& warnings) {
      for (const QQmlError& w : warnings)
        if (w.description().contains(QLatin1String("Binding loop"))) binding_loops << w.toString();
    });
    ASSERT_FALSE(app->start(options).has_value());
    ASSERT_NE(app->window(), nullptr);
    // The program places its window on the screen in its first second; a size a test sets
    // before that would be undone under its feet.
    ASSERT_TRUE(wait([&] { return app->window()->property(platform::kWindowPlacedProperty).toBool(); }));
  }
};

}  // namespace zz::test
