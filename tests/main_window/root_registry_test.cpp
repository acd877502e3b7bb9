#include <gtest/gtest.h>

#include <QMetaMethod>
#include <QQmlContext>
#include <QQmlExpression>
#include <QSignalSpy>
#include <set>

#include "main/window_setup.h"
#include "main_window/app_window_base.h"
#include "support/qml_harness.h"

using zz::test::QmlHarness;
using zz::ui::AppWindowBase;
using zz::ui::RootEntry;

namespace {

int count_kind(const char* kind) {
  int n = 0;
  for (const RootEntry& e : AppWindowBase::registry()) n += qstrcmp(e.kind, kind) == 0 ? 1 : 0;
  return n;
}

bool has_method(const QMetaObject* mo, const char* name) {
  for (int i = 0; i < mo->methodCount(); ++i)
    if (mo->method(i).name() == name) return true;
  return false;
}

QVariant eval(QmlHarness& h, const QString& js) {
  QQmlExpression expr(h.engine().contextForObject(h.root()), h.root(), js);
  QVariant v = expr.evaluate();
  EXPECT_FALSE(expr.hasError()) << expr.error().toString().toStdString();
  return v;
}

}  // namespace

// The registry holds the window's whole interface: 141 public properties, the layout values,
// 82 program callbacks (83 slots: hang-up has two) and the 7 callbacks the window handles
// itself, 90 slots in all.
TEST(RootRegistry, CountsAndAliases) {
  EXPECT_EQ(count_kind("prop"), 141);
  EXPECT_EQ(count_kind("layout"), 7);
  EXPECT_EQ(count_kind("cb"), 82);
  EXPECT_EQ(count_kind("internal"), 7);

  // Names other parts of the program use resolve to the one table name.
  struct Alias {
    const char* other;
    const char* name;
  };
  const std::vector<Alias> aliases = {
      {"side_tab", "current_tab"},          {"settings_notify", "notify_on"},
      {"notify_enabled", "notify_on"},      {"chat_rows", "chat_model"},
      {"folder_tabs", "folder_model"},      {"current_chat_id", "open_chat_id"},
      {"chat_status_text", "chat_subtitle"}, {"open_chat_callable", "can_call"},
      {"emoji_list", "emoji_model"},        {"on_insert_emoji", "on_emoji_chosen"},
      {"on_cancel_reply_edit", "on_composer_escape"}, {"paste_requested", "on_clipboard_paste"},
      {"message_list_viewport_y", "message_list_offset"}, {"current_tab", "current_tab"},
  };
  for (const Alias& a : aliases)
    EXPECT_EQ(AppWindowBase::canonical_name(QString::fromLatin1(a.other)),
              QString::fromLatin1(a.name))
        << a.other;
  EXPECT_TRUE(AppWindowBase::canonical_name(QStringLiteral("no_such_property")).isEmpty());

  // No name is used twice, neither as a table name nor as an alias.
  std::set<std::string> seen;
  for (const RootEntry& e : AppWindowBase::registry()) {
    EXPECT_TRUE(seen.insert(e.name).second) << e.name;
    for (const char* a : e.aliases) EXPECT_TRUE(seen.insert(a).second) << a;
  }
}

// Every entry of the table exists on the window as QML sees it; the internal callbacks are
// functions of the window's own QML.
TEST(RootRegistry, WindowImplementsEveryEntry) {
  QmlHarness h;
  ASSERT_TRUE(h.load(zz::root_component_url())) << h.errors().toStdString();
  const QMetaObject* mo = h.root()->metaObject();
  for (const RootEntry& e : AppWindowBase::registry()) {
    if (qstrcmp(e.kind, "prop") == 0 || qstrcmp(e.kind, "layout") == 0)
      EXPECT_GE(mo->indexOfProperty(e.name), 0) << e.name;
    else
      EXPECT_TRUE(has_method(mo, e.name)) << e.kind << " " << e.name;
  }
}

TEST(RootRegistry, InitialValues) {
  QmlHarness h;
  ASSERT_TRUE(h.load(zz::root_component_url())) << h.errors().toStdString();
  auto* w = qobject_cast<AppWindowBase*>(h.root());
  ASSERT_NE(w, nullptr);
  EXPECT_FALSE(w->signed_in());
  EXPECT_EQ(w->current_tab(), 0);
  EXPECT_EQ(w->message_font_size(), 14);
  EXPECT_TRUE(w->toast_text().isEmpty());
  EXPECT_EQ(w->quick_reactions(),
            (QStringList{"👍", "❤️", "😂", "🔥", "👀", "🎉"}));
  const QStringList emoji = w->emoji_model();
  ASSERT_EQ(emoji.size(), 80);
  EXPECT_EQ(emoji.first(), "😀");
  EXPECT_EQ(emoji.last(), "📷");
  EXPECT_EQ(emoji.filter(QChar(0xFE0F)).size(), 3);
  // Every list property starts as an empty model, never a missing one.
  for (const RootEntry& e : AppWindowBase::registry()) {
    if (qstrcmp(e.type, "model") != 0) continue;
    auto* m = h.root()->property(e.name).value<zz::ui::RowListModel*>();
    ASSERT_NE(m, nullptr) << e.name;
    EXPECT_EQ(m->count(), 0) << e.name;
  }
  EXPECT_DOUBLE_EQ(w->root_height(), w->height());
}

// QML raises a callback by calling it; the installed handler gets the arguments in order.
// Without a handler nothing happens and a flag result reads false.
TEST(RootRegistry, CallbacksReachHandlers) {
  QmlHarness h;
  ASSERT_TRUE(h.load(zz::root_component_url())) << h.errors().toStdString();
  auto* w = qobject_cast<AppWindowBase*>(h.root());
  ASSERT_NE(w, nullptr);
  QSignalSpy raised(w, &AppWindowBase::callback_raised);

  EXPECT_EQ(eval(h, "on_clipboard_paste()").toBool(), false);
  eval(h, "on_login('a@b.c', 'secret')");  // no handler: nothing happens
  EXPECT_EQ(raised.count(), 2);

  QStringList got;
  w->set_on_login_handler([&](const QString& e, const QString& p) { got << e << p; });
  w->set_on_poll_vote_handler([&](const QString& id, int option) {
    got << id << QString::number(option);
  });
  w->set_on_call_mute_toggled_handler([&](bool muted) { got << (muted ? "muted" : "open"); });
  w->set_on_clipboard_paste_handler([] { return true; });
  eval(h, "on_login('a@b.c', 'secret')");
  eval(h, "on_poll_vote('m7', 2)");
  eval(h, "on_call_mute_toggled(true)");
  EXPECT_EQ(got, (QStringList{"a@b.c", "secret", "m7", "2", "muted"}));
  EXPECT_EQ(eval(h, "on_clipboard_paste()").toBool(), true);
  EXPECT_EQ(raised.last().at(0).toString(), "on_clipboard_paste");

  w->set_on_login_handler({});
  got.clear();
  eval(h, "on_login('x', 'y')");
  EXPECT_TRUE(got.isEmpty());
}

// Typed setters reach QML bindings and the notify signal fires once per real change.
TEST(RootRegistry, TypedSettersNotify) {
  QmlHarness h;
  ASSERT_TRUE(h.load(zz::root_component_url())) << h.errors().toStdString();
  auto* w = qobject_cast<AppWindowBase*>(h.root());
  ASSERT_NE(w, nullptr);
  QSignalSpy title(w, &AppWindowBase::chat_titleChanged);
  w->set_chat_title("Команда");
  w->set_chat_title("Команда");
  EXPECT_EQ(title.count(), 1);
  EXPECT_EQ(eval(h, "chat_title").toString(), "Команда");
  w->set_voice_level(0.5f);
  EXPECT_DOUBLE_EQ(eval(h, "voice_level").toDouble(), 0.5);

  // Replacing a model is seen by QML; a missing model reads as null.
  zz::ui::RowListModel folders;
  folders.set_rows({{{"title", "Все"}}, {{"title", "Личные"}}});
  w->set_folder_model(&folders);
  EXPECT_EQ(eval(h, "folder_model.count").toInt(), 2);
  w->set_folder_model(nullptr);
  EXPECT_TRUE(eval(h, "folder_model === null").toBool());

  // An image property shows as a key while it holds a picture.
  EXPECT_TRUE(eval(h, "own_avatar_image").toString().isEmpty());
  QImage img(8, 8, QImage::Format_ARGB32);
  img.fill(Qt::red);
  w->set_own_avatar_image(img);
  EXPECT_FALSE(eval(h, "own_avatar_image").toString().isEmpty());
  w->set_own_avatar_image(QImage());
  EXPECT_TRUE(eval(h, "own_avatar_image").toString().isEmpty());
}

// callback_raised is what a trace of the window's callbacks listens to: a password or a code
// must never reach it, while the handler still gets the value that was typed.
TEST(RootRegistry, CallbackRaisedHidesSecretArguments) {
  QmlHarness h;
  ASSERT_TRUE(h.load(zz::root_component_url())) << h.errors().toStdString();
  auto* w = qobject_cast<AppWindowBase*>(h.root());
  ASSERT_NE(w, nullptr);
  QStringList handled;
  auto note = [&handled](const QStringList& args) { handled = args; };
  w->set_on_login_handler([&](const QString& e, const QString& p) { note({e, p}); });
  w->set_on_register_handler([&](const QString& n, const QString& e, const QString& p) { note({n, e, p}); });
  w->set_on_submit_login_code_handler([&](const QString& c) { note({c}); });
  w->set_on_confirm_2fa_change_handler([&](const QString& c) { note({c}); });
  w->set_on_forgot_password_handler([&](const QString& e) { note({e}); });
  w->set_on_select_login_method_handler([&](const QString& m) { note({m}); });

  const QString hidden = QString::fromLatin1(AppWindowBase::kHiddenArgument);
  ASSERT_FALSE(hidden.isEmpty());
  struct Case {
    const char* call;
    QStringList typed;   // what the handler gets
    QStringList raised;  // what callback_raised carries
  };
  const Case cases[] = {
      {"on_login('a@b.c', 'pass word 1')", {"a@b.c", "pass word 1"}, {"a@b.c", hidden}},
      {"on_register('Ann', 'a@b.c', 'secret-2')", {"Ann", "a@b.c", "secret-2"}, {"Ann", "a@b.c", hidden}},
      {"on_submit_login_code(' 123456 ')", {" 123456 "}, {hidden}},
      {"on_confirm_2fa_change('654321')", {"654321"}, {hidden}},
      // An empty secret is hidden too: a trace must not tell an empty password from a typed one.
      {"on_login('a@b.c', '')", {"a@b.c", ""}, {"a@b.c", hidden}},
      // Arguments that are no secret pass unchanged.
      {"on_forgot_password('a@b.c')", {"a@b.c"}, {"a@b.c"}},
      {"on_select_login_method('email')", {"email"}, {"email"}},
  };
  for (const Case& c : cases) {
    QSignalSpy raised(w, &AppWindowBase::callback_raised);
    handled.clear();
    eval(h, QString::fromLatin1(c.call));
    EXPECT_EQ(handled, c.typed) << c.call;
    ASSERT_EQ(raised.count(), 1) << c.call;
    QStringList got;
    for (const QVariant& a : raised.at(0).at(1).toList()) got << a.toString();
    EXPECT_EQ(got, c.raised) << c.call;
  }
}

// A callback added later with a password or code argument must be marked secret in the table
// too; the table's signature text is what the registry carries.
TEST(RootRegistry, PasswordAndCodeArgumentsAreMarkedSecret) {
  int checked = 0;
  for (const RootEntry& e : AppWindowBase::registry()) {
    if (qstrcmp(e.kind, "cb") != 0) continue;
    const QString sig = QString::fromLatin1(e.type);
    const QString inside = sig.mid(sig.indexOf('(') + 1).chopped(1);
    for (const QString& arg : inside.split(',', Qt::SkipEmptyParts)) {
      const QStringList bits = arg.split(' ', Qt::SkipEmptyParts);
      const QString name = bits.last().toLower();
      if (!name.contains(QLatin1String("password")) && !name.contains(QLatin1String("code"))) continue;
      ++checked;
      EXPECT_EQ(bits.first(), QLatin1String("secret")) << e.name << ": " << arg.toStdString();
    }
  }
  EXPECT_GE(checked, 4);
}
