#pragma once

// Shared pieces of the bubble tests: message rows as the message model hands them over
// (every field present, texts empty, flags false, models empty, then the case's own values),
// one MessageItem made from such a row by a repeater over a message model, in a list of a
// chosen width, and a record of the item's six callbacks.
//
// Rows come from the program's own row producer and reach the tests through the window's
// own conversion, so a field the bubbles read that the producer does not make fails here
// instead of passing on a hand-made row.

#include <gtest/gtest.h>

#include <QStringList>
#include <QVariantList>
#include <QVariantMap>
#include <initializer_list>
#include <utility>
#include <vector>

#include "foundation/fixture.h"
#include "main_window/app_window_base.h"
#include "main_window/messages_part.h"
#include "main_window/row_list_model.h"
#include "messages/message_row.h"
#include "support/inert_root_view.h"

namespace zz::test {

using Fields = std::initializer_list<std::pair<const char*, QVariant>>;

// The model row the program shows for `entry`: the row producer's output, converted as the
// window converts it.
inline QVariantMap produced_row(const model::MessageEntry& entry, const messages::RowContext& context = {},
                                bool sending = false) {
  ui::AppWindowBase window;
  InertRootView view(&window);
  view.set_message_model({messages::format_message_row(context, entry, sending)});
  return window.messages()->message_model()->row(0);
}

// The fields the row producer makes, each once.
inline const QStringList& produced_fields() {
  static const QStringList fields = [] {
    model::MessageEntry e;
    e.id = "m1";
    return produced_row(e).keys();
  }();
  return fields;
}

// A row of the message model with every field at its empty value, then `fields`. Every name
// must be one the producer makes.
inline QVariantMap message_row(Fields fields = {}) {
  QVariantMap row;
  for (const char* text : {"id", "kind", "kind_word", "sender_name", "sender_letter", "sender_avatar", "text",
                           "link", "time_text", "forwarded_from", "reply_to_id", "reply_author", "reply_text",
                           "media", "file_name", "file_ext", "file_size", "voice_label", "poll_question",
                           "poll_summary"})
    row.insert(QString::fromLatin1(text), QString());
  for (const char* flag : {"outgoing", "sending", "read", "edited", "highlighted", "can_edit", "can_delete",
                           "show_sender_avatar", "has_sender_avatar", "has_text", "has_media", "voice_playing",
                           "voice_loading", "has_poll", "poll_closed", "is_downloading"})
    row.insert(QString::fromLatin1(flag), false);
  for (const char* number : {"media_width", "media_height"}) row.insert(QString::fromLatin1(number), 0);
  row.insert(QStringLiteral("voice_progress"), 0.0);
  row.insert(QStringLiteral("poll_options"), QVariantList());
  row.insert(QStringLiteral("reactions"), QVariantList());
  row.insert(QStringLiteral("id"), QStringLiteral("m1"));
  row.insert(QStringLiteral("kind"), QStringLiteral("text"));
  row.insert(QStringLiteral("time_text"), QStringLiteral("12:34"));
  for (const auto& [name, value] : fields) row.insert(QString::fromUtf8(name), value);
  for (const QString& name : row.keys())
    if (!produced_fields().contains(name)) ADD_FAILURE() << "the row producer makes no field " << name.toStdString();
  return row;
}

// A message of `kind` with the given duration as the service sends it, as the producer shows it.
inline QVariantMap produced_media_row(const char* kind, const char* duration, int width = 0, int height = 0) {
  model::MessageEntry e;
  e.id = "m1";
  e.kind = kind;
  e.time_text = "12:34";
  e.duration = duration;
  e.media_width = width;
  e.media_height = height;
  return produced_row(e);
}

inline QVariantMap reaction(const QString& emoji, int count, bool mine) {
  return {{QStringLiteral("emoji"), emoji}, {QStringLiteral("count"), count}, {QStringLiteral("mine"), mine}};
}

inline QVariantMap poll_option(const QString& text, int votes, double share, bool chosen) {
  return {{QStringLiteral("text"), text},
          {QStringLiteral("votes"), votes},
          {QStringLiteral("share"), share},
          {QStringLiteral("chosen"), chosen}};
}

// Row i of a page mixing every common kind, ten kinds in turn.
inline QVariantMap mixed_row(int i) {
  const QString id = QStringLiteral("m%1").arg(i);
  switch (i % 10) {
    case 0: return message_row({{"id", id}, {"kind", "system"}, {"text", "Служебная строка"}});
    case 1: return message_row({{"id", id}, {"show_sender_avatar", true}, {"sender_name", "Анна"}, {"sender_letter", "А"},
                                {"text", "Обычное сообщение, достаточно длинное, чтобы перенестись на вторую строку пузыря"}});
    case 2: return message_row({{"id", id}, {"outgoing", true}, {"read", true}, {"text", "Своё"}});
    case 3: return message_row({{"id", id}, {"kind", "image"}, {"media_width", 260}, {"media_height", 190}, {"text", "подпись"}});
    case 4: return message_row({{"id", id}, {"kind", "voice"}, {"voice_label", "0:07"}, {"voice_progress", 0.3}});
    case 5: return message_row({{"id", id}, {"kind", "file"}, {"file_name", "a.pdf"}, {"file_ext", "PDF"}, {"file_size", "1 КБ"}});
    case 6: return message_row({{"id", id}, {"kind", "poll"}, {"has_poll", true}, {"poll_question", "?"},
                                {"poll_options", QVariantList{poll_option("a", 1, 0.5, true), poll_option("b", 1, 0.5, false)}}});
    case 7: return [&] {
      static const QVariantMap video = produced_media_row("video", "30");
      QVariantMap row = video;
      row.insert(QStringLiteral("id"), id);
      return row;
    }();
    case 8: return message_row({{"id", id}, {"reply_author", "Вера"}, {"reply_to_id", "m1"}, {"reply_text", "что-то"}, {"text", "ответ"},
                                {"reactions", QVariantList{reaction("👍", 2, true)}}});
    default: return message_row({{"id", id}, {"kind", "location"}, {"kind_word", "Геопозиция"}});
  }
}

// Element names of the blocks, as the walk reports them.
inline const QStringList& block_names() {
  static const QStringList names = {
      QStringLiteral("BubbleSenderAvatar"), QStringLiteral("BubbleSenderName"),
      QStringLiteral("BubbleForwardedHeader"), QStringLiteral("BubbleReplyQuote"),
      QStringLiteral("BubbleImage"), QStringLiteral("BubbleVideo"),
      QStringLiteral("BubbleVoice"), QStringLiteral("BubbleFile"),
      QStringLiteral("BubblePoll"), QStringLiteral("BubbleKindLine"),
      QStringLiteral("BubbleMessageText"), QStringLiteral("BubbleReactions"),
      QStringLiteral("BubbleDeliveryStatus"), QStringLiteral("SystemMessageLine")};
  return names;
}

class BubbleUi : public FoundationUi {
 protected:
  // A binding loop or a failing binding in a bubble is a fault even when the picture looks
  // right: it costs layout passes and can leave a row at a stale height.
  void TearDown() override {
    if (harness_ && ui().root()) ui().root()->setProperty("rows", QVariant());
    if (harness_) {
      EXPECT_EQ(harness_->warning_report(), "");
    }
    FoundationUi::TearDown();
  }

  // The message model behind the shown item.
  zz::ui::RowListModel rows_{produced_fields()};

  // One message item `list_width` wide, as the message list shows it: made by a repeater over
  // a message model holding `row`, with the bubble limit at 0.72 × the width. Every callback
  // is noted in `calls` as "name arg arg".
  QQuickItem* show(const QVariantMap& row, int list_width = 500, int height = 700) {
    load(R"(
import QtQuick
import Zazi.Bubble
Item {
    id: list
    property var rows: null
    property var calls: []
    property real textSize: 14
    function note(text) { calls = calls.concat([text]) }
    Repeater {
        model: list.rows
        MessageItem {
            objectName: "item"
            width: list.width
            max_bubble_width: 0.72 * list.width
            text_size: list.textSize
            onMenu_requested: (id, x, y) => list.note("menu " + id + " " + Math.round(x) + " " + Math.round(y))
            onJump_to_message: id => list.note("jump " + id)
            onOpen_attachment: id => list.note("open " + id)
            onReact: (id, emoji) => list.note("react " + id + " " + emoji)
            onToggle_voice: id => list.note("voice " + id)
            onVote: (id, option) => list.note("vote " + id + " " + option)
        }
    }
})",
         QSize(list_width, height));
    rows_.clear();
    put_row(row);
    ui().root()->setProperty("rows", QVariant::fromValue(static_cast<QObject*>(&rows_)));
    settle();
    settle();
    return item("item");
  }

  // The shown message's row becomes `row`, in place (the item is kept), now.
  void put_row(const QVariantMap& row) { rows_.set_rows({row}); }
  void set_row(const QVariantMap& row) {
    put_row(row);
    settle();
    settle();
  }

  QStringList take_calls() {
    QStringList calls = ui().root()->property("calls").toStringList();
    ui().root()->setProperty("calls", QVariantList());
    return calls;
  }

  // The blocks shown now, in tree order, each as "Name" or "Name:role" when accessible.
  QStringList shown_blocks() {
    QStringList out;
    for (const ItemInfo& i : ui().walk())
      if (i.visible && block_names().contains(i.object_name))
        out << (i.role ? QStringLiteral("%1:%2").arg(i.object_name).arg(i.role) : i.object_name);
    return out;
  }

  // The first shown item of that name (hidden alternatives are skipped).
  QQuickItem* shown(const char* name) {
    for (const ItemInfo& i : ui().walk())
      if (i.visible && i.object_name == QLatin1String(name)) return i.item;
    ADD_FAILURE() << "nothing shown named " << name << "\n" << ui().dump().toStdString();
    return nullptr;
  }
  bool is_shown(const char* name) {
    for (const ItemInfo& i : ui().walk())
      if (i.visible && i.object_name == QLatin1String(name)) return true;
    return false;
  }

  static QRectF scene(QQuickItem* i) { return i ? i->mapRectToScene(QRectF(0, 0, i->width(), i->height())) : QRectF(); }
  static QString text_of(QQuickItem* i) { return i ? i->property("text").toString() : QString(); }
  static QString label_of(QQuickItem* i) {
    QAccessibleInterface* a = accessible(i);
    return a ? a->text(QAccessible::Name) : QString();
  }
  static QAccessible::Role role_of(QQuickItem* i) {
    QAccessibleInterface* a = accessible(i);
    return a ? a->role() : QAccessible::NoRole;
  }

  void right_click(QQuickItem* on, QPointF local) {
    settle();
    const QPoint p = on->mapToScene(local).toPoint();
    QTest::mousePress(ui().window(), Qt::RightButton, Qt::NoModifier, p);
    QTest::mouseRelease(ui().window(), Qt::RightButton, Qt::NoModifier, p);
    settle();
  }
};

}  // namespace zz::test
