// The window's popup menus as a screen reader meets them, and what the engine prints as each
// opens: the window makes a new menu at every opening, so a warning printed there comes again
// and again in a user's log.

#include <gtest/gtest.h>

#include <QAccessible>
#include <functional>
#include <optional>
#include <string>

#include "menus/menu_fixture.h"
#include "support/alert_log.h"

using zz::test::MenuWindow;

namespace {

// The engine's warnings about `Accessible` settings among those it reported, one a line.
std::string accessible_warnings(const MenuWindow& win) {
  QStringList out;
  for (const QString& w : win.h.warnings())
    if (w.contains(QLatin1String("Accessible"))) out << w;
  return out.join(QLatin1Char('\n')).toStdString();
}

}  // namespace

// Each menu, opened with no reader and with one listening from the start (Qt Quick then gives
// the popup's item settings of its own as it is made): the item a reader meets is a popup menu
// named for what the menu offers, and no opening makes the engine warn of its settings.
TEST(MenusToReaders, EachIsAPopupMenuNamedForWhatItOffersAndOpensWithoutAWarning) {
  struct Menu {
    const char* frame;
    const char* title;
    std::function<void(MenuWindow&)> open;
  };
  const auto by = [](const char* function) {
    return [function](MenuWindow& win) { QMetaObject::invokeMethod(win.w, function); };
  };
  const Menu menus[] = {
      {"chat_header_menu_frame", "Действия с чатом", by("open_chat_header_menu")},
      {"new_chat_menu_frame", "Новый чат", by("open_new_chat_menu")},
      {"schedule_menu_frame", "Отправить позже", by("open_schedule_menu")},
      {"message_menu_frame", "Действия с сообщением",
       [](MenuWindow& win) {
         QMetaObject::invokeMethod(win.w, "open_message_menu", Q_ARG(QVariant, 0), Q_ARG(QVariant, 300),
                                   Q_ARG(QVariant, 50));
       }},
  };
  for (const bool listening : {false, true}) {
    SCOPED_TRACE(listening ? "a reader listening" : "no reader");
    std::optional<zz::test::AlertLog> reader;
    if (listening) reader.emplace();
    MenuWindow win;
    ASSERT_NE(win.w, nullptr);
    ASSERT_TRUE(win.show());
    win.messages.set_rows({{{"id", "m1"}, {"kind", "text"}, {"text", "Привет"}, {"has_text", true}}}, "id");
    for (const Menu& m : menus) {
      SCOPED_TRACE(m.frame);
      for (int opening = 0; opening < 2; ++opening) {
        m.open(win);
        QQuickItem* frame = win.frame(m.frame);
        ASSERT_NE(frame, nullptr);
        // The popup's own item, which holds the frame and the entries.
        QAccessibleInterface* menu = QAccessible::queryAccessibleInterface(frame->parentItem());
        ASSERT_NE(menu, nullptr);
        EXPECT_EQ(menu->role(), QAccessible::PopupMenu);
        EXPECT_EQ(menu->text(QAccessible::Name), QString::fromUtf8(m.title));
      }
      EXPECT_EQ(accessible_warnings(win), "");
    }
  }
}
