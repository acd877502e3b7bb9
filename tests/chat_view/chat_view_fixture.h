#pragma once

// The program's window with the chat view's components in their slots, signed in with a
// chat open, its callbacks recorded. Rows of the message list are MessageListRow over a
// stand-in content whose height is the row's "h" role; the window type adds the two
// functions the menus add to the real window (the schedule menu and the message menu) as
// recorders, so that the components' calls to them can be seen.

#include <gtest/gtest.h>

#include <QAccessible>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <memory>

#include "foundation/theme_colors.h"
#include "main_window/account_part.h"
#include "main_window/app_window_base.h"
#include "main_window/messages_part.h"
#include "main_window/newest_first_rows.h"
#include "main_window/row_list_model.h"
#include "main_window/shell_part.h"
#include "messages/message_row.h"
#include "support/callback_recorder.h"
#include "support/inert_root_view.h"
#include "support/qml_harness.h"
#include "support/test_paths.h"

namespace zz::test {

// The real message list's row, as the program's root gives it.
inline constexpr const char* kMessageListRow =
    "import Zazi.ChatView\nMessageListRow { messages: test_window.messages; account: test_window.account; "
    "chat_view: test_window.chat_view_part }";

// The message list's row over a stand-in for the message's content: a plain pill (so that
// rows show on screenshots) as high as the row's "h" role.
inline constexpr const char* kStandInRow = R"(
import QtQuick
import Zazi.ChatView
MessageListRow {
    id: row
    required property int h
    messages: test_window.messages
    account: test_window.account
    chat_view: test_window.chat_view_part
    content_component: Component {
        Item {
            objectName: "fixture_item_" + row.message_id
            implicitHeight: row.h
            Rectangle {
                x: row.message_id.length % 2 === 0 ? parent.width - width - 14 : 14
                y: 3
                width: Math.min(row.max_bubble_width, 220)
                height: Math.max(0, parent.height - 6)
                radius: 16
                color: "#808A94A6"
            }
        }
    }
})";

// A message row as the row producer makes it for a message with no data: every field the
// message list's rows require, at its empty value.
inline const QVariantMap& empty_message_row() {
  static const QVariantMap row = [] {
    ui::AppWindowBase window;
    InertRootView view(&window);
    view.set_message_model({messages::format_message_row({}, model::MessageEntry{}, false)});
    return window.messages()->message_model()->row(0);
  }();
  return row;
}

// The fixture model's roles: the producer's fields and the stand-in's height "h".
inline QStringList message_roles() { return QStringList(empty_message_row().keys()) << QStringLiteral("h"); }

// One message row of the fixture: its id, its height, and the fields of the spoken label.
inline QVariantMap message_row(const QString& id, int h, const QString& kind = QString(), bool outgoing = false,
                               const QString& sender = QString(), const QString& time = QString(),
                               const QString& kind_word = QString(), const QString& text = QString()) {
  QVariantMap row = empty_message_row();
  const QVariantMap fields = {{"id", id},     {"kind", kind},           {"outgoing", outgoing}, {"sender_name", sender},
                              {"time_text", time}, {"kind_word", kind_word}, {"text", text},         {"h", h}};
  for (auto it = fields.begin(); it != fields.end(); ++it) row.insert(it.key(), it.value());
  return row;
}

// `n` rows of `h` px each, ids m0, m1, ...
inline QVector<QVariantMap> uniform_rows(int n, int h) {
  QVector<QVariantMap> rows;
  for (int i = 0; i < n; ++i) rows.append(message_row(QStringLiteral("m%1").arg(i), h));
  return rows;
}

class ChatWindow {
 public:
  explicit ChatWindow(QSize size = {1100, 720}, bool open_chat = true) {
    const QByteArray qml = R"(
import QtQuick
import Zazi.App
Main {
    property int schedule_menus: 0
    property var message_menu: []
    function open_schedule_menu() { schedule_menus += 1 }
    function open_message_menu(row, x, y) { message_menu = [row, x, y] }
})";
    EXPECT_TRUE(h.load_text(qml)) << h.errors().toStdString();
    w = qobject_cast<ui::AppWindowBase*>(h.root());
    if (!w) return;
    w->resize(size);
    raised = std::make_unique<CallbackRecorder>(w);
    h.engine().rootContext()->setContextProperty(QStringLiteral("test_window"), w);
    row_component = make_component(kStandInRow);
    w->setProperty("messageListRow", QVariant::fromValue(row_component.get()));
    w->messages()->set_message_model(&messages);
    w->messages()->set_sticker_pack_model(&packs);
    w->messages()->set_sticker_model(&stickers);
    w->shell()->set_signed_in(true);
    if (open_chat) {
      w->messages()->set_open_chat_id(QStringLiteral("c1"));
      w->messages()->set_chat_title(QStringLiteral("Анна Смирнова"));
    }
    EXPECT_TRUE(h.show_and_wait());
  }
  ~ChatWindow() {
    // The chat view's components and the real message items must run without engine warnings.
    EXPECT_EQ(h.warning_report(), "");
    if (w) {
      w->messages()->set_message_model(nullptr);
      w->messages()->set_sticker_pack_model(nullptr);
      w->messages()->set_sticker_model(nullptr);
      w->setProperty("messageListRow", QVariant::fromValue<QObject*>(nullptr));
    }
    ui::ThemeColors::instance()->applyTheme(QStringLiteral("light"));
  }

  // A component made in the window's engine (it sees `test_window`).
  std::unique_ptr<QQmlComponent> make_component(const QByteArray& qml) {
    auto c = std::make_unique<QQmlComponent>(&h.engine());
    c->setData(qml, QUrl::fromLocalFile(QString::fromStdString(zz::test::source_dir() + "/tests/chat_view/inline_fixture.qml")));
    QmlHarness::wait_until([&] { return !c->isLoading(); });
    EXPECT_TRUE(c->isReady()) << c->errorString().toStdString();
    return c;
  }

  QQuickItem* find(const char* name) const { return h.find(QString::fromLatin1(name)); }
  // The first item named `name` in the item tree under `from` (list and grid cells are not
  // QObject children of their view).
  static QQuickItem* descendant(QQuickItem* from, const QString& name) {
    if (!from) return nullptr;
    for (const ItemInfo& i : QmlHarness::walk(from))
      if (i.object_name == name) return i.item;
    return nullptr;
  }
  QQuickItem* item(const char* name) const {
    QQuickItem* i = find(name);
    EXPECT_NE(i, nullptr) << "no item " << name;
    return i;
  }
  QQuickItem* list() const { return item("message_list"); }
  QRectF scene_rect(QQuickItem* i) const { return i ? i->mapRectToScene(QRectF(0, 0, i->width(), i->height())) : QRectF(); }
  // The item a slot holds now, or nullptr.
  QQuickItem* slot_item(const char* slot) const {
    QQuickItem* s = find(slot);
    return s ? qobject_cast<QQuickItem*>(s->property("item").value<QObject*>()) : nullptr;
  }

  // Rows of the message list whose bubbles wait for the list's next frames.
  int waiting_rows() const {
    QQuickItem* l = list();
    auto* rows = l ? qobject_cast<ui::NewestFirstRows*>(l->property("model").value<QObject*>()) : nullptr;
    return rows ? rows->waiting_rows() : 0;
  }

  // Lets bindings, layouts and rendering catch up.
  void settle() const {
    QCoreApplication::processEvents();
    h.window()->grabWindow();
    // The bubbles of a chat just opened, which the list makes between its next frames.
    if (waiting_rows() > 0) {
      QmlHarness::wait_until([this] { return waiting_rows() == 0; }, 10000);
      QCoreApplication::processEvents();
      h.window()->grabWindow();
    }
    QCoreApplication::processEvents();
  }

  void click_at(QPointF scene, Qt::MouseButton button = Qt::LeftButton) const {
    settle();
    QTest::mouseClick(h.window(), button, Qt::NoModifier, scene.toPoint());
    settle();
  }
  void click(QQuickItem* on) const {
    ASSERT_NE(on, nullptr);
    click_at(on->mapToScene(QPointF(on->width() / 2, on->height() / 2)));
  }

  // The callbacks raised since the last call: "name arg arg".
  QStringList take_raised() { return raised->take_texts(); }

  static QString accessible_name(QQuickItem* i) {
    QAccessibleInterface* a = i ? QAccessible::queryAccessibleInterface(i) : nullptr;
    return a ? a->text(QAccessible::Name) : QString();
  }
  static QAccessible::Role accessible_role(QQuickItem* i) {
    QAccessibleInterface* a = i ? QAccessible::queryAccessibleInterface(i) : nullptr;
    return a ? a->role() : QAccessible::NoRole;
  }
  static QStringList accessible_actions(QQuickItem* i) {
    QAccessibleInterface* a = i ? QAccessible::queryAccessibleInterface(i) : nullptr;
    return a && a->actionInterface() ? a->actionInterface()->actionNames() : QStringList();
  }

  // Distance of the list's view from the end of its content (0 at the newest message).
  qreal distance_from_end() const {
    QQuickItem* l = list();
    return l->property("contentHeight").toReal() - l->height() -
           (l->property("contentY").toReal() - l->property("originY").toReal());
  }
  void scroll_to_distance(qreal d) const {
    QQuickItem* l = list();
    l->setProperty("contentY", l->property("originY").toReal() + l->property("contentHeight").toReal() -
                                   l->height() - d);
    settle();
  }

  QmlHarness h;
  ui::AppWindowBase* w = nullptr;
  std::unique_ptr<CallbackRecorder> raised;
  ui::RowListModel messages{message_roles()};
  ui::RowListModel packs{QStringList{"pack_name", "file_prefix"}};
  ui::RowListModel stickers{QStringList{"image", "path", "has_image"}};
  std::unique_ptr<QQmlComponent> row_component;
};

}  // namespace zz::test
