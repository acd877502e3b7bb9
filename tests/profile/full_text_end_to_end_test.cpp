// A group description of megabytes in the running program: the panel shows its beginning and
// offers "Показать полностью", which Tab reaches and a screen reader names; it opens the whole
// text, scrolled by keys to its end and back, copied whole, and Escape goes back to the panel
// with the keyboard on the button again.

#include <QAccessible>
#include <QClipboard>
#include <QGuiApplication>
#include <string>

#include "main_window/row_list_model.h"
#include "support/running_program.h"

namespace {

using zz::test::RunningProgram;

constexpr const char* kLongDescriptionGroup = "6650b00000000000000000a1";

// Tab presses until the item of that name holds the keyboard (a full round of the panel's
// stops at most); whether it came.
bool tab_until_focused(RunningProgram& p, const char* name) {
  for (int i = 0; i < 30; ++i) {
    QQuickItem* focused = p.window()->activeFocusItem();
    if (focused && focused->objectName() == QLatin1String(name)) return true;
    QTest::keyClick(p.window(), Qt::Key_Tab);
    RunningProgram::wait([] { return false; }, 20);
  }
  return false;
}

QString focused_item_name(const RunningProgram& p) {
  QQuickItem* focused = p.window()->activeFocusItem();
  return focused ? focused->objectName() : QStringLiteral("<none>");
}

TEST(FullTextEndToEnd, AHugeDescriptionIsReachableWholeByKeys) {
  struct Case {
    const char* name;
    std::string text;
    int repeat;
  };
  const Case cases[] = {
      {"5 MB of words", "описание клуба ", 5'000'000 / 28},
      {"one unbroken 5.4 MB word", "x", 5'400'000},
  };
  RunningProgram p;
  p.start("demo@zazi.test");
  ASSERT_FALSE(HasFatalFailure());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto set = p.service->control("/__control/chats/description",
                                        {{"chatId", kLongDescriptionGroup}, {"text", c.text}, {"repeat", c.repeat}});
    ASSERT_EQ(set.status, 200) << set.error;
    std::string repeated;
    for (int i = 0; i < c.repeat; ++i) repeated += c.text;
    const QString whole = QString::fromStdString(repeated);

    ASSERT_TRUE(p.wait([&] { return p.chat_row(kLongDescriptionGroup) != nullptr; }));
    p.click(p.chat_row(kLongDescriptionGroup));
    ASSERT_TRUE(p.wait([&] { return p.find("chat_info_button") != nullptr; }));
    p.click(p.find("chat_info_button"));
    ASSERT_TRUE(p.wait([&] { return p.find("description_more_button") != nullptr; }));

    // Reached by Tab, a button a screen reader names.
    ASSERT_TRUE(tab_until_focused(p, "description_more_button")) << focused_item_name(p).toStdString();
    QAccessibleInterface* more = QAccessible::queryAccessibleInterface(p.find("description_more_button"));
    ASSERT_NE(more, nullptr);
    EXPECT_EQ(more->role(), QAccessible::Button);
    EXPECT_EQ(more->text(QAccessible::Name), QStringLiteral("Показать полностью"));

    QTest::keyClick(p.window(), Qt::Key_Return);
    ASSERT_TRUE(p.wait([&] { return p.find("full_text_view") != nullptr; }));
    EXPECT_EQ(p.shown_text("full_text_title"), QStringLiteral("Описание"));
    QQuickItem* list = p.find("full_text_list");
    ASSERT_NE(list, nullptr);
    ASSERT_TRUE(p.wait([&] { return list->property("count").toInt() > 0; }));
    // The list takes the keyboard as it opens; on a busy machine the pieces may be listed first.
    EXPECT_TRUE(p.wait([&] { return focused_item_name(p) == QLatin1String("full_text_list"); }))
        << focused_item_name(p).toStdString();

    // The pieces hold the whole text once they have all come (a portion a turn); the first in
    // sight is its beginning.
    auto* rows = p.part("chats")->property("full_text_rows").value<zz::ui::RowListModel*>();
    ASSERT_NE(rows, nullptr);
    QString listed;
    p.wait([&] {
      listed.clear();
      for (int i = 0; i < rows->count(); ++i) listed += rows->row(i).value(QStringLiteral("text")).toString();
      return listed.size() >= whole.size();
    });
    EXPECT_EQ(listed.size(), whole.size());
    EXPECT_TRUE(listed == whole);
    ASSERT_TRUE(p.wait([&] { return p.find("full_text_piece") != nullptr; }));
    QQuickItem* first = p.find("full_text_piece");
    EXPECT_TRUE(whole.startsWith(first->property("text").toString()));

    // End shows the last piece, Home the first again.
    QTest::keyClick(p.window(), Qt::Key_End);
    ASSERT_TRUE(p.wait([&] { return list->property("atYEnd").toBool(); }));
    const QString last = rows->row(rows->count() - 1).value(QStringLiteral("text")).toString();
    EXPECT_TRUE(p.wait([&] { return p.find_with("full_text_piece_row", "text", last) != nullptr; }));
    QTest::keyClick(p.window(), Qt::Key_Home);
    ASSERT_TRUE(p.wait([&] { return list->property("atYBeginning").toBool(); }));

    // Copied whole.
    QGuiApplication::clipboard()->setText(QStringLiteral("прежнее"));
    p.click(p.find("full_text_copy_button"));
    ASSERT_TRUE(p.wait([&] { return QGuiApplication::clipboard()->text().size() == whole.size(); }));
    EXPECT_TRUE(QGuiApplication::clipboard()->text() == whole);

    // Escape goes back to the panel, the keyboard on the button; a second one closes the panel.
    p.window()->requestActivate();
    list->forceActiveFocus();
    QTest::keyClick(p.window(), Qt::Key_Escape);
    ASSERT_TRUE(p.wait([&] { return p.find("full_text_view") == nullptr && p.find("profile_card") != nullptr; }));
    EXPECT_TRUE(p.wait([&] { return focused_item_name(p) == QLatin1String("description_more_button"); }))
        << focused_item_name(p).toStdString();
    EXPECT_EQ(rows->count(), 0);
    QTest::keyClick(p.window(), Qt::Key_Escape);
    ASSERT_TRUE(p.wait([&] { return !p.flag("profile_panel_open"); }));
  }
}

}  // namespace
