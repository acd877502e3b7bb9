#include <gtest/gtest.h>

#include <QMetaMethod>
#include <QQmlContext>
#include <QQmlExpression>
#include <QSignalSpy>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "app/window_setup.h"
#include "main_window/app_window_base.h"
#include "main_window/window_parts.h"
#include "support/qml_harness.h"
#include "support/test_paths.h"
#include "support/window_values.h"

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

// The registry holds the window's whole interface as the table lists it: every property,
// layout value, program callback, callback the window handles itself and part, in the table's
// order. No name is used twice.
TEST(RootRegistry, Counts) {
  std::ifstream table(zz::test::source_dir() + "/ui/main_window/root_properties.tsv");
  ASSERT_TRUE(table) << "the window's table is not readable";
  std::vector<std::pair<std::string, std::string>> listed;  // (kind, name) of every entry line
  for (std::string line; std::getline(table, line);) {
    if (line.empty() || line.front() == '#') continue;
    std::istringstream fields(line);
    std::string kind, name;
    std::getline(fields, kind, '\t');
    std::getline(fields, name, '\t');
    if (kind != "row") listed.emplace_back(kind, name);
  }
  ASSERT_FALSE(listed.empty());
  const std::vector<RootEntry>& registry = AppWindowBase::registry();
  ASSERT_EQ(registry.size(), listed.size());
  for (std::size_t i = 0; i < listed.size(); ++i) {
    EXPECT_EQ(registry[i].kind, listed[i].first) << listed[i].second;
    EXPECT_EQ(registry[i].name, listed[i].second);
  }
  for (const char* kind : {"prop", "layout", "cb", "internal", "part"}) EXPECT_GT(count_kind(kind), 0) << kind;
  std::set<std::string> seen;
  for (const RootEntry& e : registry) EXPECT_TRUE(seen.insert(e.name).second) << e.name;
}

// Every entry of the table exists as QML sees it, on its feature's part or on the window; the
// internal callbacks are functions of the window's own QML.
TEST(RootRegistry, WindowImplementsEveryEntry) {
  QmlHarness h;
  ASSERT_TRUE(h.load(zz::app::root_component_url())) << h.errors().toStdString();
  for (const RootEntry& e : AppWindowBase::registry()) {
    const QMetaObject* mo = zz::test::holder_of(h.root(), e.name)->metaObject();
    if (qstrcmp(e.kind, "prop") == 0 || qstrcmp(e.kind, "layout") == 0 || qstrcmp(e.kind, "part") == 0)
      EXPECT_GE(mo->indexOfProperty(e.name), 0) << e.name;
    else
      EXPECT_TRUE(has_method(mo, e.name)) << e.kind << " " << e.name;
  }
}

// Each property sits on the part of the feature that writes it, where QML can only read it
// (the program writes through the feature's view), and nowhere else: the window keeps no copy;
// each callback is raised on its owner's part alone. A layout value is the window's own.
TEST(RootRegistry, EachFeaturesPartHoldsItsEntriesReadOnly) {
  QmlHarness h;
  ASSERT_TRUE(h.load(zz::app::root_component_url())) << h.errors().toStdString();
  const QMetaObject* window = h.root()->metaObject();
  std::ifstream table(zz::test::source_dir() + "/ui/main_window/root_properties.tsv");
  ASSERT_TRUE(table) << "the window's table is not readable";
  int props = 0, callbacks = 0;
  for (std::string line; std::getline(table, line);) {
    if (line.empty() || line.front() == '#') continue;
    std::vector<std::string> cols;
    std::istringstream fields(line);
    for (std::string col; std::getline(fields, col, '\t');) cols.push_back(col);
    if (cols.size() < 4 || (cols[0] != "prop" && cols[0] != "cb")) continue;
    const std::string& name = cols[1];
    QObject* part = h.root()->property(cols[3].c_str()).value<QObject*>();
    ASSERT_NE(part, nullptr) << name << ": no part " << cols[3];
    const QMetaObject* mo = part->metaObject();
    if (cols[0] == "prop") {
      ++props;
      const int at = mo->indexOfProperty(name.c_str());
      ASSERT_GE(at, 0) << name;
      EXPECT_FALSE(mo->property(at).isWritable()) << name;
      EXPECT_LT(window->indexOfProperty(name.c_str()), 0) << name << ": a copy on the window";
    } else {
      ++callbacks;
      EXPECT_TRUE(has_method(mo, name.c_str())) << name;
      EXPECT_FALSE(has_method(window, name.c_str())) << name << ": a copy on the window";
    }
  }
  EXPECT_GT(props, 100);
  EXPECT_GT(callbacks, 80);
}

TEST(RootRegistry, InitialValues) {
  QmlHarness h;
  ASSERT_TRUE(h.load(zz::app::root_component_url())) << h.errors().toStdString();
  auto* w = qobject_cast<AppWindowBase*>(h.root());
  ASSERT_NE(w, nullptr);
  EXPECT_FALSE(w->shell()->signed_in());
  EXPECT_EQ(w->chats()->current_tab(), 0);
  EXPECT_EQ(w->account()->message_font_size(), 14);
  EXPECT_TRUE(w->shell()->toast_text().isEmpty());
  EXPECT_EQ(w->messages()->quick_reactions(), (QStringList{"👍", "❤️", "😂", "🔥", "👀", "🎉"}));
  const QStringList emoji = w->messages()->emoji_model();
  ASSERT_EQ(emoji.size(), 80);
  EXPECT_EQ(emoji.first(), "😀");
  EXPECT_EQ(emoji.last(), "📷");
  EXPECT_EQ(emoji.filter(QChar(0xFE0F)).size(), 3);
  // Every list property starts as an empty model, never a missing one.
  for (const RootEntry& e : AppWindowBase::registry()) {
    if (!QByteArray(e.type).startsWith("model")) continue;
    auto* m = zz::test::window_value(h.root(), e.name).value<zz::ui::RowListModel*>();
    ASSERT_NE(m, nullptr) << e.name;
    EXPECT_EQ(m->count(), 0) << e.name;
  }
  EXPECT_DOUBLE_EQ(w->root_height(), w->height());
}

// Typed setters reach QML bindings and the notify signal fires once per real change.
TEST(RootRegistry, TypedSettersNotify) {
  QmlHarness h;
  ASSERT_TRUE(h.load(zz::app::root_component_url())) << h.errors().toStdString();
  auto* w = qobject_cast<AppWindowBase*>(h.root());
  ASSERT_NE(w, nullptr);
  QSignalSpy title(w->messages(), &zz::ui::MessagesPart::chat_titleChanged);
  w->messages()->set_chat_title("Команда");
  w->messages()->set_chat_title("Команда");
  EXPECT_EQ(title.count(), 1);
  EXPECT_EQ(eval(h, "messages.chat_title").toString(), "Команда");
  w->messages()->set_voice_level(0.5f);
  EXPECT_DOUBLE_EQ(eval(h, "messages.voice_level").toDouble(), 0.5);

  // Replacing a model is seen by QML; a missing model reads as null.
  zz::ui::RowListModel folders;
  folders.set_rows({{{"title", "Все"}}, {{"title", "Личные"}}});
  w->chats()->set_folder_model(&folders);
  EXPECT_EQ(eval(h, "chats.folder_model.count").toInt(), 2);
  w->chats()->set_folder_model(nullptr);
  EXPECT_TRUE(eval(h, "chats.folder_model === null").toBool());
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
