// Which blocks a message shows, in which order and as what for assistive technology, and the
// texts and labels each block composes from the row.

#include <cmath>
#include <functional>
#include <limits>

#include "bubble_fixture.h"
#include "rich_page.h"

namespace zz::test {
namespace {

// Gives the message item rows of data and compares what it then shows with expected block names,
// texts, accessible labels, glyphs and sizes. blk writes an expected block as its bare name, or as
// name:role with the role as a number, so that a plain string comparison covers the role as well.
// The table tests call show once and then replace the row with set_row for each case, so the same
// item goes from one kind of message to the next. Later tests build rows through the reader and
// row producer, so that the fields made there and the fields the blocks read are checked against
// each other. Elements are found by object name, which ties these tables to the names used in the
// item.
QString blk(const char* name, QAccessible::Role role = QAccessible::NoRole) {
  return role == QAccessible::NoRole ? QString::fromLatin1(name)
                                     : QStringLiteral("%1:%2").arg(QLatin1String(name)).arg(int(role));
}

// Expected for blocks that are only read out. With blk the role becomes part of the string, as in
// "BubbleMessageText:41", since StaticText has the value 41.
const auto kText = QAccessible::StaticText;
// Expected for blocks that can be activated, such as a photo, a file or a reply quote. A block
// listed without a role is checked too: if it gained one, its string would no longer match.
const auto kButton = QAccessible::Button;

// Adds nothing to the fixture; it gives the tests here a suite name of their own.
class BubbleBlocks : public BubbleUi {};

// Checks presence, absence, order and role together: each case lists the complete set of blocks,
// so an extra block fails just as a missing one does. A new block in the item therefore has to be
// added to each case whose row makes it appear.
TEST_F(BubbleBlocks, ConditionsGiveTheBlocksInOrder) {
  // These reactions are expected as a single BubbleReactions entry; the chips inside it are not
  // listed as blocks of their own.
  const QVariantList three = {reaction(QStringLiteral("👍"), 3, false), reaction(QStringLiteral("❤"), 1, true)};
  // One option is enough here, because the expected list names only the enclosing BubblePoll.
  // Percentages and bars have their own test below.
  const QVariantList options = {poll_option(QStringLiteral("Да"), 1, 0.5, true)};
  struct Case {
    const char* name;
    QVariantMap row;
    // From top to bottom, as blk writes them. An empty list means that the row must show no block
    // at all.
    QStringList blocks;
  };
  // The cases pin down the conditions between fields. A delivery mark needs outgoing without
  // sending. A reply quote needs an author, as the id alone gives none. The kind line stands in
  // for kinds without a block of their own, so a poll row has it only until has_poll is set. Kinds
  // are compared exactly: "System" and the empty kind are ordinary bubbles, and only "system"
  // gives the service line. The forwarded photo combines the optional parts to fix their order:
  // sender, forward header, quote, picture, caption, reactions.
  const std::vector<Case> cases = {
      {"group text from another user",
       message_row({{"show_sender_avatar", true}, {"sender_name", "Анна"}, {"sender_letter", "А"}, {"text", "Привет"}}),
       {blk("BubbleSenderAvatar"), blk("BubbleSenderName", kText), blk("BubbleMessageText", kText)}},
      {"private text from another user: name, no avatar",
       message_row({{"sender_name", "Анна"}, {"text", "Привет"}}),
       {blk("BubbleSenderName", kText), blk("BubbleMessageText", kText)}},
      {"own confirmed text: no name, a mark",
       message_row({{"outgoing", true}, {"sender_name", "Я"}, {"text", "Привет"}}),
       {blk("BubbleMessageText", kText), blk("BubbleDeliveryStatus", kText)}},
      {"own text being sent: no mark",
       message_row({{"id", "local:1"}, {"outgoing", true}, {"sending", true}, {"text", "Привет"}}),
       {blk("BubbleMessageText", kText)}},
      {"kind System with a capital is a bubble", message_row({{"kind", "System"}, {"text", "x"}}),
       {blk("BubbleMessageText", kText)}},
      {"empty kind is a bubble", message_row({{"kind", ""}, {"text", "x"}}), {blk("BubbleMessageText", kText)}},
      {"system line", message_row({{"kind", "system"}, {"text", "Анна вступила в группу"}}),
       {blk("SystemMessageLine")}},
      {"all conditions false: body and meta only", message_row(), {}},
      {"location with a text: kind line above the text",
       message_row({{"kind", "location"}, {"kind_word", "Геопозиция"}, {"text", "Тут"}}),
       {blk("BubbleKindLine"), blk("BubbleMessageText", kText)}},
      {"call log", message_row({{"kind", "call_log"}, {"kind_word", "Звонок"}}), {blk("BubbleKindLine")}},
      {"checklist", message_row({{"kind", "checklist"}, {"kind_word", "Список"}}), {blk("BubbleKindLine")}},
      {"poll without poll data: the kind line", message_row({{"kind", "poll"}, {"kind_word", "Опрос"}}),
       {blk("BubbleKindLine")}},
      {"poll: the poll, no kind line",
       message_row({{"kind", "poll"}, {"kind_word", "Опрос"}, {"has_poll", true}, {"poll_options", options}}),
       {blk("BubblePoll")}},
      {"file whose caption was its name",
       message_row({{"kind", "file"}, {"kind_word", "Файл"}, {"file_name", "a.pdf"}, {"file_ext", "PDF"}}),
       {blk("BubbleFile", kButton)}},
      {"forwarded photo replying, with caption and reactions",
       message_row({{"kind", "image"},
                    {"kind_word", "Фото"},
                    {"sender_name", "Анна"},
                    {"forwarded_from", "Борис"},
                    {"reply_to_id", "m0"},
                    {"reply_author", "Вера"},
                    {"reply_text", "исходное"},
                    {"media_width", 260},
                    {"media_height", 190},
                    {"text", "подпись"},
                    {"reactions", three}}),
       {blk("BubbleSenderName", kText), blk("BubbleForwardedHeader", kText), blk("BubbleReplyQuote", kButton),
        blk("BubbleImage", kButton), blk("BubbleMessageText", kText), blk("BubbleReactions")}},
      {"sticker", message_row({{"kind", "sticker"}, {"kind_word", "Стикер"}, {"media_width", 160}, {"media_height", 160}}),
       {blk("BubbleImage", kButton)}},
      {"gif", message_row({{"kind", "gif"}, {"kind_word", "GIF"}, {"media_width", 260}, {"media_height", 190}}),
       {blk("BubbleImage", kButton)}},
      {"video", message_row({{"kind", "video"}, {"kind_word", "Видео"}, {"media_width", 300}, {"media_height", 170}}),
       {blk("BubbleVideo", kButton)}},
      {"round video",
       message_row({{"kind", "video_note"}, {"kind_word", "Видеокружок"}, {"media_width", 200}, {"media_height", 200}}),
       {blk("BubbleVideo", kButton)}},
      {"own voice", message_row({{"kind", "voice"}, {"kind_word", "Голосовое сообщение"}, {"outgoing", true}}),
       {blk("BubbleVoice"), blk("BubbleDeliveryStatus", kText)}},
      {"reply author empty, reply id set: no quote", message_row({{"reply_to_id", "m0"}, {"text", "x"}}),
       {blk("BubbleMessageText", kText)}},
  };
  // Put up once, before the loop. Since set_row then changes the row under the same item, a block
  // left over from the previous case would appear in the next comparison.
  show(message_row());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    set_row(c.row);
    // Joined into one string so that a failure prints both complete lists. For the row without
    // blocks both sides must be empty strings.
    EXPECT_EQ(shown_blocks().join(QLatin1Char(' ')).toStdString(), c.blocks.join(QLatin1Char(' ')).toStdString());
    // Taken from the case's own row and compared exactly, so the "System" case and rows that set
    // no kind are expected to have a body and a meta line.
    const bool system = c.row.value(QStringLiteral("kind")).toString() == QLatin1String("system");
    EXPECT_EQ(is_shown("bubbleBody"), !system);
    EXPECT_EQ(is_shown("bubbleMetaText"), !system);
  }
}

// Covers how the edited and sending notes surround the time, and when the delivery mark appears.
// An edited message still being sent reads "изменено · 12:34 · отправка…", with the notes on
// either side of the time; no case sets the time, so it comes from the fixture.
TEST_F(BubbleBlocks, MetaLineAndDeliveryMark) {
  struct Case {
    // The cases below fill these by position, so their order must stay edited, sending, outgoing,
    // read.
    bool edited, sending, outgoing, read;
    const char* meta;
    const char* mark_label;  // nullptr: no mark
    // Looked at only when mark_label is set; the cases without a mark leave it 0.
    char32_t glyph;
  };
  show(message_row());
  // The flags that must be ignored are set on purpose. The second case has read on a message that
  // is not outgoing and expects no mark, and the sending cases are outgoing yet have none either.
  // Once a message is outgoing and no longer sending, read alone chooses between "Доставлено" and
  // "Прочитано".
  for (const Case& c : {Case{false, false, false, false, "12:34", nullptr, 0},
                        Case{true, false, false, true, "изменено · 12:34", nullptr, 0},
                        Case{false, true, true, false, "12:34 · отправка…", nullptr, 0},
                        Case{true, true, true, false, "изменено · 12:34 · отправка…", nullptr, 0},
                        Case{false, false, true, false, "12:34", "Доставлено", 0xF26E},
                        Case{true, false, true, true, "изменено · 12:34", "Прочитано", 0xF269}}) {
    SCOPED_TRACE(c.meta);
    set_row(message_row({{"edited", c.edited}, {"sending", c.sending}, {"outgoing", c.outgoing}, {"read", c.read},
                         {"text", "x"}}));
    QQuickItem* meta = shown("bubbleMetaText");
    EXPECT_EQ(text_of(meta).toStdString(), c.meta);
    EXPECT_EQ(label_of(meta).toStdString(), c.meta);
    EXPECT_EQ(role_of(meta), QAccessible::StaticText);
    // Checked in both directions, so a mark that appears where none is due fails too. The mark
    // itself is fetched only when one is expected.
    EXPECT_EQ(is_shown("BubbleDeliveryStatus"), c.mark_label != nullptr);
    if (c.mark_label) {
      QQuickItem* mark = shown("BubbleDeliveryStatus");
      EXPECT_EQ(label_of(mark).toStdString(), c.mark_label);
      // The property is a string, so its first code point is compared. value(0) gives 0 for an
      // empty string where plain indexing would be out of range, and the mismatch is then reported
      // as an ordinary failure.
      EXPECT_EQ(mark->property("glyph").toString().toUcs4().value(0), uint(c.glyph));
      EXPECT_NEAR(mark->width(), 13.8, 1e-9);
      EXPECT_GE(mark->height(), 12);
      EXPECT_FALSE(text_of(mark).isEmpty()) << "the icon table has no character for the mark";
    }
  }
}

// Checks the shown text and the accessible name apart, because they can differ. A round video
// shows "Кружок 0:15" in its line while its frame is announced as "Видеокружок 0:15".
TEST_F(BubbleBlocks, BlockTextsAndLabels) {
  struct Case {
    const char* name;
    QVariantMap row;
    const char* element;
    // A null pointer skips the check, whereas an empty string would still be compared and demand
    // an empty text.
    const char* text;   // shown text, nullptr: not checked
    const char* label;  // accessible name, nullptr: not checked
  };
  // Durations go in as seconds in a string and come out as minutes and seconds: "65" is 1 × 60 + 5
  // and shows as 1:05, "7" shows as 0:07. With an empty duration the word keeps its trailing
  // space, as in "Видео ", so the space in those expectations is deliberate. The size part is
  // dropped together with its separator: "PDF · 1.2 МБ" becomes just "FILE" when the row has no
  // size.
  const std::vector<Case> cases = {
      {"video", produced_media_row("video", "65"), "videoLine", "Видео 1:05", "Видео 1:05"},
      {"video frame", produced_media_row("video", "65"), "BubbleVideo", nullptr, "Видео 1:05"},
      {"round video", produced_media_row("video_note", "15"), "videoLine", "Кружок 0:15", "Кружок 0:15"},
      {"round video frame", produced_media_row("video_note", "15"), "BubbleVideo", nullptr, "Видеокружок 0:15"},
      {"video without duration", produced_media_row("video", ""), "BubbleVideo", nullptr, "Видео "},
      {"round video without duration", produced_media_row("video_note", ""), "videoLine", "Кружок ", nullptr},
      {"video play button", produced_media_row("video", ""), "videoPlay", nullptr, "Воспроизвести"},
      {"voice", produced_media_row("voice", "7"), "voiceLine", "Голосовое 0:07", "Голосовое 0:07"},
      {"voice playing", message_row({{"kind", "voice"}, {"voice_label", "0:03 / 0:07"}, {"voice_playing", true}}),
       "voiceLine", "Голосовое 0:03 / 0:07", nullptr},
      {"voice playing button", message_row({{"kind", "voice"}, {"voice_playing", true}}), "voicePlay", nullptr,
       "Остановить"},
      {"voice without duration", produced_media_row("voice", ""), "voiceLine", "Голосовое ", nullptr},
      {"file with size",
       message_row({{"kind", "file"}, {"file_name", "отчёт.pdf"}, {"file_ext", "PDF"}, {"file_size", "1.2 МБ"}}),
       "BubbleFile", nullptr, "Открыть файл отчёт.pdf, 1.2 МБ"},
      {"file size line",
       message_row({{"kind", "file"}, {"file_name", "отчёт.pdf"}, {"file_ext", "PDF"}, {"file_size", "1.2 МБ"}}),
       "fileSizeLine", "PDF · 1.2 МБ", "PDF · 1.2 МБ"},
      {"file without size", message_row({{"kind", "file"}, {"file_name", "a"}, {"file_ext", "FILE"}}), "BubbleFile",
       nullptr, "Открыть файл a"},
      {"file without size line", message_row({{"kind", "file"}, {"file_name", "a"}, {"file_ext", "FILE"}}),
       "fileSizeLine", "FILE", nullptr},
      // The row producer shows a file without a name as "Файл": the control is named by what it does.
      {"file without name", message_row({{"kind", "file"}, {"file_name", "Файл"}, {"file_ext", "FILE"}}), "BubbleFile",
       nullptr, "Открыть файл"},
      {"reply", message_row({{"reply_author", "Ответ"}, {"reply_to_id", "m0"}, {"reply_text", "что-то"}}),
       "BubbleReplyQuote", nullptr, "Перейти к сообщению: Ответ"},
      {"forward", message_row({{"forwarded_from", "пользователя"}}), "BubbleForwardedHeader",
       "Переслано от пользователя", "Переслано от пользователя"},
      {"photo", message_row({{"kind", "image"}, {"media_width", 260}, {"media_height", 190}}), "BubbleImage", nullptr,
       "Открыть фото"},
      {"gif", message_row({{"kind", "gif"}, {"media_width", 260}, {"media_height", 190}}), "BubbleImage", nullptr,
       "Открыть фото"},
      {"sticker", message_row({{"kind", "sticker"}, {"media_width", 160}, {"media_height", 160}}), "BubbleImage",
       nullptr, "Стикер"},
      {"reaction chip", message_row({{"reactions", QVariantList{reaction(QStringLiteral("👍"), 3, false)}}}),
       "BubbleReactionChip", nullptr, "Реакция 👍, 3"},
      {"reaction count", message_row({{"reactions", QVariantList{reaction(QStringLiteral("👍"), 1234, false)}}}),
       "chipCount", "1234", "1234"},
      {"call log line", message_row({{"kind", "call_log"}, {"kind_word", "Звонок"}}), "kindLabel", "Звонок", "Звонок"},
      {"system line", message_row({{"kind", "system"}, {"text", "Анна вступила"}}), "systemText", "Анна вступила",
       "Анна вступила"},
  };
  show(message_row());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    set_row(c.row);
    QQuickItem* e = shown(c.element);
    // An element that was not found must not be dereferenced; going on to the next case keeps the
    // rest of the table running.
    if (!e) continue;
    if (c.text) {
      EXPECT_EQ(text_of(e).toStdString(), c.text);
    }
    if (c.label) {
      EXPECT_EQ(label_of(e).toStdString(), c.label);
    }
  }
}

// Checks the code point and the font family together, since an icon's code point has a meaning
// only within its own font. The sticker placeholder is the case that expects "Phosphor" where the
// others expect "Phosphor-Light".
TEST_F(BubbleBlocks, KindLineGlyphsAndPlaceholders) {
  struct Case {
    QVariantMap row;
    const char* element;
    char32_t glyph;
    const char* family;
  };
  show(message_row());
  // The photo and sticker cases set a size but no picture, so what they look for is the
  // placeholder.
  for (const Case& c :
       {Case{message_row({{"kind", "call_log"}, {"kind_word", "Звонок"}}), "kindGlyph", 0xE91B, "Phosphor-Light"},
        Case{message_row({{"kind", "location"}, {"kind_word", "Геопозиция"}}), "kindGlyph", 0xE937, "Phosphor-Light"},
        Case{message_row({{"kind", "image"}, {"media_width", 260}, {"media_height", 190}}), "BubbleImagePlaceholder",
             0xE934, "Phosphor-Light"},
        Case{message_row({{"kind", "sticker"}, {"media_width", 160}, {"media_height", 160}}), "BubbleImagePlaceholder",
             0xF58C, "Phosphor"},
        Case{message_row({{"kind", "file"}}), "BubbleFileGlyph", 0xE928, "Phosphor-Light"}}) {
    SCOPED_TRACE(c.element);
    set_row(c.row);
    QQuickItem* g = shown(c.element);
    if (!g) continue;
    EXPECT_EQ(g->property("glyph").toString().toUcs4().value(0), uint(c.glyph));
    // The font arrives as a QVariant and has to be taken out as a QFont, which needs QtGui's type
    // and not a string.
    EXPECT_EQ(g->property("font").value<QFont>().family().toStdString(), c.family);
    EXPECT_FALSE(text_of(g).isEmpty());
  }
}

// Covers rounding, a share that is not a number, a share above one, and the marking of the user's
// own choice.
TEST_F(BubbleBlocks, PollPercentagesBarsAndLabels) {
  // Stands for a share that could not be computed, such as 0 votes divided by 0. It must show as
  // 0% with an empty bar, and not spread into the width of the bar.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // 0.125 is 12.5 percent and rounds up to 13%, and 0.333 rounds down to 33%. The share 1.5 keeps
  // its text of 150% while its bar stops at the full width of the row, so the text is not limited
  // but the bar is.
  const QVariantList options = {poll_option(QStringLiteral("Восьмая"), 1, 0.125, false),
                                poll_option(QStringLiteral("Треть"), 1, 0.333, true),
                                poll_option(QStringLiteral("Ничто"), 0, nan, false),
                                poll_option(QStringLiteral("Больше всех"), 3, 1.5, false)};
  show(message_row({{"kind", "poll"}, {"has_poll", true}, {"poll_question", "Вопрос?"},
                    {"poll_summary", "3 голоса · можно несколько"}, {"poll_options", options}}),
       500);
  std::vector<QQuickItem*> rows;
  for (const ItemInfo& i : ui().walk())
    if (i.visible && i.object_name == QLatin1String("BubblePollOption")) rows.push_back(i.item);
  // Has to be an ASSERT: the loop below indexes expect by the row number, and more rows than
  // expectations would read past its end. The pairing also relies on the walk giving the rows in
  // the order of the options.
  ASSERT_EQ(rows.size(), 4u);
  struct Expect {
    const char* percent;
    const char* label;
    // Part of the row's width that the bar fills, from 0 to 1. It differs from the option's share
    // where that is not a number (0) or is above one (1).
    double bar_share;
    bool mark;
  };
  const Expect expect[] = {{"13%", "Восьмая, 13%", 0.125, false},
                           {"33%", "Треть, 33%, ваш выбор", 0.333, true},
                           {"0%", "Ничто, 0%", 0, false},
                           {"150%", "Больше всех, 150%", 1, false}};
  for (std::size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE(expect[i].label);
    // Looked up inside this row with part, because the option rows all use the same object names
    // and a search of the whole item could not tell them apart.
    EXPECT_EQ(text_of(part(rows[i], "pollPercent")).toStdString(), expect[i].percent);
    // The label carries the choice in words, "ваш выбор", because the mark that shows it on screen
    // is purely visual.
    EXPECT_EQ(label_of(rows[i]).toStdString(), expect[i].label);
    EXPECT_EQ(role_of(rows[i]), QAccessible::Button);
    // Measured against the row's actual width, so the check does not depend on the list width
    // given to show. In a row 400 wide, a share of 0.125 makes a bar of 50.
    EXPECT_NEAR(part(rows[i], "pollBar")->width(), rows[i]->width() * expect[i].bar_share, 0.01);
    // The mark is looked up even in rows where it must be hidden, so it has to exist in each row
    // and be switched by visibility. Making it only for chosen rows would leave nothing here to
    // ask.
    EXPECT_EQ(part(rows[i], "BubblePollOptionMark")->isVisible(), expect[i].mark);
    EXPECT_DOUBLE_EQ(rows[i]->height(), 36);
    // Chosen rows get the stronger bar.
    EXPECT_NEAR(colour(part(rows[i], "pollBar"), "color").alphaF(), expect[i].mark ? 0.35 : 0.15, 0.01);
  }
  // The mark moves the option text 16.1 + 6 px to the right; layouts put cells on whole pixels.
  EXPECT_NEAR(part(rows[1], "pollOptionText")->x() - part(rows[0], "pollOptionText")->x(), 22.1, 1);
  // The footer is the row's poll_summary unchanged; the item does not count votes itself.
  EXPECT_EQ(text_of(shown("pollFooter")).toStdString(), "3 голоса · можно несколько");
  EXPECT_EQ(label_of(shown("pollQuestion")).toStdString(), "Вопрос?");
}

// Every kind of message of the rich chat, as the program's reader and row producer make its
// row, shown by the message item: each block shows what the producer filled in. A field a
// block reads that the producer does not make fails the item's making; one it makes but
// leaves empty shows here as an empty text.
TEST_F(BubbleBlocks, EveryKindFromTheRowProducerShowsItsContent) {
  messages::RowContext context;
  // The entry lambda below skips this same id, so the messages it picks count as other people's.
  // Changing one without the other would mix own messages into the cases.
  context.own_user_id = "u-me";
  // In a group, messages from others carry an avatar, which the end of the loop expects.
  context.open_chat_is_group = true;
  std::vector<model::MessageEntry> entries = model::read_message_list(rich_history(100)).value();
  // Stops early if the history came out short, before the searches below would each report a
  // missing message.
  ASSERT_GT(entries.size(), 50u);
  // Returns a copy of the first matching message that the own user did not send. When nothing
  // matches it records a failure and returns an empty entry, so the table can still be built and
  // the other cases still run. Since the first match wins, the order of messages in the rich chat
  // decides which one a case shows.
  const auto entry = [&](const std::function<bool(const model::MessageEntry&)>& match) {
    for (const model::MessageEntry& e : entries)
      if (e.sender_id != "u-me" && match(e)) return e;
    ADD_FAILURE() << "no such message in the rich chat";
    return model::MessageEntry{};
  };
  const auto of_kind = [&](const char* kind) {
    return entry([kind](const model::MessageEntry& e) { return e.kind == kind; });
  };
  const auto with_text = [&](const char* text) {
    return entry([text](const model::MessageEntry& e) { return e.text == text; });
  };
  struct Case {
    const char* name;
    model::MessageEntry message;
    // Only the texts worth naming are listed, and the list may be empty, as for the sticker. The
    // walk further down covers the remaining texts by requiring that none is empty.
    std::vector<std::pair<const char*, const char*>> texts;  // a shown item's name, its text
    // Null when the case has no label to check; label is then null too and is not read.
    const char* label_block;                                  // a block whose label is checked
    const char* label;
  };
  // The poll is picked by its question, and e.poll is tested first because entries of other kinds
  // need not have one. Cases picked by kind take whichever message of that kind comes first, so
  // their expected texts follow the rich chat's contents.
  const std::vector<Case> cases = {
      {"text",
       with_text("Привет! Это обычное сообщение."),
       {{"BubbleSenderName", "Анна Смирнова"}, {"BubbleMessageText", "Привет! Это обычное сообщение."}},
       nullptr,
       nullptr},
      {"photo", of_kind("image"), {{"BubbleMessageText", "Фото с подписью"}}, "BubbleImage", "Открыть фото"},
      {"sticker", of_kind("sticker"), {}, "BubbleImage", "Стикер"},
      {"video", of_kind("video"), {{"videoLine", "Видео 1:05"}}, "BubbleVideo", "Видео 1:05"},
      {"round video", of_kind("video_note"), {{"videoLine", "Кружок 0:15"}}, "BubbleVideo", "Видеокружок 0:15"},
      {"voice", of_kind("voice"), {{"voiceLine", "Голосовое 0:07"}}, nullptr, nullptr},
      {"file",
       of_kind("file"),
       {{"fileName", "отчёт за квартал.pdf"}, {"fileSizeLine", "PDF · 1.2 МБ"}},
       "BubbleFile",
       "Открыть файл отчёт за квартал.pdf, 1.2 МБ"},
      {"poll",
       entry([](const model::MessageEntry& e) { return e.poll && e.poll->question == "Когда встречаемся?"; }),
       {{"pollQuestion", "Когда встречаемся?"}, {"pollFooter", "3 голоса"}, {"pollOptionText", "Утром"}},
       "BubblePollOption",
       "Утром, 33%"},
      {"location",
       of_kind("location"),
       {{"kindLabel", "Геопозиция"}, {"BubbleMessageText", "Встречаемся здесь"}},
       nullptr,
       nullptr},
      {"call", of_kind("call_log"), {{"kindLabel", "Звонок"}}, nullptr, nullptr},
      {"forward",
       with_text("Пересланное сообщение"),
       {{"BubbleForwardedHeader", "Переслано от Борис Пастернак"}},
       nullptr,
       nullptr},
      {"reply",
       with_text("Ответ на первое"),
       {{"replyAuthor", "Анна Смирнова"}, {"replyText", "Привет! Это обычное сообщение."}},
       "BubbleReplyQuote",
       "Перейти к сообщению: Анна Смирнова"},
      {"reactions",
       with_text("С реакциями"),
       {{"chipEmoji", "👍"}, {"chipCount", "3"}},
       "BubbleReactionChip",
       "Реакция 👍, 3"},
      {"service line", of_kind("system"), {{"systemText", "Новый участник: Анна Смирнова (по ID)"}}, nullptr, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Uses show for each message and not set_row, so that the item is made from this very row. A
    // field missing from the producer's row then fails in the case that needs it.
    show(produced_row(c.message, context), 700);
    for (const auto& [name, text] : c.texts) EXPECT_EQ(text_of(shown(name)).toStdString(), text);
    if (c.label_block) {
      EXPECT_EQ(label_of(shown(c.label_block)).toStdString(), c.label);
    }
    // No text shown empty: every field the blocks show was filled.
    for (const ItemInfo& i : ui().walk())
      if (i.visible && i.item->inherits("QQuickText")) {
        // Applies to each visible text item, also those the case does not name, and prints the
        // object name to tell which one was empty.
        EXPECT_FALSE(i.item->property("text").toString().isEmpty()) << i.object_name.toStdString();
      }
    // The avatar of another user's group message carries the sender's letter.
    if (c.message.kind != "system") {
      QQuickItem* avatar = shown("bubbleAvatar");
      // A missing avatar compares as an empty string and fails without a null access. The expected
      // initial is the same for all these cases, so each chosen message must come from a sender
      // whose name begins with that letter.
      EXPECT_EQ(avatar ? avatar->property("initials").toString().toStdString() : "", "А");
    }
  }
}

// Texts arrive decoded once; markup and entities show as typed, and nothing is fetched.
TEST_F(BubbleBlocks, MarkupAndEntitiesShowLiterally) {
  // Holds a tag, an entity, an image reference and a bare ampersand, so both decoding a second
  // time and escaping would change the string. The word Tom near the end is what the walk uses to
  // recognise the texts under test.
  const QString markup = QStringLiteral("<b>x</b> &amp; <img src=\"http://127.0.0.1:9/p.png\"> Tom & Jerry");
  show(message_row({{"kind", "file"},
                    {"text", markup},
                    {"sender_name", markup},
                    {"forwarded_from", markup},
                    {"reply_author", markup},
                    {"reply_text", markup},
                    {"file_name", markup},
                    {"reactions", QVariantList{reaction(markup, 1, false)}}}),
       900);  // a list wide enough for the long chip to fit its row and show
  // Counts the texts examined, because the loop alone would also pass if it found none of them.
  int checked = 0;
  for (const ItemInfo& i : ui().walk()) {
    // The chip's emoji is drawn as plain text from a picture (EmojiLabel): no format to set.
    const bool picture = i.item->inherits("zz::ui::EmojiLabel");
    if (!i.visible || !(i.item->inherits("QQuickText") || picture)) continue;
    const QString text = i.item->property("text").toString();
    // Skips texts that do not come from the markup, such as the time or the reaction count.
    if (!text.contains(QLatin1String("Tom"))) continue;
    ++checked;
    SCOPED_TRACE(i.object_name.toStdString());
    if (!picture) {
      // The text property returns the source string whatever the format, so comparing strings
      // cannot show whether the markup would be rendered. The format has to be checked separately.
      EXPECT_EQ(i.item->property("textFormat").toInt(), int(Qt::PlainText));
    }
    // Compares the end and not the whole, because a block may put its own words in front: the
    // forward header shows "Переслано от " followed by the markup.
    EXPECT_TRUE(text.endsWith(markup)) << text.toStdString();
  }
  // Message text, sender, forward header, quote author and text, file name, chip emoji.
  EXPECT_EQ(checked, 7);
  // The service line needs a row of its own, since a row of kind "system" shows that line in place
  // of the bubble and its blocks.
  put_row(message_row({{"kind", "system"}, {"text", markup}}));
  settle();
  EXPECT_EQ(shown("systemText")->property("textFormat").toInt(), int(Qt::PlainText));
  // The service line adds no words of its own, so here the whole text must equal the markup.
  EXPECT_EQ(text_of(shown("systemText")), markup);
}

}  // namespace
}  // namespace zz::test
