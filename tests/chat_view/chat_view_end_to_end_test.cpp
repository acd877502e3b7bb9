// The chat view of the running program against the service double, driven as a person would:
// a long chat opens at its newest message; scrolled to the top, the loader brings the page
// before it and the message that was on top stays where it was; the pinned bar jumps to the
// pinned message, a message arriving meanwhile is counted on the jump button, which brings
// the newest messages back; unpinning shows the other pin. In the composer an emoji from the
// panel goes to the end of the text and typing goes on after it; a sticker from a pack is sent;
// the peer's typing recolours the line under the title.

#include <QAbstractButton>
#include <QApplication>
#include <QFileDialog>
#include <QGuiApplication>
#include <QLabel>
#include <QTimer>
#include <QSet>
#include <QWheelEvent>
#include <cmath>
#include <filesystem>
#include <fstream>

#include "main_window/newest_first_rows.h"
#include "main_window/row_list_model.h"
#include "messages/messages_feature.h"
#include "shell/app_state.h"
#include "shell/ui_thread.h"
#include "store/settings.h"
#include "support/alert_log.h"
#include "support/running_program.h"

namespace {

using zz::test::RunningProgram;
using zz::test::ServiceDouble;
const auto field = zz::test::row_field;

constexpr const char* kLongChat = "6650b00000000000000000e1";

void seed_long_chat(ServiceDouble& service) {
  const auto seeded = service.control("/__control/chat-view/seed");
  ASSERT_EQ(seeded.status, 200) << seeded.error;
}

QString history(int n) { return QStringLiteral("Длинная история %1").arg(n); }

struct ChatViewProgram : RunningProgram {
  QQuickItem* list() const { return find("message_list"); }
  int row_count() const { return list() ? list()->property("count").toInt() : -1; }

  // The made row that shows this text, or nullptr.
  QQuickItem* message_row(const QString& text) const {
    for (QQuickItem* row : all(QStringLiteral("message_list_row")))
      if (field(row->property("row"), "text").toString() == text) return row;
    return nullptr;
  }
  // The texts of every row of the model, oldest first.
  QStringList listed_texts() const {
    QStringList out;
    for (const QVariantMap& r : model()->rows()) out << r.value(QStringLiteral("text")).toString();
    return out;
  }
  zz::ui::RowListModel* model() const { return prop("message_model").value<zz::ui::RowListModel*>(); }
  // Where the row's top lies in the list's own view (0: at the view's top edge).
  qreal top_in_view(QQuickItem* row) const { return row->mapToItem(list(), QPointF(0, 0)).y(); }
  // The text of the row that covers the view's top edge.
  QString row_at_top() const {
    QQuickItem* l = list();
    if (!l) return {};
    for (QQuickItem* row : all(QStringLiteral("message_list_row"))) {
      const qreal top = top_in_view(row);
      if (top <= 0.5 && top + row->height() > 0.5) return field(row->property("row"), "text").toString();
    }
    return {};
  }
  // How far the view is above the end of its content (0 at the newest message).
  qreal distance_from_end() const {
    QQuickItem* l = list();
    return l->property("contentHeight").toReal() - l->height() -
           (l->property("contentY").toReal() - l->property("originY").toReal());
  }
  bool at_top() const {
    QQuickItem* l = list();
    return std::abs(l->property("contentY").toReal() - l->property("originY").toReal()) < 0.5;
  }
  bool list_still() const {
    return !list()->property("moving").toBool() && !list()->property("flicking").toBool();
  }
  // The newest row is made and ends at the view's bottom edge.
  bool at_newest(const QString& newest) const {
    QQuickItem* row = message_row(newest);
    return row && std::abs(top_in_view(row) + row->height() - list()->height()) <= 1 &&
           std::abs(distance_from_end()) <= 1;
  }
  // One notch of a person's mouse wheel over the message list, away from the newest message.
  void wheel_up() {
    QQuickItem* l = list();
    const QPointF centre = l->mapToScene(QPointF(l->width() / 2, l->height() / 2));
    static ulong time = 0;
    QWheelEvent event(centre, window()->mapToGlobal(centre), QPoint(), QPoint(0, 120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    event.setTimestamp(time += 1000);
    QGuiApplication::sendEvent(window(), &event);
  }
  QString badge() const {
    QQuickItem* b = find("new_messages_badge");
    return b ? b->property("text").toString() : QStringLiteral("<none>");
  }
  void open_long_chat() {
    ASSERT_TRUE(wait([&] { return chat_row(kLongChat) != nullptr; }));
    click(chat_row(kLongChat));
    ASSERT_TRUE(wait([&] { return text("open_chat_id") == QLatin1String(kLongChat); }));
    ASSERT_TRUE(wait([&] { return row_count() == 30 && at_newest(history(90)); }))
        << row_count() << " rows, " << distance_from_end() << " px from the end";
  }
  // Lisa, the other side of the long chat, types, stops or writes.
  void liza(const char* action, const QString& what = {}) const {
    const auto r = service->control("/__control/messages/act", {{"email", "liza@zazi.test"},
                                                                {"chatId", kLongChat},
                                                                {"action", action},
                                                                {"text", what.toStdString()}});
    EXPECT_EQ(r.status, 200) << r.error;
  }
  // The body of the last request to that line, as JSON.
  nlohmann::json body_of(const std::string& line) const {
    nlohmann::json found;
    for (const auto& r : service->requests())
      if (r.value("method", "") + " " + r.value("path", "") == line)
        found = nlohmann::json::parse(r.value("body", "null"), nullptr, false);
    return found;
  }
  // Types as a person does, one key at a time, into whatever has the keyboard focus.
  void type(const QString& text) {
    for (const QChar ch : text) QTest::sendKeyEvent(QTest::Click, window(), Qt::Key_unknown, QString(ch), Qt::NoModifier);
  }
};

TEST(ChatViewEndToEnd, LongChatPagesOlderJumpsToThePinAndBack) {
  ChatViewProgram p;
  ASSERT_NO_FATAL_FAILURE(p.start("demo@zazi.test", seed_long_chat));
  ASSERT_NO_FATAL_FAILURE(p.open_long_chat());
  EXPECT_EQ(p.listed_texts().front(), history(61));
  EXPECT_EQ(p.find("jump_to_latest_button"), nullptr);
  ASSERT_NE(p.find("older_messages_button"), nullptr);
  EXPECT_EQ(p.find("older_messages_button")->property("text").toString(), QStringLiteral("Показать более ранние сообщения"));

  // The pinned bar shows the newer of the two pins.
  ASSERT_TRUE(p.wait([&] { return p.find("pinned_messages_bar") != nullptr; }));
  EXPECT_EQ(p.find("pinned_title")->property("text").toString(), QStringLiteral("Закреплённые сообщения · 2"));
  EXPECT_EQ(p.find("pinned_preview")->property("text").toString(), history(50));

  // Wheeled up to the oldest loaded message: the pill offers the way back, without a count.
  // A notch at a time, each left to run out as a person's wheel does.
  for (int i = 0; i < 80 && !p.at_top(); ++i) {
    p.wheel_up();
    p.wait([&] { return p.list_still(); }, 3000);
  }
  ASSERT_TRUE(p.wait([&] { return p.at_top() && p.list_still(); }))
      << "contentY " << p.list()->property("contentY").toReal() << " originY " << p.list()->property("originY").toReal()
      << " moving " << p.list()->property("moving").toBool() << " from end " << p.distance_from_end();
  ASSERT_EQ(p.row_at_top(), history(61));
  QQuickItem* anchor = p.message_row(history(61));
  ASSERT_NE(anchor, nullptr);
  const qreal anchor_top = p.top_in_view(anchor);
  ASSERT_NE(p.find("jump_to_latest_button"), nullptr);
  EXPECT_DOUBLE_EQ(p.find("jump_to_latest_button")->width(), 44);
  EXPECT_EQ(p.find("new_messages_badge"), nullptr);

  // The loader asks for the page before the oldest message; the message the reader was on
  // stays where it was, the new page above it.
  p.clear_requests();
  p.click(p.find("older_messages_button"));
  ASSERT_TRUE(p.wait([&] { return p.row_count() == 60; }));
  EXPECT_TRUE(p.requested(std::string("GET /api/chats/") + kLongChat + "/messages?before=long0061"));
  ASSERT_TRUE(p.wait([&] { return p.list_still(); }));
  p.wait([] { return false; }, 300);  // rows made after the insert must not move it either
  anchor = p.message_row(history(61));
  ASSERT_NE(anchor, nullptr);
  EXPECT_NEAR(p.top_in_view(anchor), anchor_top, 1.0);
  EXPECT_EQ(p.row_at_top(), history(61));
  EXPECT_EQ(p.listed_texts().front(), history(31));
  QQuickItem* above = p.message_row(history(60));
  if (above) {
    EXPECT_LT(p.top_in_view(above) + above->height(), anchor_top + 1);
  }

  // A click on the pinned bar opens the stretch around the pin, the pin first on screen,
  // away from the newest messages.
  p.clear_requests();
  p.click(p.find("pinned_bar_touch"));
  ASSERT_TRUE(p.wait([&] { return p.flag("has_new_below"); }));
  EXPECT_TRUE(p.requested(std::string("GET /api/chats/") + kLongChat + "/messages?around=long0050"));
  ASSERT_TRUE(p.wait([&] { return p.row_at_top() == history(50) && p.listed_texts().contains(history(25)); }))
      << p.row_at_top().toStdString();
  EXPECT_FALSE(p.listed_texts().contains(history(90)));
  ASSERT_TRUE(p.wait([&] { return p.find("jump_to_latest_button") != nullptr; }));
  EXPECT_EQ(p.badge(), QStringLiteral("К последним"));
  EXPECT_TRUE(p.save_screenshots(QStringLiteral("chat_view_double_pinned_jump")));

  // Lisa writes meanwhile: the pill counts it, the stretch shown stays as it was.
  const QString arrived = QStringLiteral("Пока вы читали, я написала");
  p.liza("write", arrived);
  ASSERT_TRUE(p.wait([&] { return p.badge() == QStringLiteral("Новые: 1"); }));
  EXPECT_FALSE(p.listed_texts().contains(arrived));
  EXPECT_EQ(p.row_at_top(), history(50));
  QQuickItem* pill = p.find("jump_to_latest_button");
  EXPECT_GT(pill->width(), 44);
  QAccessibleInterface* pill_access = QAccessible::queryAccessibleInterface(pill);
  ASSERT_NE(pill_access, nullptr);
  EXPECT_EQ(pill_access->text(QAccessible::Name), QStringLiteral("Новых сообщений: 1. К последним"));

  // The pill brings back the newest page, Lisa's message last, and goes.
  p.clear_requests();
  p.click(p.find("jump_touch"));
  ASSERT_TRUE(p.wait([&] { return !p.flag("has_new_below") && p.row_count() == 30 && p.at_newest(arrived); }))
      << p.row_count() << " rows, " << p.distance_from_end() << " px from the end";
  EXPECT_TRUE(p.requested(std::string("GET /api/chats/") + kLongChat + "/messages"));
  EXPECT_EQ(p.prop("new_message_count").toInt(), 0);
  EXPECT_TRUE(p.wait([&] { return p.find("jump_to_latest_button") == nullptr; }));

  // Unpinning the shown pin asks the service for the own user only and shows the other pin,
  // its line break as a space; it does not jump.
  p.clear_requests();
  p.click(p.find("unpin_button"));
  ASSERT_TRUE(p.wait([&] { return p.requested("DELETE /api/messages/long0050/pin?mode=me"); }));
  ASSERT_TRUE(p.wait([&] { return p.text("pinned_message_id") == QLatin1String("long0010"); }));
  EXPECT_EQ(p.find("pinned_title")->property("text").toString(), QStringLiteral("Закреплённое сообщение"));
  EXPECT_EQ(p.find("pinned_preview")->property("text").toString(), history(10) + QStringLiteral(" вторая строка"));
  EXPECT_TRUE(p.wait([&] { return p.text("toast_text") == QStringLiteral("Сообщение откреплено у вас"); }));
  for (const std::string& r : p.requests()) EXPECT_EQ(r.find("around="), std::string::npos) << r;
  EXPECT_FALSE(p.flag("has_new_below"));
}

// A jump to a pin near the end of the history (the demo group's newer pin has one message
// after it): the pin is the first fully visible row as soon as the list shows it, stays so
// while the older part goes in above it, and is still there once everything has settled. The
// real bubbles above it grow after they are made, which pushes it down unless it is held.
TEST(ChatViewEndToEnd, JumpNearTheEndKeepsThePinFirstOnScreen) {
  constexpr const char* kGroup = "6650b00000000000000000a1";
  const QString pin = QStringLiteral("Итоги недели: боковая колонка готова, меню готовы, дальше — экраны.");
  ChatViewProgram p;
  ASSERT_NO_FATAL_FAILURE(p.start("demo@zazi.test"));
  ASSERT_TRUE(p.wait([&] { return p.chat_row(kGroup) != nullptr; }));
  p.click(p.chat_row(kGroup));
  ASSERT_TRUE(p.wait([&] { return p.row_count() == 10 && p.list_still(); }));
  ASSERT_TRUE(p.wait([&] { return p.find("pinned_bar_touch") != nullptr; }));
  ASSERT_EQ(p.find("pinned_preview")->property("text").toString(), pin);

  // Where the pin's row lies: its top at the view's top edge and its bottom inside the view.
  const auto pin_first = [&](std::string* why) {
    QQuickItem* row = p.message_row(pin);
    if (!row) {
      *why = "no row for the pin";
      return false;
    }
    const qreal top = p.top_in_view(row);
    *why = "pin top " + std::to_string(top) + ", bottom " + std::to_string(top + row->height()) + ", view " +
           std::to_string(p.list()->height()) + ", rows " + std::to_string(p.row_count());
    return std::abs(top) <= 1 && top + row->height() <= p.list()->height() + 1;
  };
  p.click(p.find("pinned_bar_touch"));
  std::string why;
  // Right after the answer, before the older part is added (two rows: the pin and the one
  // after it), when the wait sees that moment at all.
  const auto pin_marked = [&] {
    QQuickItem* row = p.message_row(pin);
    return row && field(row->property("row"), "highlighted").toBool();
  };
  ASSERT_TRUE(p.wait([&] { return (p.row_count() == 2 && pin_first(&why)) || (p.row_count() == 10 && pin_marked()); }))
      << "after the jump: " << why;
  // The older part goes in above it.
  ASSERT_TRUE(p.wait([&] { return p.row_count() == 10 && p.list_still(); }));
  EXPECT_TRUE(pin_first(&why)) << "after the older part: " << why;
  p.wait([] { return false; }, 600);  // rows made and grown later must not move it
  EXPECT_TRUE(pin_first(&why)) << "settled: " << why;
  EXPECT_TRUE(p.save_screenshots(QStringLiteral("chat_view_double_group_pin_jump")));
  // The newest message stays reachable below it.
  EXPECT_NE(p.message_row(QStringLiteral("Принято.")), nullptr);
}

TEST(ChatViewEndToEnd, EmojiStickerAndThePeerTyping) {
  ChatViewProgram p;
  ASSERT_NO_FATAL_FAILURE(p.start("demo@zazi.test", seed_long_chat));
  ASSERT_NO_FATAL_FAILURE(p.open_long_chat());
  auto* theme = zz::ui::ThemeColors::instance();

  // Lisa types: the line under the title says so in the accent colour, and goes back after.
  QQuickItem* subtitle = p.find("typing_indicator");
  ASSERT_NE(subtitle, nullptr);
  EXPECT_EQ(subtitle->property("text").toString(), QStringLiteral("личный чат"));
  EXPECT_EQ(subtitle->property("color").value<QColor>(), theme->property("textMuted").value<QColor>());
  p.liza("type");
  ASSERT_TRUE(p.wait([&] { return subtitle->property("text").toString() == QStringLiteral("печатает…"); }));
  EXPECT_EQ(subtitle->property("color").value<QColor>(), theme->property("accent").value<QColor>());
  p.liza("stop");
  ASSERT_TRUE(p.wait([&] { return subtitle->property("text").toString() == QStringLiteral("личный чат"); }));
  EXPECT_EQ(subtitle->property("color").value<QColor>(), theme->property("textMuted").value<QColor>());

  // An emoji from the panel goes after the typed text; the panel stays open and the keys
  // go on into the composer after the emoji.
  QQuickItem* input = p.find("composer_input");
  ASSERT_NE(input, nullptr);
  p.click(input);
  p.type(QStringLiteral("Привет "));
  ASSERT_EQ(input->property("text").toString(), QStringLiteral("Привет "));
  p.click(p.find("emoji_button"));
  ASSERT_TRUE(p.wait([&] { return p.find("emoji_cell_2") != nullptr; }));
  p.click(p.find("emoji_cell_2"));
  ASSERT_TRUE(p.wait([&] { return input->property("text").toString() == QStringLiteral("Привет 😂"); }))
      << input->property("text").toString().toStdString();
  EXPECT_TRUE(input->hasActiveFocus());
  EXPECT_TRUE(p.flag("emoji_panel_open"));
  p.type(QStringLiteral("!"));
  EXPECT_EQ(input->property("text").toString(), QStringLiteral("Привет 😂!"));
  EXPECT_TRUE(p.save_screenshots(QStringLiteral("chat_view_double_emoji_page")));

  // Sent as typed, emoji included.
  p.clear_requests();
  p.click(p.find("send_button"));
  ASSERT_TRUE(p.wait([&] { return p.requested("POST /api/messages"); }));
  EXPECT_EQ(p.body_of("POST /api/messages").value("content", ""), "Привет 😂!");
  ASSERT_TRUE(p.wait([&] { return p.listed_texts().endsWith(QStringLiteral("Привет 😂!")); }));

  // The first pack's tab shows its stickers with their pictures; a click sends one.
  ASSERT_TRUE(p.wait([&] { return p.find("pack_tab_0") != nullptr; }));
  p.click(p.find("pack_tab_0"));
  ASSERT_TRUE(p.wait([&] { return p.all(QStringLiteral("sticker_image")).size() == 3; }))
      << p.all(QStringLiteral("sticker_image")).size() << " pictures shown";
  EXPECT_EQ(p.find("sticker_cell_3"), nullptr);
  EXPECT_TRUE(p.save_screenshots(QStringLiteral("chat_view_double_sticker_page")));
  p.clear_requests();
  p.click(p.find("sticker_cell_1"));
  ASSERT_TRUE(p.wait([&] { return p.requested("POST /api/messages"); }));
  const nlohmann::json sent = p.body_of("POST /api/messages");
  EXPECT_EQ(sent.value("type", ""), "sticker");
  EXPECT_EQ(sent.value("fileUrl", ""), "/public/stickers/cats2.png");
  EXPECT_EQ(sent.value("chatId", ""), kLongChat);
  ASSERT_TRUE(p.wait([&] {
    const auto& rows = p.model()->rows();
    return !rows.isEmpty() && rows.back().value(QStringLiteral("kind")).toString() == QStringLiteral("sticker") &&
           !rows.back().value(QStringLiteral("id")).toString().startsWith(QStringLiteral("local:"));
  }));
  EXPECT_EQ(input->property("text").toString(), QString());

}

// A cell of the emoji or sticker grid whose lower part runs past the panel's bottom edge is
// cut off there; what shows below is the composer with its emoji button. Neither the pointer
// resting on the button nor a press on the cell's visible strip dragged down onto the button
// lights the cell, and letting go there picks nothing: the cell answers only where it shows.
// The pack of a hundred stickers and the emoji page, at the usual and the smallest window.
TEST(ChatViewEndToEnd, PanelCellsCutOffBelowItsEdgeTakeNoPointer) {
  ChatViewProgram p;
  ASSERT_NO_FATAL_FAILURE(p.start("demo@zazi.test", seed_long_chat));
  ASSERT_NO_FATAL_FAILURE(p.open_long_chat());
  QQuickItem* input = p.find("composer_input");
  ASSERT_NE(input, nullptr);
  const QColor lit = zz::ui::ThemeColors::instance()->property("controlBackground").value<QColor>();
  auto scene_rect = [](QQuickItem* i) { return i->mapRectToScene(QRectF(0, 0, i->width(), i->height())); };
  auto is_lit = [&](QQuickItem* cell) { return cell->property("color").value<QColor>() == lit; };

  for (const QSize size : {QSize(1100, 720), QSize(760, 480)}) {
    p.window()->resize(size);
    for (const bool stickers : {true, false}) {
      SCOPED_TRACE(testing::Message() << size.width() << "×" << size.height() << (stickers ? " stickers" : " emoji"));
      const QString prefix = stickers ? QStringLiteral("sticker_cell_") : QStringLiteral("emoji_cell_");
      if (!p.flag("emoji_panel_open")) p.click("emoji_button");
      ASSERT_TRUE(p.wait([&] { return p.find("pack_tab_0") != nullptr; }));
      if (stickers) {
        QQuickItem* many = nullptr;
        for (QQuickItem* tab : p.all(QStringLiteral("tab_label")))
          if (tab->property("text").toString() == QStringLiteral("Много")) many = tab->parentItem();
        ASSERT_NE(many, nullptr);
        p.click(many);
        ASSERT_TRUE(p.wait([&] { return p.find("sticker_cell_0") != nullptr; }));
      } else {
        p.click("emoji_tab");
        ASSERT_TRUE(p.wait([&] { return p.find("emoji_cell_0") != nullptr; }));
      }
      QQuickItem* grid = p.find(stickers ? "sticker_grid" : "emoji_grid");
      QQuickItem* button = p.find("emoji_button");
      ASSERT_TRUE(grid && button);
      ASSERT_TRUE(p.wait([&] { return grid->height() > 0 && !grid->property("moving").toBool(); }));
      const QRectF shown = scene_rect(grid);
      const QPointF on_button = scene_rect(button).center();
      ASSERT_GT(on_button.y(), shown.bottom()) << "the button lies below the panel";
      // The grid's made cells, those in view and those beyond it.
      auto cells = [&] {
        std::vector<QQuickItem*> out;
        for (const zz::test::ItemInfo& i : zz::test::QmlHarness::walk(grid))
          if (i.object_name.startsWith(prefix)) out.push_back(i.item);
        return out;
      };
      auto made_cell_at = [&](QPointF at) -> QQuickItem* {
        for (QQuickItem* c : cells())
          if (scene_rect(c).contains(at)) return c;
        return nullptr;
      };
      // The grid scrolled so that the cell over the button shows a strip of 6 px above the
      // panel's edge and runs on over the button's middle.
      QQuickItem* cut = made_cell_at(QPointF(on_button.x(), shown.bottom() + 1));
      ASSERT_NE(cut, nullptr) << "a made cell runs past the panel's edge";
      grid->setProperty("contentY", grid->property("contentY").toReal() + scene_rect(cut).top() - (shown.bottom() - 6));
      ASSERT_TRUE(p.wait([&] {
        QQuickItem* c = made_cell_at(on_button);
        return c && std::abs(scene_rect(c).top() - (shown.bottom() - 6)) < 0.5;
      })) << "no cell spans from the panel's edge over the button";
      cut = made_cell_at(on_button);
      const QPointF on_strip(on_button.x(), shown.bottom() - 3);
      ASSERT_TRUE(scene_rect(cut).contains(on_strip));

      // Hovered where it shows, the cell lights; moved on to the button, it does not.
      QTest::mouseMove(p.window(), on_strip.toPoint());
      ASSERT_TRUE(p.wait([&] { return is_lit(cut); }, 5000)) << "the strip in view lights";
      QTest::mouseMove(p.window(), on_button.toPoint());
      ASSERT_TRUE(p.wait([&] { return button->property("hovered").toBool(); }, 5000));
      EXPECT_FALSE(is_lit(cut)) << cut->objectName().toStdString() << " lit over the button";

      // Pressed on the strip and dragged down onto the button, then let go there.
      p.clear_requests();
      const QString typed = input->property("text").toString();
      QTest::mouseMove(p.window(), on_strip.toPoint());
      QTest::mousePress(p.window(), Qt::LeftButton, Qt::NoModifier, on_strip.toPoint());
      for (int y = int(on_strip.y()) + 3; y < int(on_button.y()); y += 3)
        QTest::mouseMove(p.window(), QPoint(int(on_button.x()), y));
      QTest::mouseMove(p.window(), on_button.toPoint());
      QTest::qWait(50);
      QStringList lit_over_button;
      for (QQuickItem* c : cells())
        if (is_lit(c) && scene_rect(c).contains(on_button)) lit_over_button << c->objectName();
      EXPECT_TRUE(lit_over_button.isEmpty()) << "dragged onto the button: " << lit_over_button.join(' ').toStdString();
      QTest::mouseRelease(p.window(), Qt::LeftButton, Qt::NoModifier, on_button.toPoint());
      QTest::qWait(300);
      for (QQuickItem* c : cells())
        EXPECT_FALSE(is_lit(c) && scene_rect(c).contains(on_button)) << c->objectName().toStdString() << " lit after letting go";
      EXPECT_FALSE(p.requested("POST /api/messages")) << "a sticker was sent";
      EXPECT_EQ(input->property("text").toString(), typed) << "an emoji was chosen";
      EXPECT_TRUE(p.flag("emoji_panel_open"));
    }
  }
  EXPECT_TRUE(p.save_screenshots(QStringLiteral("chat_view_double_emoji_page_small")));
}

// The composer keeps what is typed; the program hears of it through the edits and the send.
// Each send empties the field, the same text typed and sent again too; a chat's typed text is
// its draft, kept while another chat is open (whose field is empty) and back on return; the
// peer is told of the typing and of its end.
TEST(ChatViewEndToEnd, ComposerEmptiesOnEverySendAndKeepsEachChatsDraft) {
  constexpr const char* kGroup = "6650b00000000000000000a1";
  ChatViewProgram p;
  ASSERT_NO_FATAL_FAILURE(p.start("demo@zazi.test", seed_long_chat));
  ASSERT_NO_FATAL_FAILURE(p.open_long_chat());
  QQuickItem* input = p.find("composer_input");
  ASSERT_NE(input, nullptr);
  const auto field_text = [&] { return input->property("text").toString(); };
  const auto sent_contents = [&] {
    std::vector<std::string> out;
    for (const auto& r : p.service->requests())
      if (r.value("method", "") == "POST" && r.value("path", "") == "/api/messages")
        out.push_back(nlohmann::json::parse(r.value("body", "null"), nullptr, false).value("content", ""));
    return out;
  };
  p.service->control("/__control/socket-log/clear");
  p.clear_requests();
  p.click(input);
  for (int round = 1; round <= 2; ++round) {
    p.type(QStringLiteral("Повтор"));
    ASSERT_EQ(field_text(), QStringLiteral("Повтор")) << round;
    QTest::sendKeyEvent(QTest::Click, p.window(), Qt::Key_Return, QStringLiteral("\r"), Qt::NoModifier);
    ASSERT_TRUE(p.wait([&] { return sent_contents().size() == static_cast<std::size_t>(round); })) << round;
    EXPECT_TRUE(p.wait([&] { return field_text().isEmpty(); })) << round << ": " << field_text().toStdString();
  }
  EXPECT_EQ(sent_contents(), (std::vector<std::string>{"Повтор", "Повтор"}));
  // The peer heard of the typing, and of its end with the send.
  nlohmann::json events;
  EXPECT_TRUE(p.wait([&] {
    events = p.service->request("GET", "/__control/socket-log").body["events"];
    std::vector<std::string> typing;
    for (const auto& e : events) {
      const std::string name = e.value("event", "");
      if (name.rfind("typing_", 0) == 0 && e["args"][0].value("chatId", "") == kLongChat) typing.push_back(name);
    }
    return typing.size() >= 2 && typing.front() == "typing_start" && typing.back() == "typing_stop";
  })) << events.dump();

  // A draft: typed here, gone from the field in the other chat, back on return.
  p.type(QStringLiteral("черновик"));
  ASSERT_TRUE(p.wait([&] { return p.chat_row(kGroup) != nullptr; }));
  p.click(p.chat_row(kGroup));
  ASSERT_TRUE(p.wait([&] { return p.text("open_chat_id") == QLatin1String(kGroup); }));
  EXPECT_TRUE(p.wait([&] { return field_text().isEmpty(); })) << field_text().toStdString();
  p.click(p.chat_row(kLongChat));
  ASSERT_TRUE(p.wait([&] { return p.text("open_chat_id") == QLatin1String(kLongChat); }));
  EXPECT_TRUE(p.wait([&] { return field_text() == QStringLiteral("черновик"); })) << field_text().toStdString();
  // Emptied by keys, the draft goes: the chat comes back with an empty field.
  p.click(input);
  for (int i = 0; i < 8; ++i) QTest::sendKeyEvent(QTest::Click, p.window(), Qt::Key_Backspace, QString(), Qt::NoModifier);
  ASSERT_EQ(field_text(), QString());
  p.click(p.chat_row(kGroup));
  ASSERT_TRUE(p.wait([&] { return p.text("open_chat_id") == QLatin1String(kGroup); }));
  p.click(p.chat_row(kLongChat));
  ASSERT_TRUE(p.wait([&] { return p.text("open_chat_id") == QLatin1String(kLongChat); }));
  p.wait([] { return false; }, 300);
  EXPECT_EQ(field_text(), QString());
  EXPECT_EQ(sent_contents().size(), 2u);  // switching sent nothing
}

// A voice note just sent shows its length in its bubble from the first moment, as the
// pending row and as the service's message, before it is ever played.
TEST(ChatViewEndToEnd, SentVoiceNoteShowsItsLengthAtOnce) {
  ChatViewProgram p;
  ASSERT_NO_FATAL_FAILURE(p.start("demo@zazi.test", seed_long_chat));
  ASSERT_NO_FATAL_FAILURE(p.open_long_chat());
  char dir_name[] = "/tmp/zz_voice_line_XXXXXX";
  const std::filesystem::path dir = ::mkdtemp(dir_name);
  const std::string wav = (dir / "voice_1.wav").string();
  std::ofstream(wav) << std::string(44, '\0');
  ASSERT_TRUE(zz::shell::with_app_state([&](zz::shell::AppState& s) {
    s.messages->send_voice_note(zz::messages::VoiceNote{wav, "voice_1.wav", {0.5f, 0.25f}, 16000 * 3});
  }));

  // The line of the newest voice row on screen, and whether that row is still pending.
  auto voice_line = [&](bool& pending) -> QString {
    QQuickItem* newest = nullptr;
    for (QQuickItem* row : p.all(QStringLiteral("message_list_row")))
      if (field(row->property("row"), "kind").toString() == QStringLiteral("voice")) newest = row;
    if (!newest) return {};
    pending = field(newest->property("row"), "id").toString().startsWith(QStringLiteral("local:"));
    QQuickItem* line = RunningProgram::inside(newest, "voiceLine");
    return line ? line->property("text").toString() : QString();
  };
  QSet<QString> seen;
  ASSERT_TRUE(p.wait([&] {
    bool pending = true;
    const QString line = voice_line(pending);
    if (!line.isEmpty()) seen.insert(line);
    return !line.isEmpty() && !pending;
  })) << p.text("toast_text").toStdString();
  seen.remove(QStringLiteral("Голосовое 0:03"));   // the pending row: whole seconds
  seen.remove(QStringLiteral("Голосовое 00:03"));  // the service's message: the text sent
  EXPECT_TRUE(seen.isEmpty()) << seen.values().join(QStringLiteral(" | ")).toStdString();
  p.wait([] { return false; }, 500);  // the socket's copy of the message arrives too
  bool pending = true;
  EXPECT_EQ(voice_line(pending), QStringLiteral("Голосовое 00:03"));
  EXPECT_TRUE(p.save_screenshots(QStringLiteral("chat_view_double_voice_sent")));
  std::filesystem::remove_all(dir);
}

// The file dialog of the paper clip speaks the program's language: Qt's own texts (the
// folder and name labels, the buttons) come in Russian, none in English.
TEST(ChatViewEndToEnd, FileDialogSpeaksRussian) {
  ChatViewProgram p;
  ASSERT_NO_FATAL_FAILURE(p.start("demo@zazi.test"));
  constexpr const char* kAnna = "6650b0000000000000000001";
  ASSERT_TRUE(p.wait([&] { return p.chat_row(kAnna) != nullptr; }));
  p.click(p.chat_row(kAnna));
  ASSERT_TRUE(p.wait([&] { return p.text("open_chat_id") == QLatin1String(kAnna) && p.find("attach_button"); }));

  // The dialog runs its own loop: it is read and put away from inside that loop.
  QStringList labels;
  QStringList buttons;
  bool seen = false;
  QTimer poll;
  poll.setInterval(50);
  QObject::connect(&poll, &QTimer::timeout, [&] {
    auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    if (!dialog || !dialog->isVisible()) return;
    for (QLabel* l : dialog->findChildren<QLabel*>())
      if (!l->text().isEmpty()) labels << l->text();
    for (QAbstractButton* b : dialog->findChildren<QAbstractButton*>())
      if (!b->text().isEmpty()) buttons << b->text();
    seen = true;
    poll.stop();
    dialog->reject();
  });
  poll.start();
  p.click(p.find("attach_button"));
  ASSERT_TRUE(p.wait([&] { return seen; }));
  poll.stop();
  const QString all = (labels + buttons).join(QStringLiteral(" | "));
  for (const char* english : {"Look in:", "File &name:", "Files of type:", "&Open", "Open", "Cancel"}) {
    EXPECT_FALSE(labels.contains(QString::fromLatin1(english))) << english << " in " << all.toStdString();
    EXPECT_FALSE(buttons.contains(QString::fromLatin1(english))) << english << " in " << all.toStdString();
  }
  EXPECT_TRUE(labels.contains(QStringLiteral("&Имя файла:"))) << all.toStdString();
  EXPECT_TRUE(buttons.contains(QStringLiteral("Отмена"))) << all.toStdString();
}

// What a screen reader is told of the buttons in messages (poll options, reaction chips, the
// quote, the loader of older messages) while a chat opens: a button is told of once it is
// there to stay. One shown and hidden again, or made and thrown away, within the opening is
// heard as a button without a name (the reader asks for its name once it is gone).
TEST(ChatViewEndToEnd, OpeningAChatTellsOfNoButtonItTakesBackAgain) {
  ChatViewProgram p;
  ASSERT_NO_FATAL_FAILURE(p.start("demo@zazi.test"));
  constexpr const char* kRichGroup = "6650b00000000000000000c1";
  constexpr const char* kRichPrivate = "6650b00000000000000000c2";
  constexpr const char* kAnna = "6650b0000000000000000001";
  ASSERT_TRUE(p.wait([&] { return p.chat_row(kRichGroup) && p.chat_row(kRichPrivate) && p.chat_row(kAnna); }));
  zz::test::AlertLog log;
  const auto waiting_rows = [&] {
    auto* rows = qobject_cast<zz::ui::NewestFirstRows*>(p.list()->property("model").value<QObject*>());
    return rows ? rows->waiting_rows() : -1;
  };
  QStringList taken_back;
  for (const char* chat : {kRichGroup, kAnna, kRichGroup, kRichPrivate, kRichGroup}) {
    const size_t from = zz::test::AlertLog::events().size();
    p.click(p.chat_row(chat));
    ASSERT_TRUE(p.wait([&] {
      return p.text("open_chat_id") == QLatin1String(chat) && p.list() && p.row_count() > 0 && waiting_rows() == 0;
    }));
    // The opening's late turns: rows made in idle time, pictures that came in.
    p.wait([] { return false; }, 1500);
    const std::vector<zz::test::AlertLog::Event>& events = zz::test::AlertLog::events();
    for (size_t i = from; i < events.size(); ++i) {
      const zz::test::AlertLog::Event& e = events[i];
      // Told of as it appeared: a hide or an end told alone is a button of the chat left.
      if (!e.exposed || e.role != QAccessible::Button ||
          (e.type != QAccessible::NameChanged && e.type != QAccessible::ObjectShow &&
           e.type != QAccessible::ObjectCreated))
        continue;
      auto* item = qobject_cast<QQuickItem*>(e.live.data());
      bool hidden_again = false;
      for (size_t j = i + 1; j < events.size() && !hidden_again; ++j)
        hidden_again = events[j].type == QAccessible::ObjectHide && events[j].live == e.live;
      if (item && item->isVisible() && !hidden_again) continue;
      const QString what = QStringLiteral("%1 «%2» %3 (%4)")
                               .arg(QLatin1String(chat), e.name, item ? item->objectName() : QStringLiteral("<gone>"),
                                    QLatin1String(!item          ? "thrown away"
                                                  : hidden_again ? "hidden again"
                                                                 : "hidden"));
      if (!taken_back.contains(what)) taken_back << what;
    }
  }
  EXPECT_TRUE(taken_back.isEmpty()) << taken_back.size() << " buttons told of and taken back:\n"
                                    << taken_back.join(QLatin1Char('\n')).toStdString();
}

}  // namespace

namespace {

// The program started with each message text size a user may have stored (the settings' ends,
// the default and the sizes between), its chats shown as a user meets them: the rows made out
// of sight after the first frame, the chat of every kind of message, the long chat scrolled up
// a page. No size makes a binding loop (RunningProgram fails on any its QML reports): at any
// size but the default one every start printed one on the bubble's width.
class ChatViewAtTextSize : public ::testing::TestWithParam<int> {};

TEST_P(ChatViewAtTextSize, ChatsShowWithoutABindingLoop) {
  constexpr const char* kKindsChat = "6650b00000000000000000c1";
  ChatViewProgram p;
  zz::test::isolated_home();
  zz::store::Settings stored;
  stored.font_size = std::uint32_t(GetParam());
  ASSERT_TRUE(zz::store::save_settings(stored));
  ASSERT_NO_FATAL_FAILURE(p.start("demo@zazi.test", seed_long_chat));
  ASSERT_TRUE(p.wait([&] { return p.prop("message_font_size").toInt() == GetParam(); }));
  // The rows made out of sight half a second after the first frame, one a turn.
  ASSERT_TRUE(p.wait([&] { return p.chat_row(kKindsChat) != nullptr; }));
  p.wait([] { return false; }, 1500);
  p.click(p.chat_row(kKindsChat));
  ASSERT_TRUE(p.wait([&] { return p.text("open_chat_id") == QLatin1String(kKindsChat) && p.row_count() > 5; }));
  p.wait([] { return false; }, 500);
  ASSERT_NO_FATAL_FAILURE(p.open_long_chat());
  for (int i = 0; i < 6; ++i) {
    p.wheel_up();
    p.wait([] { return false; }, 50);
  }
  ASSERT_TRUE(p.wait([&] { return p.list_still(); }));
  for (QQuickItem* text : p.all(QStringLiteral("BubbleMessageText")))
    EXPECT_EQ(text->property("font").value<QFont>().pixelSize(), GetParam());
}

INSTANTIATE_TEST_SUITE_P(StoredSizes, ChatViewAtTextSize, ::testing::Values(12, 14, 15, 16, 21, 22));

}  // namespace
