// Where the bubble and its blocks stand, over the list widths the window allows, checked
// against the worked examples: the body hugs its content up to 0.72 × the list width, the
// voice, file and poll blocks hold it open at their minimums, and the blocks sit 12 px in.

#include <QAccessible>
#include <QSet>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "bubble_fixture.h"
#include "foundation/keyboard.h"
#include "foundation/theme_colors.h"
#include "support/accessible_nodes.h"

namespace zz::test {
namespace {

class BubbleGeometry : public BubbleUi {
 protected:
  QRectF body() { return scene(shown("bubbleBody")); }
};

const char* const kLong =
    "Длинное сообщение, которое точно не помещается в одну строку пузыря и поэтому переносится "
    "по словам внутри тела сообщения, сколько бы места ни было у списка.";

TEST_F(BubbleGeometry, BodyPlacementAndWidthAcrossListWidths) {
  for (int w : {360, 400, 500, 900}) {
    SCOPED_TRACE(w);
    // The body keeps to whole pixels: the cap rounded down, its content's width rounded up.
    const double cap = std::floor(0.72 * w);
    show(message_row({{"show_sender_avatar", true}, {"sender_name", "Анна"}, {"text", "Привет"}}), w);
    QQuickItem* text = shown("BubbleMessageText");
    QQuickItem* name = shown("BubbleSenderName");
    QQuickItem* meta = shown("bubbleMetaText");
    // Incoming group message: avatar at 14, body at 14 + 32 + 8, hugging its widest cell.
    EXPECT_DOUBLE_EQ(scene(shown("BubbleSenderAvatar")).x(), 14);
    EXPECT_DOUBLE_EQ(body().x(), 54);
    const double widest = std::max({text->implicitWidth(), name->implicitWidth(), meta->implicitWidth()});
    EXPECT_DOUBLE_EQ(body().width(), std::ceil(widest + 24));
    EXPECT_DOUBLE_EQ(scene(text).x(), 54 + 12);
    EXPECT_DOUBLE_EQ(text->width(), body().width() - 24);

    // Own message: packed right, no avatar, no name.
    set_row(message_row({{"outgoing", true}, {"sender_name", "Анна"}, {"text", "Привет"}}));
    EXPECT_NEAR(body().right(), w - 14, 0.01);
    EXPECT_FALSE(is_shown("BubbleSenderAvatar"));
    EXPECT_FALSE(is_shown("BubbleSenderName"));

    // A long text takes the cap and wraps at cap − 24.
    set_row(message_row({{"text", kLong}}));
    EXPECT_NEAR(body().width(), cap, 0.01);
    EXPECT_DOUBLE_EQ(body().x(), 14);
    text = shown("BubbleMessageText");
    EXPECT_NEAR(text->width(), cap - 24, 0.01);
    EXPECT_GT(text->height(), 2 * text->property("font").value<QFont>().pixelSize());
    // The item is as high as the bubble's column: 3 + 9 + text + 4 + meta + 9 + 3.
    EXPECT_NEAR(item("item")->height(), 3 + 9 + text->height() + 4 + shown("bubbleMeta")->height() + 9 + 3, 0.01);

    // Minimum widths of voice, file and poll win over the cap in narrow lists.
    struct Min {
      QVariantMap row;
      const char* block;
      double body, block_width;
    };
    for (const Min& m :
         {Min{message_row({{"kind", "voice"}, {"voice_label", "0:07"}}), "BubbleVoice", 274, 250},
          Min{message_row({{"kind", "file"}, {"file_name", "a.txt"}, {"file_ext", "TXT"}}), "BubbleFile", 254, 230},
          Min{message_row({{"kind", "poll"}, {"has_poll", true}, {"poll_question", "?"}}), "BubblePoll", 284, 260}}) {
      SCOPED_TRACE(m.block);
      set_row(m.row);
      EXPECT_NEAR(body().width(), m.body, 0.01);
      QQuickItem* b = shown(m.block);
      EXPECT_NEAR(b->width(), m.block_width, 0.01);
      EXPECT_NEAR(scene(b).x(), body().x() + 12, 0.01);
      EXPECT_LE(scene(b).right(), body().right() - 12 + 0.01) << "block reaches past its body";
    }
  }
}

// At every message text size a user may store, a bubble made in a row of no width (as the
// rows made out of sight at the start are) and then given the list's widths settles without
// a binding loop (TearDown fails on any), its text unbroken where it fits and the body hugging
// it: (sizes 12, 14, 15, 16, 21, 22) x (a word, two lines, a long text, a reply, a caption) x
// (list widths 0, 500, 360, 900). A wrapped text's implicit width moves with the width it is
// given, and the body's width, set from it, re-entered its own binding at most sizes.
TEST_F(BubbleGeometry, EveryTextSizeSettlesWithoutABindingLoop) {
  const QVariantMap rows[] = {
      message_row({{"text", "Текст"}}),
      message_row({{"outgoing", true}, {"read", true}, {"text", "Текст\nв две строки"}}),
      message_row({{"text", kLong}}),
      message_row({{"reply_author", "Вера"}, {"reply_to_id", "m1"}, {"reply_text", "что-то"}, {"text", "ответ"}}),
      message_row({{"kind", "image"}, {"media_width", 260}, {"media_height", 190}, {"text", "подпись"}}),
  };
  for (int size : {12, 14, 15, 16, 21, 22}) {
    for (const QVariantMap& row : rows) {
      SCOPED_TRACE(std::to_string(size) + " px: " + row.value("text").toString().left(20).toStdString());
      load(R"(
import QtQuick
import Zazi.Bubble
Item {
    id: list
    property var rows: null
    property real textSize: 14
    property real rowWidth: 0
    Repeater {
        model: list.rows
        MessageItem {
            objectName: "item"
            width: list.rowWidth
            max_bubble_width: 0.72 * width
            text_size: list.textSize
        }
    }
})",
           QSize(900, 700));
      ui().root()->setProperty("textSize", size);
      rows_.clear();
      put_row(row);
      ui().root()->setProperty("rows", QVariant::fromValue(static_cast<QObject*>(&rows_)));
      settle();
      for (int w : {500, 360, 900}) {
        ui().root()->setProperty("rowWidth", w);
        settle();
        settle();
        QQuickItem* text = shown("BubbleMessageText");
        ASSERT_NE(text, nullptr);
        EXPECT_EQ(text->property("font").value<QFont>().pixelSize(), size);
        const double natural = text->property("wish_width").toDouble();
        const double room = std::floor(0.72 * w) - 24;
        if (natural <= room) {
          EXPECT_GE(text->width(), natural) << "at " << w;
          EXPECT_EQ(text->property("lineCount").toInt(), row.value("text").toString().count('\n') + 1) << "at " << w;
        } else {
          EXPECT_LE(text->width(), room) << "at " << w;
        }
      }
      EXPECT_EQ(ui().warning_report(), "");
    }
  }
}

TEST_F(BubbleGeometry, AvatarSitsLevelWithTheBodyBottom) {
  show(message_row({{"show_sender_avatar", true}, {"sender_letter", "А"}, {"text", kLong}}), 500);
  QRectF avatar = scene(shown("bubbleAvatar"));
  EXPECT_DOUBLE_EQ(avatar.width(), 32);
  EXPECT_NEAR(avatar.bottom(), body().bottom(), 0.01);
  EXPECT_GT(body().height(), 60);
  EXPECT_NEAR(item("item")->height(), body().height() + 6, 0.01);

  // A bubble with nothing but the meta line is still at least 38 high beside the avatar.
  set_row(message_row({{"show_sender_avatar", true}, {"sender_letter", "А"}}));
  avatar = scene(shown("bubbleAvatar"));
  EXPECT_GE(item("item")->height(), 38);
  EXPECT_NEAR(avatar.top(), scene(item("item")).top() + 3 + std::max(0.0, body().height() - 32), 0.01);
  EXPECT_EQ(text_of(part(shown("bubbleAvatar"), "initials")).toStdString(), "А");
}

TEST_F(BubbleGeometry, MediaBlocksAndPlayButtons) {
  struct Case {
    QVariantMap row;
    double w, h, play_x, play_y, radius;
  };
  show(message_row(), 900);
  for (const Case& c : {Case{message_row({{"kind", "video_note"}, {"media_width", 200}, {"media_height", 200}}), 200, 200, 73, 73, 100},
                        Case{message_row({{"kind", "video"}, {"media_width", 300}, {"media_height", 170}}), 300, 170, 123, 58, 10}}) {
    SCOPED_TRACE(c.w);
    set_row(c.row);
    QQuickItem* frame = shown("BubbleVideo");
    QQuickItem* play = shown("videoPlay");
    EXPECT_DOUBLE_EQ(frame->width(), c.w);
    EXPECT_DOUBLE_EQ(frame->height(), c.h);
    EXPECT_DOUBLE_EQ(frame->property("radius").toDouble(), c.radius);
    EXPECT_DOUBLE_EQ(play->x(), c.play_x);
    EXPECT_DOUBLE_EQ(play->y(), c.play_y);
    EXPECT_DOUBLE_EQ(play->width(), 54);
    EXPECT_NEAR(scene(frame).x(), body().x() + 12, 0.01);
    EXPECT_NEAR(body().width(), c.w + 24, 0.01);
    QQuickItem* line = shown("videoLine");
    if (c.radius == 10) {
      EXPECT_DOUBLE_EQ(line->x(), 12);
      EXPECT_NEAR(line->y() + line->height(), c.h - 10, 0.01);
    } else {
      EXPECT_NEAR(line->x() + line->width() / 2, c.w / 2, 0.01);
      EXPECT_NEAR(line->y() + line->height(), c.h - 22, 0.01);
    }
  }
  // Picture frame: the media box, the placeholder glyph in its middle.
  set_row(message_row({{"kind", "image"}, {"media_width", 100}, {"media_height", 60}}));
  QQuickItem* frame = shown("BubbleImage");
  QQuickItem* glyph = shown("BubbleImagePlaceholder");
  EXPECT_DOUBLE_EQ(frame->width(), 100);
  EXPECT_DOUBLE_EQ(frame->height(), 60);
  EXPECT_NEAR(glyph->width(), 36.8, 1e-9);
  EXPECT_NEAR(glyph->x(), (100 - 36.8) / 2, 1e-9);
  EXPECT_NEAR(glyph->y(), (60 - glyph->height()) / 2, 1e-9);
  // Voice: the button 42 at the left, the column from 52.
  set_row(message_row({{"kind", "voice"}, {"voice_label", "0:07"}, {"voice_progress", 0.5}}));
  QQuickItem* voice = shown("BubbleVoice");
  QQuickItem* track = shown("voiceTrack");
  EXPECT_DOUBLE_EQ(shown("voicePlay")->width(), 42);
  EXPECT_NEAR(scene(track).x() - scene(voice).x(), 52, 0.01);
  EXPECT_NEAR(shown("voiceFill")->width(), track->width() * 0.5, 0.01);
  EXPECT_DOUBLE_EQ(track->height(), 4);
}

// In the narrowest lists a picture or video box (up to 320 px wide) would reach past the row
// and hide its time under the list's edge: the frame shrinks to the room beside the margins,
// keeping its shape; where the box fits, it is drawn at its size.
TEST_F(BubbleGeometry, PicturesAndVideosStayInsideNarrowRows) {
  struct Case {
    const char* name;
    QVariantMap row;
    const char* block;
  };
  const std::vector<Case> cases = {
      {"wide video", produced_media_row("video", "1:05", 1920, 1080), "BubbleVideo"},
      {"photo", produced_media_row("image", "", 320, 240), "BubbleImage"},
      {"round video", produced_media_row("video_note", "0:15"), "BubbleVideo"},
      {"sticker", produced_media_row("sticker", ""), "BubbleImage"},
  };
  for (int w : {360, 388, 900}) {
    for (const bool avatar : {true, false}) {
      for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << w << " px, " << c.name << (avatar ? ", avatar" : ""));
        QVariantMap row = c.row;
        row.insert(QStringLiteral("show_sender_avatar"), avatar);
        show(row, w);
        const double box_w = row.value(QStringLiteral("media_width")).toDouble();
        const double box_h = row.value(QStringLiteral("media_height")).toDouble();
        QQuickItem* frame = shown(c.block);
        const double room = w - 28 - (avatar ? 40 : 0) - 24;
        EXPECT_LE(body().right(), w - 14 + 0.01) << "the body reaches past the row";
        EXPECT_LE(scene(frame).right(), body().right() - 12 + 0.01);
        EXPECT_LE(scene(shown("bubbleMetaText")).right(), w - 14 + 0.01) << "the time is cut";
        if (box_w <= room) {
          EXPECT_DOUBLE_EQ(frame->width(), box_w);
          EXPECT_DOUBLE_EQ(frame->height(), box_h);
        } else {
          EXPECT_DOUBLE_EQ(frame->width(), std::floor(room));
          EXPECT_NEAR(frame->height(), box_h * room / box_w, 1.0) << "the frame loses its shape";
        }
      }
    }
  }
}

TEST_F(BubbleGeometry, PollBarsAtTheirShareOfTheMinimumWidth) {
  show(message_row({{"kind", "poll"}, {"has_poll", true}, {"poll_question", "?"},
                    {"poll_options", QVariantList{poll_option(QStringLiteral("a"), 2, 0.4, false),
                                                  poll_option(QStringLiteral("b"), 3, 0.6, true)}}}),
       500);
  EXPECT_NEAR(body().width(), 284, 0.01);
  QQuickItem* row = shown("BubblePollOption");
  EXPECT_NEAR(row->width(), 260, 0.01);
  EXPECT_NEAR(part(row, "pollBar")->width(), 104, 0.01);
  // The share ends 10 px in from the option's right edge, and the text fills the room up to
  // 6 px before it; a text longer than the widest bubble is cut with an ellipsis there.
  const auto expect_text_and_share_fill = [this](bool cut) {
    QQuickItem* option = shown("BubblePollOption");
    QQuickItem* text = part(option, "pollOptionText");
    QQuickItem* share = part(option, "pollPercent");
    EXPECT_NEAR(share->x() + share->width(), option->width() - 10, 1);
    EXPECT_NEAR(text->x() + text->width(), share->x() - 6, 1);
    EXPECT_NEAR(share->height(), 36, 0.01);
    EXPECT_EQ(text->property("truncated").toBool(), cut);
  };
  expect_text_and_share_fill(false);
  set_row(message_row(
      {{"kind", "poll"},
       {"has_poll", true},
       {"poll_question", "?"},
       {"poll_options", QVariantList{poll_option(
                            QStringLiteral("Вариант ответа, который длиннее самого широкого пузыря"), 1, 1, true)}}}));
  expect_text_and_share_fill(true);
  // A poll without options: question and footer 6 apart.
  set_row(message_row({{"kind", "poll"}, {"has_poll", true}, {"poll_question", "?"}, {"poll_summary", "Пока никто не голосовал"}}));
  EXPECT_NEAR(shown("pollFooter")->y() - (shown("pollQuestion")->y() + shown("pollQuestion")->height()), 6, 0.01);
}

TEST_F(BubbleGeometry, SystemPillCentredAndCapped) {
  show(message_row({{"kind", "system"}, {"text", "Анна вступила в группу"}}), 500);
  QQuickItem* text = shown("systemText");
  QQuickItem* pill = shown("systemPill");
  const double natural = text->implicitWidth();
  EXPECT_NEAR(pill->width(), natural + 24, 0.01);
  EXPECT_NEAR(pill->x(), 6 + (488 - pill->width()) * 0.5, 0.01);
  EXPECT_DOUBLE_EQ(pill->y(), 6);
  EXPECT_NEAR(item("item")->height(), 6 + 4 + text->height() + 4 + 6, 0.01);
  // A one-line text: the pill is as in the worked example for its width (200 → 224 at 138).
  EXPECT_NEAR(pill->x(), 138 + (224 - pill->width()) / 2, 0.01);

  set_row(message_row({{"kind", "system"}, {"text", kLong}}));
  EXPECT_NEAR(pill->width(), 360, 0.01);
  EXPECT_NEAR(text->width(), 336, 0.01);
  EXPECT_NEAR(pill->x(), 6 + (488 - 360) * 0.5, 0.01);

  set_row(message_row({{"kind", "system"}, {"text", ""}}));
  EXPECT_NEAR(pill->width(), 24, 0.01);
  EXPECT_NEAR(item("item")->height(), 6 + 4 + text->height() + 4 + 6, 0.01);

  // Lists narrower than the 24 px pill and its two 6 px margins: the pill stays at the
  // margin instead of moving left of the row.
  for (int width : {36, 30, 20}) {
    SCOPED_TRACE(width);
    show(message_row({{"kind", "system"}, {"text", ""}}), width);
    EXPECT_NEAR(shown("systemPill")->width(), 24, 0.01);
    EXPECT_NEAR(shown("systemPill")->x(), 6, 0.01);
  }
}

// The voice message's play and stop glyphs are white in every theme, dark ones included,
// whatever the theme gives content on the accent.
TEST_F(BubbleGeometry, VoicePlayGlyphIsWhiteInEveryTheme) {
  for (const char* theme : {"light", "dark", "neon", "love", "forest", "sunset"}) {
    SCOPED_TRACE(theme);
    ASSERT_TRUE(ui::ThemeColors::instance()->applyTheme(QString::fromLatin1(theme)));
    for (bool playing : {false, true}) {
      show(message_row({{"kind", "voice"}, {"voice_playing", playing}}));
      QQuickItem* glyph = part(shown("voicePlay"), "playGlyph");
      ASSERT_NE(glyph, nullptr);
      EXPECT_EQ(glyph->property("color").value<QColor>(), QColor(0xFF, 0xFF, 0xFF)) << playing;
    }
  }
  ui::ThemeColors::instance()->applyTheme(QStringLiteral("light"));
}

// The reactions under a message: a row 12 px into the body and as wide as the body less 24.
// Its chips' widths together widen the bubble, but only up to its cap; the chips that do not
// fit on a line go on in the next one (4 px below), so every chip is drawn inside its bubble,
// reached by the arrows in the service's order and met by a reader. Over the counts: one, as
// many as fit on the widest line, one more, and 17 (a message of 17 different reactions),
// with the list narrowed under the same reactions; and a chip alone wider than the bubble may
// be, which keeps inside the row.
TEST_F(BubbleGeometry, EveryReactionChipIsShownInsideTheBubble) {
  const QStringList emoji = {"👍", "🔥", "❤",    "😂", "😮", "😢", "🙏",    "👏",    "🎉", "🤔",
                             "👀", "💯", "🤝", "😍", "😡", "👎", "🥳", "🤯", "✅", "⭐"};
  const auto reactions_of = [&](int n) {
    QVariantList list;
    for (int i = 0; i < n; ++i) list << reaction(emoji[i % emoji.size()], i % 9 + 1, i == 1);
    return list;
  };
  // A chip's own width: its texts with 8 px either side and 4 between.
  const auto natural = [](QQuickItem* chip) {
    QQuickItem* e = part(chip, "chipEmoji");
    QQuickItem* n = part(chip, "chipCount");
    return e && n ? 8 + e->implicitWidth() + 4 + n->implicitWidth() + 8 : 0.0;
  };
  // How many chips fit on the widest line at 900: the row's cap holds them, one more does not.
  show(message_row({{"text", "x"}, {"reactions", reactions_of(emoji.size())}}), 900);
  int fit = 0;
  {
    double end = -4;
    for (const ItemInfo& i : ui().walk())
      if (i.object_name == QLatin1String("BubbleReactionChip")) {
        end += 4 + natural(i.item);
        if (end > std::floor(0.72 * 900) - 24) break;
        ++fit;
      }
  }
  ASSERT_GT(fit, 1);
  ASSERT_LT(fit, 16);
  const QVariantList one = reactions_of(1), fitting = reactions_of(fit), one_over = reactions_of(fit + 1),
                     seventeen = reactions_of(17);
  const QVariantList long_first = {reaction(QString(60, QChar(u'ж')), 1, false),
                                   reaction(QStringLiteral("👍"), 2, false)};
  const std::unique_ptr<ui::KeyboardNav> nav(ui::KeyboardNav::create(nullptr, nullptr));
  struct Case {
    const char* name;
    const QVariantList* reactions;
    int width;
    int lines;  // the lines of chips; 0: as many as the chips' widths make
  };
  // A case with the reactions of the one before it narrows the same list.
  const Case cases[] = {
      {"one at 900", &one, 900, 1},
      {"as many as fit at 900", &fitting, 900, 1},
      {"one over at 900", &one_over, 900, 2},
      {"17 at 900", &seventeen, 900, 2},
      {"17 narrowed to 500", &seventeen, 500, 0},
      {"17 narrowed to 360", &seventeen, 360, 0},
      {"long first at 500", &long_first, 500, 2},
  };
  const QVariantList* showing = nullptr;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.reactions != showing) {
      show(message_row({{"text", "x"}, {"reactions", *c.reactions}}), c.width);
      showing = c.reactions;
    } else {
      ui().window()->resize(c.width, ui().window()->height());
      ui().root()->setProperty("width", c.width);
      settle();
      settle();
    }
    // Every chip made, in model order.
    std::vector<QQuickItem*> chips;
    for (const ItemInfo& i : ui().walk())
      if (i.object_name == QLatin1String("BubbleReactionChip")) chips.push_back(i.item);
    ASSERT_EQ(chips.size(), std::size_t(c.reactions->size()));
    for (std::size_t i = 0; i < chips.size(); ++i)
      EXPECT_EQ(chips[i]->property("count").toInt(), c.reactions->at(int(i)).toMap().value("count").toInt());

    // The bubble: its preferred width is all the chips on one line, up to the cap, and it
    // stays inside the window.
    const double cap = std::floor(0.72 * c.width);
    double all_chips = -4;
    for (QQuickItem* chip : chips) all_chips += natural(chip) + 4;
    EXPECT_DOUBLE_EQ(body().width(), std::min(std::ceil(all_chips + 24), cap));
    EXPECT_GE(body().left(), 0);
    EXPECT_LE(body().right(), c.width);
    QQuickItem* row = shown("BubbleReactions");
    ASSERT_NE(row, nullptr);
    EXPECT_NEAR(scene(row).x(), body().x() + 12, 0.01);
    EXPECT_NEAR(row->width(), body().width() - 24, 0.01);

    // Every chip shows, packed from the left 4 px apart; one that would pass the row's end
    // begins the next line, 4 px under the one before. The row is as high as its lines.
    double x = 0;
    int line = 0;
    for (std::size_t i = 0; i < chips.size(); ++i) {
      SCOPED_TRACE(i);
      QQuickItem* chip = chips[i];
      EXPECT_TRUE(effectively_visible(chip)) << "chip " << i << " not drawn";
      const double w = std::min(natural(chip), row->width());
      if (x > 0 && x + w > row->width() + 0.01) {
        ++line;
        x = 0;
      }
      const QRectF at = row->mapRectFromItem(chip, QRectF(0, 0, chip->width(), chip->height()));
      EXPECT_NEAR(at.x(), x, 0.01);
      EXPECT_NEAR(at.y(), line * 28, 0.01);
      EXPECT_NEAR(at.width(), w, 0.01);
      EXPECT_DOUBLE_EQ(at.height(), 24);
      EXPECT_LE(at.right(), row->width() + 0.01) << "a chip past the row's end";
      EXPECT_TRUE(body().contains(scene(chip))) << "a chip past its bubble";
      x += w + 4;
    }
    if (c.lines > 0) {
      EXPECT_EQ(line + 1, c.lines);
    }
    EXPECT_DOUBLE_EQ(row->height(), (line + 1) * 28 - 4);
    // The lines push the meta line down, inside the body.
    EXPECT_TRUE(body().contains(scene(shown("bubbleMeta"))));
    EXPECT_GE(scene(shown("bubbleMeta")).top(), scene(row).bottom());

    // The arrows walk over every chip, Right from the first and Left back, and no further.
    QQuickItem* message = item("item");
    std::vector<QQuickItem*> right, left;
    if (nav->first(message)) {
      do right.push_back(ui().window()->activeFocusItem());
      while (right.size() <= chips.size() && nav->step(message, nullptr, 1));
      do left.insert(left.begin(), ui().window()->activeFocusItem());
      while (left.size() <= chips.size() && nav->step(message, nullptr, -1));
    }
    EXPECT_EQ(right, chips);
    EXPECT_EQ(left, chips);

    // A reader meets every chip as a button named by its emoji and count.
    std::vector<QAccessibleInterface*> nodes;
    accessible_nodes(QAccessible::queryAccessibleInterface(ui().window()), nodes);
    QSet<QQuickItem*> met;
    for (QAccessibleInterface* a : nodes)
      if (auto* i = qobject_cast<QQuickItem*>(a->object()); i && !a->state().invisible) met.insert(i);
    for (std::size_t i = 0; i < chips.size(); ++i) {
      EXPECT_TRUE(met.contains(chips[i])) << "a reader does not meet chip " << i;
      EXPECT_EQ(role_of(chips[i]), QAccessible::Button);
    }
  }
}

// A reaction's emoji is drawn from a shared picture instead of being laid out as text: beside
// a Text of the chip's font showing the same string, it is as wide and as high, and it covers
// the same pixels, for colour emoji (one shown twice, the second from the shared picture), a
// text-style heart in the chip's colour, a long string (past the shared pictures' length)
// and markup, which shows literally as in a plain Text.
TEST_F(BubbleGeometry, ReactionEmojiMatchTheirTextLayout) {
  load(R"(
import Zazi.Bubble
Column {
    spacing: 4
    Repeater {
        model: ["👍", "🔥", "❤", "👍", "reaction with a rather long name, forty+", "<b>x</b> &amp; Tom"]
        Row {
            required property string modelData
            spacing: 20
            Text {
                objectName: "asText"
                height: 24
                verticalAlignment: Text.AlignVCenter
                text: modelData
                textFormat: Text.PlainText
                font.family: Fonts.text
                font.pixelSize: 13
                color: ThemeColors.text
            }
            EmojiLabel {
                objectName: "asPicture"
                height: 24
                text: modelData
                family: Fonts.text
                pixelSize: 13
                color: ThemeColors.text
            }
        }
    }
})",
       QSize(900, 200));
  settle();
  std::vector<QQuickItem*> texts, pictures;
  for (const ItemInfo& i : ui().walk()) {
    if (i.object_name == QLatin1String("asText")) texts.push_back(i.item);
    if (i.object_name == QLatin1String("asPicture")) pictures.push_back(i.item);
  }
  ASSERT_EQ(texts.size(), 6u);
  ASSERT_EQ(pictures.size(), 6u);
  const QImage shot = ui().window()->grabWindow();
  const QColor background = shot.pixelColor(shot.width() - 1, shot.height() - 1);
  // The inked pixels of an item's box, as offsets from its top left corner.
  using Pixels = QSet<QPair<int, int>>;
  const auto ink = [&](QQuickItem* item) {
    Pixels out;
    const QRectF r = scene(item);
    for (int y = 0; y < int(r.height()); ++y)
      for (int x = 0; x < int(std::ceil(r.width())); ++x) {
        const QColor c = shot.pixelColor(int(r.x()) + x, int(r.y()) + y);
        if (std::abs(c.red() - background.red()) + std::abs(c.green() - background.green()) +
                std::abs(c.blue() - background.blue()) >
            96)
          out.insert({x, y});
      }
    return out;
  };
  for (std::size_t i = 0; i < texts.size(); ++i) {
    SCOPED_TRACE(texts[i]->property("text").toString().toStdString());
    EXPECT_EQ(pictures[i]->property("text").toString(), texts[i]->property("text").toString());
    EXPECT_NEAR(pictures[i]->implicitWidth(), texts[i]->implicitWidth(), 0.5);
    EXPECT_NEAR(pictures[i]->implicitHeight(), texts[i]->implicitHeight(), 0.5);
    const Pixels a = ink(texts[i]);
    const Pixels b = ink(pictures[i]);
    ASSERT_GT(a.size(), 10);
    // The same pixels, bar some at the edges of a colour glyph (scaled from its bitmap a
    // little differently), and the same inked box to a pixel.
    EXPECT_GE(Pixels(a).intersect(b).size(), int(0.75 * std::max(a.size(), b.size())));
    const auto box = [](const Pixels& p) {
      QRect r;
      for (const auto& [x, y] : p) r |= QRect(x, y, 1, 1);
      return r;
    };
    const QRect box_a = box(a);
    const QRect box_b = box(b);
    for (const auto& [from_text, from_picture] :
         {std::pair{box_a.left(), box_b.left()}, std::pair{box_a.right(), box_b.right()},
          std::pair{box_a.top(), box_b.top()}, std::pair{box_a.bottom(), box_b.bottom()}})
      EXPECT_LE(std::abs(from_text - from_picture), 1);
  }
}

// Ten thousand reactions on one message, as the row producer makes its row: the bubble
// makes only the first chips, in the service's order, and keeps its cap inside the window;
// every chip it makes shows inside it, on as many lines as they take.
TEST_F(BubbleGeometry, TenThousandReactionsMakeBoundedChips) {
  model::MessageEntry e;
  e.id = "r1";
  e.kind = "text";
  e.text = "Сколько реакций";
  e.time_text = "10:20";
  for (int i = 0; i < 10000; ++i) e.reactions.push_back({"e" + std::to_string(i), {"anna"}});
  show(produced_row(e), 900);
  std::vector<QQuickItem*> chips;
  for (const ItemInfo& i : ui().walk())
    if (i.object_name == QLatin1String("BubbleReactionChip")) chips.push_back(i.item);
  ASSERT_EQ(chips.size(), messages::kMaxReactionChips);
  EXPECT_LE(body().width(), std::floor(0.72 * 900));
  EXPECT_LE(body().right(), 900);
  for (std::size_t i = 0; i < chips.size(); ++i) {
    EXPECT_EQ(chips[i]->property("emoji").toString(), QStringLiteral("e%1").arg(i));
    EXPECT_TRUE(effectively_visible(chips[i])) << "chip " << i << " not drawn";
    EXPECT_TRUE(body().contains(scene(chips[i]))) << "chip " << i << " past its bubble";
  }
}

}  // namespace
}  // namespace zz::test
