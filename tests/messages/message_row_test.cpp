// The message row: box sizes, vote words and shares, body text, voice label, avatars and the
// flags that depend on who sent the message and whether it is still being sent.

#include <gtest/gtest.h>

#include <string>

#include "messages/message_row.h"
#include "model/json_access.h"

namespace zz::messages {
namespace {

model::MessageEntry entry(std::string kind, int w = 0, int h = 0) {
  model::MessageEntry e;
  e.id = "m1";
  e.chat_id = "c1";
  e.sender_id = "anna";
  e.sender_name = "анна";
  e.kind = std::move(kind);
  e.media_width = w;
  e.media_height = h;
  return e;
}

RowContext context() {
  RowContext c;
  c.own_user_id = "me";
  return c;
}

// A forward whose text the service keeps only in "forwardedContent" shows that text in its
// bubble and its preview; its own text wins when it has one.
TEST(MessageRow, ForwardWithTextOnlyInForwardedContent) {
  struct Case {
    const char* name;
    model::Json message;
    std::string text;
    std::string preview;
  } cases[] = {
      {"text only forwarded",
       {{"_id", "f1"}, {"content", ""}, {"forwardedContent", "пересланный &lt;текст&gt;"}, {"forwardedFromName", "Анна"}},
       "пересланный <текст>", "пересланный <текст>"},
      {"no content member",
       {{"_id", "f2"}, {"forwardedContent", "только здесь"}, {"forwardedFromName", "Анна"}},
       "только здесь", "только здесь"},
      {"own text wins",
       {{"_id", "f3"}, {"content", "своё"}, {"forwardedContent", "чужое"}, {"forwardedFromName", "Анна"}},
       "своё", "своё"},
  };
  for (const Case& c : cases) {
    const std::optional<model::MessageEntry> e = model::read_message_entry(c.message);
    ASSERT_TRUE(e) << c.name;
    EXPECT_EQ(e->preview, c.preview) << c.name;
    const window::MessageRow row = format_message_row(context(), *e, false);
    EXPECT_EQ(row.text, c.text) << c.name;
    EXPECT_TRUE(row.has_text) << c.name;
    EXPECT_EQ(row.forwarded_from, "Анна") << c.name;
  }
}

TEST(MessageRow, MediaBoxes) {
  struct Case {
    const char* kind;
    int w, h;
    int box_w, box_h;
  } cases[] = {
      {"image", 4000, 3000, 320, 240},  // scaled down by the width
      {"image", 100, 50, 100, 60},      // never enlarged, height at least 60
      {"image", 20, 10, 80, 60},        // both minimums
      {"image", 0, 0, 260, 190},        // no size: the default box
      {"image", 500, 0, 260, 190},      // one side missing counts as no size
      {"image", 300, 2000, 80, 320},    // tall: the height limit of 320
      {"video", 1920, 1080, 320, 180},
      {"video", 1080, 1920, 135, 240},  // the video's height limit of 240
      {"video", 0, 0, 300, 170},
      {"sticker", 4000, 3000, 160, 160},
      {"video_note", 10, 10, 200, 200},
  };
  for (const Case& c : cases) {
    const window::MessageRow row = format_message_row(context(), entry(c.kind, c.w, c.h), false);
    EXPECT_EQ(row.media_width, c.box_w) << c.kind << " " << c.w << "x" << c.h;
    EXPECT_EQ(row.media_height, c.box_h) << c.kind << " " << c.w << "x" << c.h;
  }
}

TEST(MessageRow, VoteCountWords) {
  struct Case {
    std::size_t n;
    const char* text;
  } cases[] = {{0, "Пока никто не голосовал"}, {1, "1 голос"},    {2, "2 голоса"},   {5, "5 голосов"},
               {11, "11 голосов"},            {12, "12 голосов"}, {14, "14 голосов"}, {21, "21 голос"},
               {22, "22 голоса"},             {111, "111 голосов"}, {112, "112 голосов"}, {122, "122 голоса"}};
  for (const Case& c : cases) EXPECT_EQ(vote_count_text(c.n), c.text) << c.n;
}

TEST(MessageRow, PollSharesCountDistinctVoters) {
  model::MessageEntry e = entry("poll");
  model::Poll poll;
  poll.question = "";
  poll.multiple_choice = true;
  poll.anonymous = true;
  poll.closed = true;
  poll.options = {{"да", {"me", "anna"}}, {"нет", {"me"}}, {"может", {}}};
  e.poll = poll;
  const window::MessageRow row = format_message_row(context(), e, false);
  ASSERT_TRUE(row.has_poll);
  EXPECT_EQ(row.poll_question, "Опрос");
  EXPECT_EQ(row.poll_summary, "2 голоса · анонимный · можно несколько · опрос завершён");
  EXPECT_TRUE(row.poll_closed);
  ASSERT_EQ(row.poll_options.size(), 3u);
  EXPECT_EQ(row.poll_options[0], (window::PollOptionRow{"да", 2, 1.0f, true}));
  EXPECT_EQ(row.poll_options[1], (window::PollOptionRow{"нет", 1, 0.5f, true}));
  EXPECT_EQ(row.poll_options[2], (window::PollOptionRow{"может", 0, 0.0f, false}));

  // One user choosing two answers counts once: each share is 1.
  e.poll->options = {{"a", {"anna"}}, {"b", {"anna"}}};
  const window::MessageRow twice = format_message_row(context(), e, false);
  EXPECT_EQ(twice.poll_summary, "1 голос · анонимный · можно несколько · опрос завершён");
  EXPECT_FLOAT_EQ(twice.poll_options[0].share, 1.0f);
  EXPECT_FLOAT_EQ(twice.poll_options[1].share, 1.0f);

  const window::MessageRow none = format_message_row(context(), entry("text"), false);
  EXPECT_FALSE(none.has_poll);
  EXPECT_TRUE(none.poll_options.empty());
}

TEST(MessageRow, BodyTextAndFlags) {
  model::MessageEntry file = entry("file");
  file.file_name = " отчёт.pdf ";
  file.text = "отчёт.pdf";
  file.size = 2048;
  window::MessageRow row = format_message_row(context(), file, false);
  EXPECT_EQ(row.text, "");  // the caption only repeats the file name
  EXPECT_TRUE(row.has_text);
  // The label reads the name as given, as the download does: "pdf " is no extension.
  EXPECT_EQ(row.file_ext, "FILE");
  file.file_url = "/uploads/r.pdf";
  EXPECT_EQ(format_message_row(context(), file, false).file_ext, "PDF");
  EXPECT_EQ(row.file_size, "2.0 КБ");
  EXPECT_EQ(row.kind_word, "Файл");

  file.text = "смотри отчёт";
  EXPECT_EQ(format_message_row(context(), file, false).text, "смотри отчёт");

  model::MessageEntry system = entry("system");
  system.preview = "Анна создала группу";
  row = format_message_row(context(), system, false);
  EXPECT_EQ(row.text, "Анна создала группу");
  EXPECT_TRUE(row.has_text);
  EXPECT_FALSE(row.can_delete);

  model::MessageEntry blank = entry("image");
  blank.text = "  \n";
  blank.preview = "[Фото] https://example.org/a.";
  row = format_message_row(context(), blank, false);
  EXPECT_FALSE(row.has_text);
  EXPECT_EQ(row.file_name, "Файл");
  EXPECT_EQ(row.file_ext, "FILE");

  model::MessageEntry link = entry("text");
  link.text = "";
  link.preview = "см. https://example.org/x";
  EXPECT_EQ(format_message_row(context(), link, false).link, "https://example.org/x");
}

TEST(MessageRow, OwnershipAndSending) {
  struct Case {
    const char* sender;
    const char* own;
    const char* kind;
    const char* text;
    bool sending;
    bool outgoing, can_edit, can_delete;
  } cases[] = {
      {"me", "me", "text", "привет", false, true, true, true},
      {"me", "me", "text", "привет", true, true, false, false},  // an echo cannot be changed
      {"me", "me", "sticker", "", false, true, false, true},
      {"me", "me", "image", "подпись", false, true, true, true},
      {"anna", "me", "text", "привет", false, false, false, false},
      {"", "", "text", "привет", false, false, false, false},  // signed out: nobody's own
  };
  for (const Case& c : cases) {
    RowContext ctx;
    ctx.own_user_id = c.own;
    model::MessageEntry e = entry(c.kind);
    e.sender_id = c.sender;
    e.text = c.text;
    const window::MessageRow row = format_message_row(ctx, e, c.sending);
    EXPECT_EQ(row.outgoing, c.outgoing) << c.sender << c.kind << c.sending;
    EXPECT_EQ(row.can_edit, c.can_edit) << c.sender << c.kind << c.sending;
    EXPECT_EQ(row.can_delete, c.can_delete) << c.sender << c.kind << c.sending;
    EXPECT_EQ(row.sending, c.sending);
  }
}

TEST(MessageRow, AvatarsOnlyForOthersInGroups) {
  int asked = 0;
  RowContext ctx = context();
  ctx.picture = [&](const std::string& url, PictureUse use) -> std::string {
    ++asked;
    return use == PictureUse::Avatar && !url.empty() ? "img/" + url : "";
  };
  model::MessageEntry other = entry("text");
  other.sender_avatar = "a.png";
  model::MessageEntry own = other;
  own.sender_id = "me";
  model::MessageEntry system = other;
  system.kind = "system";

  ctx.open_chat_is_group = true;
  window::MessageRow row = format_message_row(ctx, other, false);
  EXPECT_TRUE(row.show_sender_avatar);
  EXPECT_TRUE(row.has_sender_avatar);
  EXPECT_EQ(row.sender_avatar, "img/a.png");
  EXPECT_FALSE(format_message_row(ctx, own, false).show_sender_avatar);
  EXPECT_FALSE(format_message_row(ctx, system, false).show_sender_avatar);

  other.sender_avatar.clear();  // a member without picture: the letter stays
  row = format_message_row(ctx, other, false);
  EXPECT_TRUE(row.show_sender_avatar);
  EXPECT_FALSE(row.has_sender_avatar);
  EXPECT_EQ(row.sender_letter, "А");

  ctx.open_chat_is_group = false;
  asked = 0;
  EXPECT_FALSE(format_message_row(ctx, other, false).show_sender_avatar);
  EXPECT_EQ(asked, 0);
}

TEST(MessageRow, PicturesByKind) {
  std::vector<std::pair<std::string, PictureUse>> asked;
  RowContext ctx = context();
  ctx.picture = [&](const std::string& url, PictureUse use) {
    asked.emplace_back(url, use);
    return std::string("key");
  };
  for (const char* kind : {"image", "gif", "sticker", "video", "file", "voice"}) {
    model::MessageEntry e = entry(kind);
    e.file_url = "/f";
    const window::MessageRow row = format_message_row(ctx, e, false);
    const bool pictured = std::string(kind) == "image" || std::string(kind) == "gif" || std::string(kind) == "sticker";
    EXPECT_EQ(row.has_media, pictured) << kind;
  }
  ASSERT_EQ(asked.size(), 3u);
  EXPECT_EQ(asked[0].second, PictureUse::Photo);
  EXPECT_EQ(asked[1].second, PictureUse::Photo);
  EXPECT_EQ(asked[2].second, PictureUse::Sticker);
}

TEST(MessageRow, VoiceLabelAndProgress) {
  model::MessageEntry voice = entry("voice");
  voice.duration = "12";
  RowContext ctx = context();
  ctx.voice_positions["m1"] = VoicePosition{3.4, 12};

  ctx.playing_voice_id = "m1";
  window::MessageRow row = format_message_row(ctx, voice, false);
  EXPECT_EQ(row.voice_label, "0:03 / 0:12");
  EXPECT_NEAR(row.voice_progress, 0.2833, 0.0001);
  EXPECT_TRUE(row.voice_playing);

  ctx.playing_voice_id.clear();  // stopped: the length again, the position stays drawn
  row = format_message_row(ctx, voice, false);
  EXPECT_EQ(row.voice_label, "0:12");
  EXPECT_NEAR(row.voice_progress, 0.2833, 0.0001);
  EXPECT_FALSE(row.voice_playing);

  voice.duration.clear();  // no length in the message: the played length
  EXPECT_EQ(format_message_row(ctx, voice, false).voice_label, "0:12");

  ctx.voice_positions["m1"] = VoicePosition{0.2, 65};
  ctx.playing_voice_id = "m1";
  EXPECT_EQ(format_message_row(ctx, voice, false).voice_label, "0:00 / 1:05");

  ctx.voice_loading.insert("m1");
  EXPECT_TRUE(format_message_row(ctx, voice, false).voice_loading);
}

// Every media kind (the video blocks read the same label as the voice block) shows its length
// from the message's duration, as the service sent it.
TEST(MessageRow, DurationTextOfMediaKinds) {
  const struct Case {
    const char* kind;
    const char* duration;
    const char* text;
  } cases[] = {{"video", "65", "1:05"},  {"video_note", "15", "0:15"}, {"voice", "7", "0:07"},
               {"video", "1:02:03", "1:02:03"}, {"video", "", ""},     {"video_note", "", ""}};
  for (const Case& c : cases) {
    model::MessageEntry e = entry(c.kind);
    e.duration = c.duration;
    EXPECT_EQ(format_message_row(context(), e, false).voice_label, c.text) << c.kind << " " << c.duration;
  }
}

// A bubble lays out a bounded text: at most 4000 characters, a run without white space
// broken by an invisible break every 40 characters, "…" after a cut. Cuts and breaks fall
// between characters as the reader sees them (grapheme clusters), never inside one.
TEST(MessageRow, ShownTextIsBounded) {
  const std::string zwsp = "\u200B";
  const auto repeat = [](const std::string& s, std::size_t n) {
    std::string out;
    for (std::size_t i = 0; i < n; ++i) out += s;
    return out;
  };
  const std::string forty = repeat("Я", 40);
  const std::string family = "\U0001F468\u200D\U0001F469\u200D\U0001F467\u200D\U0001F466";  // seven code points
  const std::string thumb_tone = "\U0001F44D\U0001F3FD";
  const std::string flag = "\U0001F1F7\U0001F1FA";  // two regional indicators
  const std::string accented = "e\u0301";
  const std::string keycap = "1\uFE0F\u20E3";
  const struct Case {
    const char* name;
    std::string text;
    std::string shown;
  } cases[] = {
      {"short", "привет, мир", "привет, мир"},
      {"forty letters stay whole", forty, forty},
      {"one letter more gets a break", forty + "Я", forty + zwsp + "Я"},
      {"a break every forty", repeat(forty, 3), forty + zwsp + forty + zwsp + forty},
      {"white space starts a new run", repeat("Я", 30) + " " + repeat("Я", 30),
       repeat("Я", 30) + " " + repeat("Я", 30)},
      {"a break the text has counts", repeat("Я", 30) + zwsp + repeat("Я", 30),
       repeat("Я", 30) + zwsp + repeat("Я", 30)},
      {"4000 characters are all shown", repeat("слово ", 666) + "abcd", repeat("слово ", 666) + "abcd"},
      {"4001 are cut", repeat("слово ", 666) + "abcde", repeat("слово ", 666) + "abcd…"},
      {"half a million letters", repeat("Я", 524288), repeat(forty + zwsp, 99) + forty + "…"},
      // What a reader sees as one character stays whole: the break waits for its end.
      {"a ZWJ family across the fortieth", repeat("Я", 38) + family + "Я", repeat("Я", 38) + family + zwsp + "Я"},
      {"a skin tone across the fortieth", repeat("Я", 39) + thumb_tone + "Я",
       repeat("Я", 39) + thumb_tone + zwsp + "Я"},
      {"a run of flags", "Я" + repeat(flag, 30), "Я" + repeat(flag, 20) + zwsp + repeat(flag, 10)},
      {"letters with combining accents", "Я" + repeat(accented, 30),
       "Я" + repeat(accented, 20) + zwsp + repeat(accented, 10)},
      {"a keycap across the fortieth", repeat("Я", 39) + keycap + "Я", repeat("Я", 39) + keycap + zwsp + "Я"},
      {"the cut keeps a skin tone", repeat("слово ", 666) + "abc" + thumb_tone, repeat("слово ", 666) + "abc…"},
  };
  for (const Case& c : cases) {
    model::MessageEntry e = entry("text");
    e.text = c.text;
    const window::MessageRow row = format_message_row(context(), e, false);
    EXPECT_EQ(row.text, c.shown) << c.name;
    EXPECT_TRUE(row.has_text) << c.name;
  }
  model::MessageEntry system = entry("system");
  system.preview = repeat("Я", 5000);
  EXPECT_EQ(format_message_row(context(), system, false).text, repeat(forty + zwsp, 99) + forty + "…");
}

TEST(MessageRow, ReactionsAndHighlight) {
  model::MessageEntry e = entry("text");
  e.reactions = {{"👍", {"anna", "me"}}, {"🔥", {"anna"}}};
  RowContext ctx = context();
  ctx.highlighted_message_id = "m1";
  const window::MessageRow row = format_message_row(ctx, e, false);
  ASSERT_EQ(row.reactions.size(), 2u);
  EXPECT_EQ(row.reactions[0], (window::ReactionRow{"👍", 2, true}));
  EXPECT_EQ(row.reactions[1], (window::ReactionRow{"🔥", 1, false}));
  EXPECT_TRUE(row.highlighted);
  ctx.highlighted_message_id = "m2";
  EXPECT_FALSE(format_message_row(ctx, e, false).highlighted);
}

// Ten thousand reactions on one message make the first chips in the service's order, no more.
TEST(MessageRow, ReactionChipsAreBounded) {
  struct Case {
    std::size_t reactions;
    std::size_t chips;
  };
  for (const Case c : {Case{0, 0}, Case{1, 1}, Case{kMaxReactionChips, kMaxReactionChips},
                       Case{kMaxReactionChips + 1, kMaxReactionChips}, Case{10000, kMaxReactionChips}}) {
    SCOPED_TRACE(c.reactions);
    model::MessageEntry e = entry("text");
    for (std::size_t i = 0; i < c.reactions; ++i) e.reactions.push_back({"r" + std::to_string(i), {"anna"}});
    const window::MessageRow row = format_message_row(context(), e, false);
    ASSERT_EQ(row.reactions.size(), c.chips);
    for (std::size_t i = 0; i < c.chips; ++i) EXPECT_EQ(row.reactions[i].emoji, "r" + std::to_string(i));
  }
  EXPECT_LE(kMaxReactionChips, 32u);
}

// Reactions of one emoji by many users are one chip with their count, however the service
// lists them: one entry per user, or one entry of many users; a user listed twice counts once.
TEST(MessageRow, OneChipPerEmojiWithItsCount) {
  auto one_entry_per_user = [](const std::vector<std::string>& emoji, std::size_t users, const std::string& own_at) {
    std::vector<model::Reaction> out;
    for (std::size_t i = 0; i < users; ++i) {
      const std::string user = std::to_string(i) == own_at ? "me" : "u" + std::to_string(i);
      out.push_back({emoji[i % emoji.size()], {user}});
    }
    return out;
  };
  struct Case {
    const char* name;
    std::vector<model::Reaction> reactions;
    std::vector<window::ReactionRow> chips;
  };
  const Case cases[] = {
      {"10 000 users of one emoji", one_entry_per_user({"👍"}, 10000, ""), {{"👍", 10000, false}}},
      {"10 000 users of one emoji, the own among them", one_entry_per_user({"👍"}, 10000, "4321"), {{"👍", 10000, true}}},
      {"10 000 users of three emoji, in their first order",
       one_entry_per_user({"🔥", "👍", "❤️"}, 10000, "5"),
       {{"🔥", 3334, false}, {"👍", 3333, false}, {"❤️", 3333, true}}},
      {"mixed entries of one and of many users",
       {{"👍", {"anna"}}, {"🔥", {"anna", "boris"}}, {"👍", {"boris", "me"}}, {"😂", {"vera"}}, {"🔥", {"vera"}}},
       {{"👍", 3, true}, {"🔥", 3, false}, {"😂", 1, false}}},
      {"one user listed twice counts once", {{"👍", {"anna"}}, {"👍", {"anna", "me"}}, {"👍", {"me"}}}, {{"👍", 2, true}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    model::MessageEntry e = entry("text");
    e.reactions = c.reactions;
    EXPECT_EQ(format_message_row(context(), e, false).reactions, c.chips);
  }
}

// Names in a row (sender, its letter, the forward's source, the quoted author) are shown
// bounded, without controls, and isolated when they could turn the text around them.
TEST(MessageRow, NamesAreShownBoundedAndIsolated) {
  model::MessageEntry e = entry("text");
  e.sender_name = std::string(1 << 20, 'x');
  e.forwarded_from_name = "\u202Eанна\x07";
  e.reply_author = "שרה\n";
  const window::MessageRow row = format_message_row(context(), e, false);
  EXPECT_EQ(row.sender_name, std::string(model::kShownNameMax - 1, 'x') + "\u2026");
  EXPECT_EQ(row.sender_letter, "X");
  EXPECT_EQ(row.forwarded_from, "анна");
  EXPECT_EQ(row.reply_author, "\u2068שרה \u2069");
}

TEST(MessageRow, FileExtensionLabel) {
  // The label is the file's extension (1 to 5 ASCII letters or digits after the last dot of
  // the name, else of the address's last segment), upper-cased, its first 4 characters;
  // "FILE" when neither has one.
  struct Case {
    const char* name;
    const char* url;
    const char* label;
  } cases[] = {{"photo.PNG", "", "PNG"},
               {"", "/uploads/x/clip.webm?sig=1", "WEBM"},
               {"archive.tar.gz", "/f.zip", "GZ"},
               {"notes", "/f", "FILE"},
               {"Отчёт v1.2 final", "/uploads/abc.pdf", "PDF"},
               {"книга.epub3x", "", "FILE"},
               {"notes.markdown", "/uploads/n.md", "MD"},
               {"a.b-c", "/uploads/a.txt", "TXT"},
               {"имя.жж", "", "FILE"},
               {"film.mpeg4", "", "MPEG"},
               {"", "/uploads/abc?x=1.png", "FILE"},
               {"", "https://h.example/uploads/file", "FILE"},
               {"run.sh ", "/uploads/r.txt", "TXT"},
               {"dot.", "", "FILE"}};
  for (const Case& c : cases) EXPECT_EQ(file_extension_label(c.name, c.url), c.label) << c.name << c.url;
}

TEST(MessageRow, LocalIds) {
  EXPECT_TRUE(is_local_id("local:abc"));
  EXPECT_TRUE(is_local_id("local:"));
  EXPECT_FALSE(is_local_id("local"));
  EXPECT_FALSE(is_local_id("xlocal:abc"));
  EXPECT_FALSE(is_local_id(""));
}

}  // namespace
}  // namespace zz::messages
