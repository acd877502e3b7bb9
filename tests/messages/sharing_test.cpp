// Stickers, forwarding, the in-chat search and scheduled-message pickers, files and voice
// notes, "link" and "save", against the scripted service on the hand-driven loop.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include <sys/stat.h>

#include "messages/message_attachments.h"
#include "messages_harness.h"

namespace zz::messages::test {
namespace {

using namespace std::chrono_literals;
using zz::model::PickerMode;
namespace fs = std::filesystem;

// Builds one pack record in the shape the scripted service lists it. The displayName key is
// written only when a name is passed, so leaving it out is what tests the fallback to the prefix.
Json pack(const std::string& prefix, int count, const char* name = nullptr, const char* ext = "webp") {
  Json p{{"filePrefix", prefix}, {"count", count}, {"ext", ext}};
  if (name) p["displayName"] = name;
  return p;
}

// Keeps the order of the grid, so comparing the result with a list checks the numbering and order
// of the stickers as well as which ones are there.
std::vector<std::string> sticker_paths_shown(const window::RecordingMessagesView& view) {
  std::vector<std::string> out;
  for (const window::StickerRow& r : view.sticker_model()) out.push_back(r.path);
  return out;
}

// --- Stickers --------------------------------------------------------------------------------

TEST(Stickers, PacksLoadOnceIntoTabsAndTheSelectedGrid) {
  MessagesFixture f;
  // Holding the workers leaves the request unanswered after the click. That is the only way to see
  // the loading flag set and the grid still empty before the answer comes.
  f.loop.hold_workers = true;
  f.api->reply("GET /stickers", Json{{"packs", Json::array({pack("Cats", 3, "Кошки"), pack("cats", 5), pack("sleepy", 4),
                                                            pack("dogs", 2, nullptr, "MP4"), pack("empty", 0),
                                                            pack("owls", 100)})}});
  f.feature->on_open_sticker_panel(1);
  f.feature->on_open_sticker_panel(1);  // a second click while loading asks nothing more
  EXPECT_TRUE(f.view.stickers_loading());
  EXPECT_TRUE(f.view.sticker_model().empty());
  // The request itself runs in a worker and its outcome is applied by a posted callback, so the
  // two queues have to be run in this order.
  f.loop.run_workers();
  f.loop.run_posted();
  EXPECT_FALSE(f.view.stickers_loading());
  EXPECT_EQ(f.api->paths(), (std::vector<std::string>{"GET /stickers"}));
  // "cats" repeats "Cats" without regard to case; "sleepy", MP4 packs and empty ones are left out;
  // 100 stickers are cut to 60; a pack without a display name is labelled by its prefix.
  ASSERT_EQ(f.view.sticker_pack_model().size(), 2u);
  // Of two packs whose prefixes differ only in case the first one wins, with its own name and
  // count: three stickers from "Cats", not five from "cats".
  EXPECT_EQ(f.view.sticker_pack_model()[0].pack_name, "Кошки");
  EXPECT_EQ(f.view.sticker_pack_model()[0].file_prefix, "Cats");
  EXPECT_EQ(f.view.sticker_pack_model()[1].pack_name, "owls");
  EXPECT_EQ(sticker_paths_shown(f.view), (std::vector<std::string>{"/public/stickers/Cats1.webp",
                                                                    "/public/stickers/Cats2.webp",
                                                                    "/public/stickers/Cats3.webp"}));
  // Tab 0 is the emoji tab and packs count from 1, so tab 2 is the second pack kept, "owls", not
  // the second one in the answer.
  f.feature->on_open_sticker_panel(2);
  EXPECT_EQ(f.view.sticker_model().size(), 60u);
  f.feature->on_open_sticker_panel(0);  // the emoji tab empties the grid
  EXPECT_TRUE(f.view.sticker_model().empty());
  f.feature->on_open_sticker_panel(3);  // no such pack
  EXPECT_TRUE(f.view.sticker_model().empty());
  // Tab 2, the emoji tab and the tab without a pack were all served from the first answer.
  // Switching tabs must not ask the service again.
  EXPECT_EQ(f.api->sent().size(), 1u);
}

TEST(Stickers, TheGridFollowsTheTabSelectedWhenPacksArrive) {
  MessagesFixture f;
  f.loop.hold_workers = true;
  f.api->reply("GET /stickers", Json{{"packs", Json::array({pack("a", 1), pack("b", 2)})}});
  f.feature->on_open_sticker_panel(1);
  // This click comes while the first request is still held. It changes the selected tab, and the
  // grid has to be built from the selection at the time of the answer, not the one that started
  // the request.
  f.feature->on_open_sticker_panel(2);
  f.loop.run_workers();
  f.loop.run_posted();
  // Pack "b" has two stickers and "a" only one, so a grid filled for the wrong tab would differ in
  // length as well as in paths.
  EXPECT_EQ(sticker_paths_shown(f.view),
            (std::vector<std::string>{"/public/stickers/b1.webp", "/public/stickers/b2.webp"}));
}

TEST(Stickers, FailureAndEmptyAnswerAskAgainOnTheNextClick) {
  // An empty list is a good answer without packs, so it raises no toast, yet it must not count as
  // loaded any more than a failure does.
  for (const bool fail : {true, false}) {
    MessagesFixture f;
    if (fail) {
      f.api->fail("GET /stickers", api::ApiError::http(500, Json{{"error", "boom"}}));
    } else {
      f.api->reply("GET /stickers", Json{{"packs", Json::array()}});
    }
    f.feature->on_open_sticker_panel(1);
    f.loop.run_posted();
    EXPECT_EQ(f.host.toasts, fail ? std::vector<std::string>{"Не удалось загрузить стикеры"} : std::vector<std::string>{});
    // The flag has to be cleared on both roads. Were it left set, the next click would be taken
    // for one made during loading and would ask nothing.
    EXPECT_FALSE(f.view.stickers_loading());
    f.feature->on_open_sticker_panel(1);
    f.loop.run_posted();
    // Two equal requests show that the second click asked again.
    EXPECT_EQ(f.api->paths(), (std::vector<std::string>{"GET /stickers", "GET /stickers"})) << fail;
  }
}

// A list of packs that holds nothing but junk (no prefix, no count) is told as an unreadable
// answer and asked for again on the next click; packs left out on purpose (videos) are no junk.
TEST(Stickers, AListOfNothingButJunkIsTold) {
  struct Case {
    const char* what;
    Json answer;
    // The toasts expected after the first click; an empty list means the answer is accepted in
    // silence.
    std::vector<std::string> toasts;
  };
  const Case cases[] = {
      {"junk",
       Json::parse(R"({"packs":[1,"x",null,{"ext":"png","count":3},{"filePrefix":"a","count":"3"}]})"),
       {"Не удалось загрузить стикеры: Неверный ответ сервера"}},
      {"packs that are no list", Json{{"packs", "a"}}, {"Не удалось загрузить стикеры: Неверный ответ сервера"}},
      {"only a video pack", Json::parse(R"({"packs":[{"filePrefix":"v","ext":"MP4","count":3}]})"), {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MessagesFixture f;
    f.api->reply("GET /stickers", c.answer);
    f.feature->on_open_sticker_panel(1);
    f.loop.run_posted();
    // Compared before the second click, because that click repeats the request and an unreadable
    // answer would then be reported a second time.
    EXPECT_EQ(f.host.toasts, c.toasts);
    EXPECT_TRUE(f.view.sticker_pack_model().empty());
    EXPECT_TRUE(f.view.sticker_model().empty());
    EXPECT_FALSE(f.view.stickers_loading());
    f.feature->on_open_sticker_panel(1);
    f.loop.run_posted();
    // The list with only a video pack is asked for again as well: what counts is that no usable
    // pack was left, not whether the user was told of an error.
    EXPECT_EQ(f.api->paths(), (std::vector<std::string>{"GET /stickers", "GET /stickers"}));
  }
}

TEST(Stickers, DecodedPicturesFillTheirRows) {
  MessagesFixture f;
  // Stands in for the cache of decoded pictures. Only the second sticker is there at first, so one
  // grid holds a row with a picture and a row without.
  std::map<std::string, std::string> decoded{{"/public/stickers/a2.png", "img:7"}};
  MessagesMedia media;
  // An empty string means that the picture is not decoded yet. The hook captures the map by
  // reference, so entries added later are seen the next time it is asked.
  media.sticker_image = [&](const std::string& path) {
    auto it = decoded.find(path);
    return it == decoded.end() ? std::string() : it->second;
  };
  f.feature->set_media(media);
  f.api->reply("GET /stickers", Json{{"packs", Json::array({pack("a", 2, "A", "png")})}});
  f.feature->on_open_sticker_panel(1);
  f.loop.run_posted();
  ASSERT_EQ(f.view.sticker_model().size(), 2u);
  EXPECT_FALSE(f.view.sticker_model()[0].has_image);
  EXPECT_TRUE(f.view.sticker_model()[1].has_image);
  EXPECT_EQ(f.view.sticker_model()[1].image, "img:7");
  decoded["/public/stickers/a1.png"] = "img:8";
  // Adding the picture to the map changes nothing on screen by itself. The refresh asks the hook
  // again for the stickers of the grid, and the first row then finds its picture.
  f.feature->refresh_sticker_grid();
  EXPECT_TRUE(f.view.sticker_model()[0].has_image);
}

// A decoded picture replaces only the rows showing it, each in place; the rest of the list,
// and the list itself, stay.
TEST(MessagePictures, ADecodedPictureReplacesTheRowsShowingIt) {
  MessagesFixture f;
  // Keyed by address and use together, because the same file can be wanted in several sizes and a
  // picture decoded for one use must not be shown for another.
  std::map<std::pair<std::string, PictureUse>, std::string> decoded;
  MessagesMedia media;
  media.picture = [&](const std::string& url, PictureUse use) {
    auto it = decoded.find({url, use});
    return it == decoded.end() ? std::string() : it->second;
  };
  f.feature->set_media(media);
  // Takes the message by value and lays the extra keys over the copy, replacing those it already
  // has.
  auto with = [](Json m, Json extra) {
    m.update(extra);
    return m;
  };
  Json page = Json::array();
  page.push_back(with(message_json("photo", "c1", "anna", "", 1), Json{{"type", "image"}, {"fileUrl", "/uploads/p.jpg"}}));
  page.push_back(with(message_json("stick", "c1", "anna", "", 2), Json{{"type", "sticker"}, {"fileUrl", "/s/a.webp"}}));
  page.push_back(message_json("plain", "c1", "anna", "текст", 3));
  page.push_back(message_json("mine", "c1", "me", "моё", 4));
  // The user's own message gets the avatar too. The count of three replaced rows below therefore
  // shows that the own row is passed over by rule and not for lack of an address.
  for (Json& m : page) m["sender"]["avatar"] = "/uploads/anna.png";
  f.open_with("c1", page);
  ASSERT_EQ(f.row_ids(), (std::vector<std::string>{"photo", "stick", "plain", "mine"}));
  // Taken after the chat has opened, since filling the list sets the whole model. From here on the
  // count must not move.
  const std::size_t resets = f.view.times_set("set_message_model");

  struct Case {
    std::string url;
    PictureUse use;
    std::string key;
    // The sender's avatar stands on the photo, the sticker and the plain text, which makes 3 of
    // the 4 rows; the photo and the sticker each stand on one row.
    std::size_t replaced;  // rows replaced by this picture
  };
  const std::vector<Case> cases{
      {"/uploads/p.jpg", PictureUse::Sticker, "k:wrong-use", 0},  // same file, another size
      {"/uploads/p.jpg", PictureUse::Photo, "k:photo", 1},
      {"/s/a.webp", PictureUse::Sticker, "k:sticker", 1},
      {"/uploads/anna.png", PictureUse::Avatar, "k:anna", 3},  // not on the own message
  };
  for (const Case& c : cases) {
    // The picture has to be in the map before the refresh, because the refresh looks it up while
    // it rebuilds the rows.
    decoded[{c.url, c.use}] = c.key;
    // The cases share one view whose counter keeps growing, so each case compares the difference
    // and not the total.
    const std::size_t before = f.view.times_set("replace_message_model_row");
    // The predicate picks the rows by the addresses and uses they show. In the first case it asks
    // for the photo's address as a sticker, matches no row and so replaces none.
    f.feature->refresh_rows_showing(
        [&](const std::string& url, PictureUse use) { return url == c.url && use == c.use; });
    EXPECT_EQ(f.view.times_set("replace_message_model_row") - before, c.replaced) << c.key;
  }
  // An unchanged count proves that the pictures arrived row by row, without the list being set
  // anew.
  EXPECT_EQ(f.view.times_set("set_message_model"), resets);
  const auto& rows = f.view.message_model();
  EXPECT_EQ(rows[0].media, "k:photo");
  EXPECT_TRUE(rows[0].has_media);
  EXPECT_EQ(rows[1].media, "k:sticker");
  EXPECT_EQ(rows[2].sender_avatar, "k:anna");
  EXPECT_TRUE(rows[2].has_sender_avatar);
  // The own message carries an avatar address like the others, but its row does not show one.
  EXPECT_FALSE(rows[3].show_sender_avatar);
}

// --- Forwarding --------------------------------------------------------------------------------

model::MessageEntry source_message(const std::string& kind) {
  // Every case starts from this message by "anna" in "c1" and changes only the fields it is about.
  model::MessageEntry m;
  m.id = "src1";
  m.chat_id = "c1";
  m.sender_id = "anna";
  m.kind = kind;
  m.text = "исходный текст";
  return m;
}

TEST(Forwarding, BodyByKindAndFirstAuthor) {
  struct Case {
    const char* name;
    model::MessageEntry source;
    // Merged over the fixed keys below. For plain text it is empty, which also proves that no type
    // or file key is sent for text.
    Json expected_extra;  // keys beside the fixed ones
    std::string from;
    std::string content;
  };
  model::MessageEntry voice = source_message("voice");
  // A voice note has no text, so its forwarded content is expected as an empty string and not as a
  // missing key.
  voice.text.clear();
  voice.file_url = "/uploads/v/voice.wav";
  voice.file_name = "voice.wav";
  voice.duration = "01:05";
  // JSON has no number for NaN. It is expected as null in its place, so the waveform keeps its
  // length and the levels after it would not shift.
  voice.waveform = {0.25, std::numeric_limits<double>::quiet_NaN()};
  model::MessageEntry forward = source_message("text");
  // The source is itself a forward. The first author "boris" has to be named, not "anna", who only
  // passed the message on.
  forward.forwarded_from_id = "boris";
  // Only white space, which counts as no kept content: the body falls back to the text of the
  // source message.
  forward.forwarded_content = " \n ";
  model::MessageEntry forward_kept = forward;
  forward_kept.forwarded_content = "первый текст";
  model::MessageEntry photo = source_message("image");
  photo.file_url = "/uploads/p/a.jpg";
  const Case cases[] = {
      {"plain text", source_message("text"), Json::object(), "anna", "исходный текст"},
      {"voice", voice,
       Json{{"type", "voice"}, {"fileUrl", "/uploads/v/voice.wav"}, {"fileName", "voice.wav"}, {"duration", "01:05"},
            {"waveform", Json::array({0.25, nullptr})}},
       "anna", ""},
      {"forward of a forward, blank content", forward, Json::object(), "boris", "исходный текст"},
      {"forward of a forward", forward_kept, Json::object(), "boris", "первый текст"},
      {"photo without a name", photo, Json{{"type", "image"}, {"fileUrl", "/uploads/p/a.jpg"}}, "anna",
       "исходный текст"},
  };
  for (const Case& c : cases) {
    // The content key stays empty for every kind, and the forwarded text travels in
    // forwardedContent. The one id passed in fills both tempId and clientMessageId.
    Json expected{{"chatId", "c9"},           {"content", ""},        {"forwardedFrom", c.from},
                  {"forwardedContent", c.content}, {"forwardedSourceMessageId", "src1"}, {"tempId", "abc"},
                  {"clientMessageId", "abc"}};
    expected.update(c.expected_extra);
    // Compares the whole object, so a key too many fails the case just as a missing one does. That
    // is how the photo without a name shows that no empty fileName is sent.
    EXPECT_EQ(forward_body(c.source, "c9", "abc"), expected) << c.name;
  }
}

TEST(Forwarding, PickerOffersEveryChatAndSendsOnAClick) {
  MessagesFixture f;
  // The host already lists a group and a private chat. The channel and the bot complete the four
  // kinds, each of which has its own subtitle.
  f.host.append_chat(chat_entry("c3", "Новости", "channel"));
  f.host.append_chat(chat_entry("c4", "Помощник", "bot"));
  f.open_with("c1", Json::array({message_json("m1", "c1", "anna", "переслать меня")}));
  f.feature->on_message_menu_action("m1", "forward");
  ASSERT_EQ(f.host.picker_open_mode, PickerMode::forward);
  EXPECT_EQ(f.host.picker_title, "Переслать в чат");
  std::vector<std::string> subtitles;
  // Joining id and subtitle checks the order of the chats and the wording in one comparison. The
  // chat the message comes from, "c1", is offered as well.
  for (const chats::PickerItem& item : f.host.picker_items) subtitles.push_back(item.id + ": " + item.subtitle);
  EXPECT_EQ(subtitles, (std::vector<std::string>{"c1: группа · 5 участн.", "c2: личный чат", "c3: канал", "c4: бот"}));
  f.api->reply("POST /messages", Json{{"ok", true}});
  // The choice carries the id and title of the chat clicked. The id goes into the request and the
  // title into the toast.
  f.feature->picker_choice(PickerMode::forward, {"c2", "Анна", "", ""});
  EXPECT_FALSE(f.host.picker_open_mode);
  f.loop.run_posted();
  const SentRequest sent = f.api->sent().back();
  EXPECT_EQ(sent.path, "/messages");
  EXPECT_EQ(sent.body["chatId"], "c2");
  EXPECT_EQ(sent.body["forwardedSourceMessageId"], "m1");
  // Both ids have to be the same generated value of 24 characters.
  EXPECT_EQ(sent.body["tempId"], sent.body["clientMessageId"]);
  EXPECT_EQ(sent.body["tempId"].get<std::string>().size(), 24u);
  EXPECT_EQ(f.host.toasts.back(), "Переслано в «Анна»");
  EXPECT_EQ(f.feature->messages().size(), 1u);  // a forward adds no row here

  // A second click after the picker closed sends nothing; a failure is reported.
  f.api->clear();
  // The picker is no longer open, so the choice is ignored although it names the right mode and a
  // listed chat. This is what keeps a double click from forwarding twice.
  f.feature->picker_choice(PickerMode::forward, {"c2", "Анна", "", ""});
  EXPECT_TRUE(f.api->sent().empty());
  f.api->fail("POST /messages", api::ApiError::http(403, Json{{"error", "Запрещено"}}));
  // The picker has to be opened again first, or the choice below would be dropped like the one
  // above and the failure would never occur.
  f.feature->on_message_menu_action("m1", "forward");
  f.feature->picker_choice(PickerMode::forward, {"c9", "", "", ""});  // a chat that left the list: empty title
  f.loop.run_posted();
  EXPECT_EQ(f.api->sent().back().body["chatId"], "c9");
  // A search backwards from position 0 can match only at the start, so this tests the prefix and
  // leaves the rest of the error text open.
  EXPECT_EQ(f.host.toasts.back().rfind("Не удалось переслать: ", 0), 0u) << f.host.toasts.back();
}

TEST(Forwarding, SystemLinesAreRefused) {
  MessagesFixture f;
  // The text is empty, so the refusal has to come from the kind of the message and not from what
  // it says.
  Json call = message_json("m1", "c1", "anna", "");
  call["type"] = "call_log";
  Json system = message_json("m2", "c1", "anna", "Анна вошла");
  system["type"] = "system";
  f.open_with("c1", Json::array({call, system}));
  for (const std::string& id : f.listed_ids()) {
    // Cleared for each message because the toasts are compared as a whole list: exactly one
    // refusal per attempt.
    f.host.toasts.clear();
    f.feature->on_message_menu_action(id, "forward");
    EXPECT_FALSE(f.host.picker_open_mode) << id << " kind " << f.feature->messages()[0].kind;
    EXPECT_EQ(f.host.toasts, std::vector<std::string>{"Системные сообщения нельзя пересылать"}) << id;
  }
}

// --- In-chat search ----------------------------------------------------------------------------

TEST(ChatSearch, OpensForTheOpenChatAndAClickJumps) {
  MessagesFixture f;
  f.feature->on_open_chat_search();
  EXPECT_FALSE(f.host.picker_open_mode);  // no chat open
  f.open_with("c1", page_json("m", 1, 3));
  f.feature->on_open_chat_search();
  EXPECT_EQ(f.host.picker_open_mode, PickerMode::message_search);
  EXPECT_EQ(f.host.picker_title, "Поиск в чате");
  EXPECT_EQ(f.host.picker_hint_text, "Введите хотя бы 2 символа — найдём сообщения в этом чате.");
  // Forgets the requests made while opening the chat, so that what is recorded afterwards comes
  // from the choices alone.
  f.api->clear();
  f.feature->picker_choice(PickerMode::message_search, {"local:abc", "", "", ""});
  EXPECT_FALSE(f.host.picker_open_mode);
  // The choice before closed the picker, and a choice without an open picker would be ignored for
  // the wrong reason. It is therefore opened again before the empty id is tried.
  f.feature->on_open_chat_search();
  f.feature->picker_choice(PickerMode::message_search, {"", "", "", ""});
  EXPECT_TRUE(f.api->sent().empty());  // neither leads anywhere
  f.feature->on_open_chat_search();
  f.feature->picker_choice(PickerMode::message_search, {"m/2", "текст", "", ""});
  EXPECT_FALSE(f.host.picker_open_mode);
  // The slash of the id "m/2" has to arrive as %2F in the query. The jump asks for the page around
  // the message found.
  EXPECT_EQ(f.api->paths(), (std::vector<std::string>{"GET /chats/c1/messages?around=m%2F2"}));
}

// --- Scheduled messages ------------------------------------------------------------------------

TEST(Scheduled, ListOpensLoadsAndReports) {
  struct Case {
    const char* name;
    std::optional<Json> answer;  // nothing: failure
    // A record without text is titled "Вложение", as the second record of the first case shows.
    // Records without a usable id get no row at all.
    std::vector<std::string> titles;
    // The hint tells three outcomes apart: rows to click, a list that is really empty, and an
    // answer that could not be read. A list with entries but no usable record counts as
    // unreadable, while one good record among junk is enough to show the list.
    std::string hint;
  } cases[] = {
      {"two",
       Json{{"scheduled", Json::array({Json{{"_id", "s1"},
                                            {"chatId", "c2"},
                                            {"messageText", "утром"},
                                            {"scheduledAt", "2026-12-15T09:00:00.000Z"}},
                                       Json{{"_id", "s2"},
                                            {"chatId", "c1"},
                                            {"messageText", ""},
                                            {"scheduledAt", "2026-12-15T20:00:00.000Z"}}})}},
       {"утром", "Вложение"},
       "Нажмите на сообщение, чтобы отправить сейчас или удалить."},
      {"none",
       Json{{"scheduled", Json::array()}},
       {},
       "Отложенных сообщений нет. Напишите текст и нажмите на часы рядом с кнопкой «Отправить»."},
      {"not a list", Json{{"scheduled", "?"}}, {}, "Не удалось загрузить: Неверный ответ сервера"},
      {"nothing but junk",
       Json::parse(R"({"scheduled":[1,"x",null,{"chatId":"c1","messageText":"без id"},{"_id":""}]})"),
       {},
       "Не удалось загрузить: Неверный ответ сервера"},
      {"junk beside a record",
       Json::parse(R"({"scheduled":[1,{"chatId":"c1"},{"_id":"s1","messageText":"днём"}]})"),
       {"днём"},
       "Нажмите на сообщение, чтобы отправить сейчас или удалить."},
      {"failure", std::nullopt, {}, "Не удалось загрузить: Ошибка сервера (500)"},
  };
  for (const Case& c : cases) {
    MessagesFixture f;
    // Keeps the answer back so that the picker can be seen open and busy before anything has
    // arrived.
    f.loop.hold_workers = true;
    if (c.answer) {
      f.api->reply("GET /messages/scheduled", *c.answer);
    } else {
      // The error body holds no text of its own, so the hint has to be made from the status:
      // "Ошибка сервера (500)".
      f.api->fail("GET /messages/scheduled", api::ApiError::http(500, Json::object()));
    }
    f.feature->on_schedule_menu("list");
    EXPECT_EQ(f.host.picker_open_mode, PickerMode::scheduled) << c.name;
    EXPECT_EQ(f.host.picker_title, "Отложенные сообщения");
    // The picker opens at once and shows that it is waiting, without holding back until the
    // service answers.
    EXPECT_TRUE(f.host.picker_busy);
    f.loop.run_workers();
    f.loop.run_posted();
    // The busy mark has to go on every outcome, failures and unreadable answers included, or the
    // picker would seem to load for ever.
    EXPECT_FALSE(f.host.picker_busy) << c.name;
    std::vector<std::string> titles;
    for (const chats::PickerItem& item : f.host.picker_items) titles.push_back(item.title);
    EXPECT_EQ(titles, c.titles) << c.name;
    EXPECT_EQ(f.host.picker_hint_text, c.hint) << c.name;
  }
}

TEST(Scheduled, ListAnswerAfterThePickerClosedIsDropped) {
  MessagesFixture f;
  f.loop.hold_workers = true;
  f.api->reply("GET /messages/scheduled", Json{{"scheduled", Json::array()}});
  f.feature->on_schedule_menu("list");
  // Closed at the host while the request is still held, as when the user dismisses the picker
  // before the list arrives.
  f.host.close_picker();
  // A marker: an answer that still wrote to the picker would replace this text with the hint for
  // an empty list.
  f.host.set_picker_hint("другое");
  f.loop.run_workers();
  f.loop.run_posted();
  EXPECT_EQ(f.host.picker_hint_text, "другое");
  EXPECT_TRUE(f.host.picker_busy);  // the closed picker's flag is not this answer's to touch
}

// The list opened again (a message sent or deleted in between): the first opening's answer,
// landing last, never fills the list opened since with what was waiting before.
TEST(Scheduled, AnEarlierOpeningsAnswerIsDropped) {
  const Json before = Json{{"scheduled", Json::array({Json{{"_id", "s1"},
                                                           {"chatId", "c1"},
                                                           {"messageText", "утром"},
                                                           {"scheduledAt", "2026-12-15T09:00:00.000Z"}}})}};
  const Json after = Json{{"scheduled", Json::array()}};
  // The second round lets the answers land in the order asked. It shows that the second opening
  // replaces the first one's rows even without a race.
  for (const bool first_lands_last : {true, false}) {
    SCOPED_TRACE(first_lands_last ? "the first lands last" : "in order");
    MessagesFixture f;
    // Only the first opening's request may be held. In the other round it is answered straight
    // away.
    f.loop.hold_workers = first_lands_last;
    f.api->reply("GET /messages/scheduled", before);
    f.feature->on_schedule_menu("list");
    // Releases later requests but not the one already held, so the second opening's answer
    // overtakes the first.
    f.loop.hold_workers = false;
    // In order, this delivers the first answer to its own open list. When the first is to land
    // last, its worker is still held and there is nothing to deliver.
    f.loop.run_posted();
    f.host.close_picker();
    f.api->reply("GET /messages/scheduled", after);
    f.feature->on_schedule_menu("list");
    f.loop.run_posted();
    f.api->reply("GET /messages/scheduled", before);  // what the service held when asked first
    // Now the held request of the first opening runs, with the second opening on screen. An open
    // picker of the right mode is not enough to accept an answer: it must belong to this opening.
    // In the other round no worker is waiting.
    f.loop.run_workers();
    f.loop.run_posted();
    // One row here would be "утром" from the first answer, offering a message that is no longer
    // waiting.
    EXPECT_TRUE(f.host.picker_items.empty());
    EXPECT_FALSE(f.host.picker_busy);
  }
}

TEST(Scheduled, ChoosingAsksThenSendsNowOrDeletes) {
  struct Case {
    const char* name;
    // Selects which button of the question is pressed: the main one sends now, the extra one
    // deletes.
    bool send_now;
    bool fail;
    std::string request;
    std::string toast;
  } cases[] = {
      {"send now", true, false, "POST /messages/scheduled/s%2F1/send-now", "Отправлено"},
      {"delete", false, false, "DELETE /messages/scheduled/s%2F1", "Отложенное сообщение удалено"},
      {"send now fails", true, true, "POST /messages/scheduled/s%2F1/send-now", "Не получилось: Нет связи с сервером (down)"},
  };
  for (const Case& c : cases) {
    MessagesFixture f;
    // The list may be empty here because the choice below brings its own id and title. Opening it
    // only puts the picker in the mode the choice needs.
    f.api->reply("GET /messages/scheduled", Json{{"scheduled", Json::array()}});
    f.feature->on_schedule_menu("list");
    f.loop.run_posted();
    // Forgets the request for the list, so that the check further down sees only what the answer
    // to the question sends.
    f.api->clear();
    f.feature->picker_choice(PickerMode::scheduled, {"s/1", "утром", "", ""});
    // Asked over the list, which goes with the answer.
    EXPECT_EQ(f.host.picker_open_mode, PickerMode::scheduled);
    ASSERT_EQ(f.host.questions.size(), 1u);
    // The question carries a tag and the id of the message, then its text and the labels of the
    // two buttons. The same tag and id come back with the answer, which is how the feature knows
    // what was confirmed.
    EXPECT_EQ(f.host.questions[0], (std::vector<std::string>{"scheduled", "s/1", "Отложенное сообщение: «утром»",
                                                             "Отправить сейчас", "Удалить"}));
    const std::string method = c.request.substr(0, c.request.find(' '));
    const std::string path = c.request.substr(c.request.find(' ') + 1);
    if (c.fail) {
      f.api->fail(c.request, api::ApiError::transport("down"));
    } else {
      f.api->reply(c.request, Json{{"ok", true}});
    }
    // Nothing may be sent before this point. The two roads differ only in the callback, and both
    // are given the tag and id from the question.
    if (c.send_now) {
      f.feature->confirmed("scheduled", "s/1");
    } else {
      f.feature->confirmed_extra("scheduled", "s/1");
    }
    f.loop.run_posted();
    // Exactly one request, with the slash of "s/1" encoded as %2F. Left as it is, the slash would
    // split the id into two path segments.
    EXPECT_EQ(f.api->paths(), std::vector<std::string>{c.request}) << c.name;
    if (c.send_now) {
      // Sending now posts an empty object as its body; the path alone says which message is meant.
      EXPECT_EQ(f.api->sent()[0].body, Json::object());
    }
    EXPECT_EQ(f.host.toasts.back(), c.toast) << c.name;
  }
}

// --- Files -------------------------------------------------------------------------------------

class TempDir {
 public:
  TempDir() {
    // A writable array and not a string literal, because mkdtemp writes the name it has chosen
    // over the X characters in place.
    char name[] = "/tmp/zz_files_XXXXXX";
    path_ = ::mkdtemp(name);
  }
  ~TempDir() {
    std::error_code ignored;
    // The overload with an error code does not throw. A destructor must not let an exception out,
    // and a test may have removed the files already.
    fs::remove_all(path_, ignored);
  }
  // A sparse file of that many bytes.
  std::string file(const std::string& name, std::uintmax_t size) const {
    const fs::path p = path_ / name;
    // Creates the file with one byte. The stream is a temporary and closes at the end of this
    // statement, before the size is changed.
    std::ofstream(p).put('x');
    // Cuts the file to nothing for size 0 and otherwise extends it without writing the data, so
    // the 2 GiB cases need next to no disk space where the file system supports holes.
    fs::resize_file(p, size);
    return p.string();
  }
  // Public so that a test can name a path in the folder without creating a file there.
  fs::path path_;
};

TEST(Files, SizeLimitsAndTheUploadRoad) {
  // What stands at the picked path in place of an ordinary file.
  enum class Other { None, Vanished, Folder, Pipe, LinkToZero };
  struct Case {
    const char* name;
    // Both limits are inclusive. 50 MiB is 50 * 1024 * 1024 = 52428800 bytes and still goes in one
    // request, and 2 GiB is 2147483648 bytes and is still accepted. One byte more changes the road
    // or refuses the file.
    std::uintmax_t size;
    Other other;
    // The size is shown with one decimal, so 52428800 and 52428801 bytes both read "50.0 МБ". The
    // toast cannot tell the two roads apart; the chunked flag does.
    std::string toast;  // the first toast
    bool uploaded;
    bool chunked;
  } cases[] = {
      {"50 MiB in one request", 52428800, Other::None, "Отправка «f.bin» (50.0 МБ)…", true, false},
      {"one byte more in chunks", 52428801, Other::None, "Отправка «f.bin» (50.0 МБ)…", true, true},
      {"2 GiB accepted", 2147483648, Other::None, "Отправка «f.bin» (2.0 ГБ)…", true, true},
      {"one byte over 2 GiB", 2147483649, Other::None, "Файл больше 2 ГБ — отправьте его ссылкой", false, false},
      {"empty", 0, Other::None, "Файл пустой", false, false},
      // Nothing there, or no ordinary file: told so, not called empty.
      {"vanished", 0, Other::Vanished, "Файл не отправлен: не удалось прочитать файл (файл не найден)", false, false},
      {"a folder", 0, Other::Folder, "Файл не отправлен: не удалось прочитать файл (это папка, а не файл)", false,
       false},
      {"a pipe", 0, Other::Pipe, "Файл не отправлен: не удалось прочитать файл (это не обычный файл)", false, false},
      {"a link to /dev/zero", 0, Other::LinkToZero,
       "Файл не отправлен: не удалось прочитать файл (это не обычный файл)", false, false},
  };
  for (const Case& c : cases) {
    TempDir dir;
    MessagesFixture f;
    f.open_with("c1", Json::array());
    const std::string path = (dir.path_ / "f.bin").string();
    switch (c.other) {
      case Other::None:
        dir.file("f.bin", c.size);
        break;
      case Other::Vanished:
        break;
      case Other::Folder:
        fs::create_directory(path);
        break;
      case Other::Pipe:
        // Opening a pipe for reading waits until somebody writes to it. The kind of file has to be
        // settled before the file is opened, or the send would hang.
        ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0) << c.name;
        break;
      case Other::LinkToZero:
        // The link leads to a device that reports no size and never stops giving bytes. The check
        // has to follow the link and judge what it points at.
        fs::create_symlink("/dev/zero", path);
        break;
    }
    f.api->reply("POST /messages", Json::object());
    f.feature->send_file_to_chat(path, "c1");
    ASSERT_FALSE(f.host.toasts.empty()) << c.name;
    // Read before the loop runs: the refusal or the announcement comes from the call itself, not
    // from the upload.
    EXPECT_EQ(f.host.toasts[0], c.toast) << c.name;
    f.loop.run_posted();
    ASSERT_EQ(f.api->uploads().size(), c.uploaded ? 1u : 0u) << c.name;
    // A refused file has no upload record, so the checks on the first record below would read past
    // the end.
    if (!c.uploaded) continue;
    EXPECT_EQ(f.api->uploads()[0].chunked, c.chunked) << c.name;
    // Chunked uploads report their progress; one request does not.
    const bool progress = std::find(f.host.toasts.begin(), f.host.toasts.end(), "Загрузка файла: 50%") != f.host.toasts.end();
    EXPECT_EQ(progress, c.chunked) << c.name;
  }
}

TEST(Files, AnswerTypeNameAndSizeMakeTheMessage) {
  struct Case {
    const char* name;
    Json answer;
    // Only "image" keeps its name. The answer's "p2p_video" becomes "video", while a plain "video"
    // or a missing type is sent as a file.
    std::string type;
    std::string preview;
    // A missing filename falls back to the local name, but an explicit null is taken as an empty
    // name. The two must not be treated alike.
    std::string file_name;
    // The local file has 4 bytes. A number in the answer wins, as with 99, but the string "9" is
    // not taken for a number and leaves the 4.
    std::int64_t size;
    // A missing or negative width becomes 0, as the case with -3 shows.
    int width;
  } cases[] = {
      {"image", Json{{"url", "/u/1"}, {"type", "image"}, {"width", 640}, {"height", 480}}, "image", "[Фото] подпись",
       "photo.jpg", 4, 640},
      {"p2p_video", Json{{"url", "/u/1"}, {"type", "p2p_video"}}, "video", "[Видео] подпись", "photo.jpg", 4, 0},
      {"video stays a file", Json{{"url", "/u/1"}, {"type", "video"}}, "file", "[Файл] подпись", "photo.jpg", 4, 0},
      {"no type", Json{{"url", "/u/1"}, {"size", 99}, {"width", -3}}, "file", "[Файл] подпись", "photo.jpg", 99, 0},
      {"filename null", Json{{"url", "/u/1"}, {"filename", nullptr}, {"size", "9"}}, "file", "[Файл] подпись", "", 4, 0},
      {"filename given", Json{{"url", "/u/1"}, {"filename", "снимок.jpg"}}, "file", "[Файл] подпись", "снимок.jpg", 4, 0},
  };
  for (const Case& c : cases) {
    TempDir dir;
    MessagesFixture f;
    f.open_with("c1", Json::array());
    f.api->on_upload([&](const MessagesApi::FileUpload&) { return api::ApiResult<Json>(c.answer); });
    f.loop.hold_workers = true;
    f.api->reply("POST /messages", Json{{"ok", true}});
    // The spaces around the caption are there to be trimmed: preview and content below expect the
    // bare word.
    f.type("  подпись ");
    f.feature->send_file_to_chat(dir.file("photo.jpg", 4), "c1");
    // The composer is emptied as soon as the upload starts, so the caption cannot be sent a second
    // time as a text message while it runs.
    EXPECT_EQ(f.view.composer_text(), "");
    EXPECT_TRUE(f.view.file_sending());
    // The first run performs the upload, the posted callback adds the echo and starts the message
    // request, and the second run performs that request. Its answer is not delivered, so the
    // message checked below is still the local echo.
    f.loop.run_workers();
    f.loop.run_posted();
    f.loop.run_workers();
    EXPECT_FALSE(f.view.file_sending()) << c.name;
    ASSERT_EQ(f.feature->messages().size(), 1u) << c.name;
    const model::MessageEntry& echo = f.feature->messages()[0];
    EXPECT_EQ(echo.kind, c.type) << c.name;
    EXPECT_EQ(echo.preview, c.preview) << c.name;
    EXPECT_EQ(echo.file_name, c.file_name) << c.name;
    EXPECT_EQ(echo.size, c.size) << c.name;
    EXPECT_EQ(echo.media_width, c.width) << c.name;
    const Json body = f.api->sent().back().body;
    EXPECT_EQ(body["type"], c.type) << c.name;
    EXPECT_EQ(body["content"], "подпись");
    EXPECT_EQ(body["fileUrl"], "/u/1");
    EXPECT_EQ(body["fileName"], c.file_name);
    EXPECT_FALSE(body.contains("replyToId"));
  }
}

TEST(Files, NoUrlOrFailedUploadReturnsTheCaption) {
  for (const bool fail : {true, false}) {
    TempDir dir;
    MessagesFixture f;
    f.open_with("c1", Json::array());
    f.api->on_upload([&](const MessagesApi::FileUpload&) -> api::ApiResult<Json> {
      if (fail) return api::ApiError::transport("reset");
      // The upload succeeds here but names no address. Without one there is nothing a message
      // could point at, so it has to end like a failure, with a toast of its own.
      return Json{{"url", ""}};
    });
    f.type("подпись");
    f.feature->send_file_to_chat(dir.file("a.txt", 10), "c1");
    // The caption leaves the composer first. Without this check, its return below could not be
    // told from never having been taken.
    EXPECT_EQ(f.view.composer_text(), "") << fail;
    f.loop.run_posted();
    EXPECT_EQ(f.host.toasts.back(), fail ? "Файл не отправлен: Нет связи с сервером (reset)" : "Сервер не вернул адрес файла");
    EXPECT_EQ(f.view.composer_text(), "подпись") << fail;
    EXPECT_FALSE(f.view.file_sending());
    // No echo may be left behind, since no message was sent.
    EXPECT_TRUE(f.feature->messages().empty());
  }
}

// A file made in the private temporary folder for sending (a pasted picture) goes once its
// upload attempt has ended, whatever the outcome, or when it is refused before one; the
// user's own files stay.
TEST(Files, TemporaryFilesGoWhenTheirUploadEnds) {
  struct Case {
    const char* name;
    bool in_temporary_folder;
    std::uintmax_t size;
    bool upload_fails;
    // Decided by the folder alone. A failed upload does not spare a pasted file, and a successful
    // one does not cost the user a file of their own.
    bool kept;
  } cases[] = {
      {"pasted, sent", true, 10, false, false},
      {"pasted, upload failed", true, 10, true, false},
      {"pasted, empty", true, 0, false, false},
      {"own file, sent", false, 10, false, true},
      {"own file, upload failed", false, 10, true, true},
  };
  for (const Case& c : cases) {
    TempDir temporary;
    TempDir own;
    MessagesFixture f;
    MessagesVoice voice;
    // Tells the feature which folder holds the files made for sending. Files outside it are never
    // its to delete.
    voice.temp_dir = [&] { return temporary.path_; };
    f.feature->set_voice(voice);
    f.open_with("c1", Json::array());
    // The name is the same in both folders, so a rule that went by the file name instead of the
    // location would fail the cases with the user's own file.
    const std::string path = (c.in_temporary_folder ? temporary : own).file("duvuvura-clipboard-1.png", c.size);
    bool present_during_upload = false;
    f.api->on_upload([&](const MessagesApi::FileUpload& up) -> api::ApiResult<Json> {
      // Removing the file too early would break the upload itself. For the empty file this hook
      // does not run and the flag stays false, which matches the check below.
      present_during_upload = fs::exists(up.path);
      if (c.upload_fails) return api::ApiError::transport("reset");
      return Json{{"url", "/u/1"}};
    });
    f.api->reply("POST /messages", Json::object());
    f.feature->send_file_to_chat(path, "c1");
    f.loop.run_posted();
    EXPECT_EQ(f.api->uploads().size(), c.size > 0 ? 1u : 0u) << c.name;
    EXPECT_EQ(present_during_upload, c.size > 0) << c.name;
    // Checked after the loop has run, because the file may go only when the upload has ended.
    EXPECT_EQ(fs::exists(path), c.kept) << c.name;
  }
}

TEST(Files, StagedFilesReachTheirChatAfterASwitch) {
  TempDir dir;
  MessagesFixture f;
  f.open_with("c1", page_json("m", 1, 1));
  // Holds the uploads until the other chat is open, so that all three end while "c1" is no longer
  // on screen.
  f.loop.hold_workers = true;
  f.api->reply("POST /messages", Json{{"ok", true}});
  f.feature->on_message_menu_action("m1", "reply");
  f.type("первый");
  // Sent while "c1" is still open, so this file takes the caption and the reply with it. The files
  // after it find both already used.
  f.feature->send_file_to_chat(dir.file("1.txt", 1), "c1");
  // Another chat opens before the next files of the same drop start.
  f.api->reply("GET /chats/c2/messages", Json::array());
  f.feature->open_chat("c2");
  f.type("черновик второго чата");
  // Forgets that the draft was just typed. The check below then sees only what sending the files
  // does to the composer.
  f.view.clear_calls();
  f.feature->send_file_to_chat(dir.file("2.txt", 2), "c1");
  f.feature->send_file_to_chat(dir.file("3.txt", 3), "c1");
  EXPECT_FALSE(f.view.was_set("composer_text"));  // the other chat's text stays
  // Two rounds are needed: the first ends the uploads and starts the message requests, the second
  // sends those and delivers their answers.
  f.loop.run_workers();
  f.loop.run_posted();
  f.loop.run_workers();
  f.loop.run_posted();
  std::vector<Json> posts;
  for (const SentRequest& r : f.api->sent())
    if (r.method == "POST" && r.path == "/messages") posts.push_back(r.body);
  ASSERT_EQ(posts.size(), 3u);
  for (const Json& body : posts) {
    EXPECT_EQ(body["chatId"], "c1");
    // This holds for the first file too, though it was sent from the open chat: what counts is
    // which chat is on screen when the upload ends.
    EXPECT_FALSE(body.contains("tempId")) << body.dump();  // posted without an echo
  }
  EXPECT_EQ(posts[0]["content"], "первый");
  EXPECT_EQ(posts[0]["replyToId"], "m1");
  // The composer holds the draft of "c2" at this point. A file bound for "c1" must not pick it up
  // as its caption.
  EXPECT_EQ(posts[1]["content"], "");
  EXPECT_FALSE(posts[1].contains("replyToId"));
  EXPECT_TRUE(f.feature->messages().empty());  // no echo in the chat on screen
  EXPECT_FALSE(f.view.file_sending());
}

TEST(Files, SendingFlagStaysUntilTheLastUploadAnswers) {
  TempDir dir;
  MessagesFixture f;
  f.open_with("c1", Json::array());
  f.api->reply("POST /messages", Json::object());
  f.loop.hold_workers = true;
  f.feature->send_file_to_chat(dir.file("1.txt", 1), "c1");
  f.feature->send_file_to_chat(dir.file("2.txt", 1), "c1");
  // Runs both uploads and queues their two answers. The message requests they lead to stay held,
  // so each run_one below delivers exactly one upload answer.
  f.loop.run_workers();
  ASSERT_TRUE(f.loop.run_one());
  // One of two uploads is still open. A flag simply cleared by each answer would already be off
  // here.
  EXPECT_TRUE(f.view.file_sending());
  ASSERT_TRUE(f.loop.run_one());
  EXPECT_FALSE(f.view.file_sending());
}

TEST(Files, AttachButtonUsesTheDialogsChoice) {
  TempDir dir;
  MessagesFixture f;
  const std::string path = dir.file("x.txt", 5);
  // Empty stands for a cancelled dialog, in which case the callback is not called at all.
  std::optional<std::string> chosen;
  int dialogs = 0;
  MessagesMedia media;
  media.pick_file = [&](std::function<void(const std::string&)> done) {
    ++dialogs;
    // The callback runs within the call here, so the upload starts before the click returns.
    if (chosen) done(*chosen);
  };
  // Knows the bare file name only. A full path would get no type, and the check of content_type
  // below would fail.
  media.mime_type = [](const std::string& name) { return name == "x.txt" ? std::string("text/plain") : std::string(); };
  f.feature->set_media(media);
  f.feature->on_send_files();
  EXPECT_EQ(dialogs, 0);  // no chat open: no dialog
  f.open_with("c1", Json::array());
  f.feature->on_send_files();  // cancelled
  EXPECT_TRUE(f.api->uploads().empty());
  chosen = path;
  f.feature->on_send_files();
  ASSERT_EQ(f.api->uploads().size(), 1u);
  EXPECT_EQ(f.api->uploads()[0].content_type, "text/plain");
  EXPECT_EQ(f.api->uploads()[0].file_name, "x.txt");
}

// --- Voice notes -------------------------------------------------------------------------------

TEST(Voice, DurationTextAndSeconds) {
  struct Case {
    // 16000 samples make one second. 22400 samples are 1.4 s and give 1, 24000 are 1.5 s and give
    // 2, and an empty recording still counts as 1 second.
    std::uint64_t samples;
    // Minutes are not carried into hours, so 3600 seconds read "60:00".
    std::string text;
    std::uint32_t seconds;
  } cases[] = {
      {65 * 16000, "01:05", 65}, {22400, "00:01", 1}, {24000, "00:02", 2}, {0, "00:01", 1}, {3600 * 16000, "60:00", 3600},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(voice_duration_seconds(c.samples), c.seconds) << c.samples;
    EXPECT_EQ(voice_duration_text(voice_duration_seconds(c.samples)), c.text) << c.samples;
  }
}

TEST(Voice, UploadsTheWavSendsTheNoteAndRemovesTheFile) {
  for (const bool fail : {false, true}) {
    TempDir dir;
    MessagesFixture f;
    f.open_with("c1", page_json("m", 1, 1));
    f.feature->on_message_menu_action("m1", "reply");
    f.type("набранный текст");
    // From here on only what the voice note does to the composer is recorded; the typing above
    // must not count.
    f.view.clear_calls();
    const std::string wav = dir.file("voice_1.wav", 44);
    f.api->on_upload([&](const MessagesApi::FileUpload& up) -> api::ApiResult<Json> {
      // The file has to last until the upload has read it. It goes only afterwards, on success and
      // on failure alike.
      EXPECT_TRUE(fs::exists(up.path));
      if (fail) return api::ApiError::http(413, Json{{"error", "Слишком большой"}});
      return Json{{"url", "/uploads/v/voice_1.wav"}, {"filename", "другое.wav"}};
    });
    f.api->reply("POST /messages", Json::object());
    // The note carries the path, the name to send, the levels and the number of samples. 65 *
    // 16000 samples are the "01:05" expected below, and the infinite level is there for the JSON
    // check.
    f.feature->send_voice_note(VoiceNote{wav, "voice_1.wav", {0.35f, 1.0f, std::numeric_limits<float>::infinity()}, 65 * 16000});
    EXPECT_TRUE(f.view.file_sending());
    // The reply is taken when the note is sent, not when the upload ends, so it cannot attach
    // itself to the next message as well.
    EXPECT_FALSE(f.feature->reply_target());
    EXPECT_FALSE(f.view.was_set("composer_text"));  // typed text stays
    f.loop.run_posted();
    EXPECT_FALSE(fs::exists(wav)) << fail;
    EXPECT_FALSE(f.view.file_sending());
    const auto uploads = f.api->uploads();
    ASSERT_EQ(uploads.size(), 1u);
    EXPECT_EQ(uploads[0].content_type, "audio/wav");
    EXPECT_FALSE(uploads[0].chunked);
    if (fail) {
      EXPECT_EQ(f.host.toasts.back(), "Голосовое не отправлено: Слишком большой");
      // Only the message that was there before is left: a failed note adds no echo.
      EXPECT_EQ(f.feature->messages().size(), 1u);
      continue;
    }
    const Json body = f.api->sent().back().body;
    EXPECT_EQ(body["type"], "voice");
    EXPECT_EQ(body["content"], "");
    EXPECT_EQ(body["fileName"], "voice_1.wav");  // the note's name, not the answer's
    EXPECT_EQ(body["duration"], "01:05");
    EXPECT_EQ(body["replyToId"], "m1");
    ASSERT_EQ(body["waveform"].size(), 3u);
    // The level 0.35 is a float. Widened to double it is 0.3499999940395355, and that exact value
    // is expected, without rounding back to 0.35.
    EXPECT_EQ(body["waveform"][0].get<double>(), 0.3499999940395355);
    EXPECT_EQ(body["waveform"][0].dump(), "0.3499999940395355");
    EXPECT_EQ(body["waveform"][1].get<double>(), 1.0);
    // Infinity has no JSON number and becomes null, which keeps the waveform at three entries.
    EXPECT_TRUE(body["waveform"][2].is_null());
    const model::MessageEntry& echo = f.feature->messages().back();
    EXPECT_EQ(echo.preview, "[Голосовое сообщение]");
    // The local echo holds the duration in plain seconds, while the request above carries the same
    // length as "01:05".
    EXPECT_EQ(echo.duration, "65");
    EXPECT_EQ(echo.reply_to_id, "m1");
    EXPECT_TRUE(echo.waveform.empty());
  }
}

// --- "link" and "save" -------------------------------------------------------------------------

TEST(Menu, LinkOpensTheFirstWebWord) {
  struct Case {
    const char* text;
    // The address handed to the desktop. Nothing here means that the hook must not be called at
    // all.
    std::optional<std::string> opened;
    // What the hook reports back. If it returns false, the user sees the same toast as for a link
    // refused beforehand, so only the opened address tells the two apart.
    bool works;
    std::vector<std::string> toasts;
  } cases[] = {
      {"смотри http://a.test/x и https://b.test", "http://a.test/x", true, {}},
      {"ftp://c.test нет ссылки", std::nullopt, true, {}},
      {"https://d.test", "https://d.test", false, {"Не удалось открыть ссылку"}},
      // Wrapping quotes and final punctuation are not part of the link.
      {"см. «https://e.test/путь» и https://g.test", "https://e.test/путь", true, {}},
      // Too short to be a link at all: nothing happens.
      {"http://a.b", std::nullopt, true, {}},
      // A C1 control character inside is refused before the desktop sees it.
      {"https://f.test/\xc2\x9bx", std::nullopt, true, {"Не удалось открыть ссылку"}},
  };
  for (const Case& c : cases) {
    MessagesFixture f;
    std::optional<std::string> opened;
    MessagesMedia media;
    media.open_link = [&](const std::string& url) {
      opened = url;
      return c.works;
    };
    f.feature->set_media(media);
    f.open_with("c1", Json::array({message_json("m1", "c1", "anna", c.text)}));
    f.feature->on_message_menu_action("m1", "link");
    EXPECT_EQ(opened, c.opened) << c.text;
    EXPECT_EQ(f.host.toasts, c.toasts) << c.text;
  }
}

// 200 Cyrillic letters: 400 bytes, more than a file name may hold.
const std::string kLongCyrillicName = [] {
  std::string s;
  // The letter takes two bytes in UTF-8. A cut at 240 bytes therefore leaves 120 whole letters and
  // does not split one.
  for (int i = 0; i < 200; ++i) s += "ё";
  return s;
}();

TEST(Menu, SaveNamesTheFileByItsNameOrTheDefaultRule) {
  struct Case {
    const char* name;
    std::string kind;
    std::string file_url;
    // Slashes become underscores, and dots and spaces at both ends are dropped: "../../etc/passwd"
    // turns into ".._.._etc_passwd" and then "_.._etc_passwd". No folder is left in the name, and
    // the file is not hidden.
    std::string file_name;
    std::string url_extension;  // what the media side reads from name and address
    // Without an extension from the media side the kind decides: "m4a" for voice and "bin" for a
    // file. A very long name loses its ".pdf" to the cut, but the extension is still passed on its
    // own.
    std::optional<std::vector<std::string>> saved;  // url, extension, name; nothing: not saved
  } cases[] = {
      {"photo.PNG", "image", "/uploads/p/photo.PNG", "photo.PNG", "png",
       std::vector<std::string>{"https://host/uploads/p/photo.PNG", "png", "photo.PNG"}},
      {"voice without name", "voice", "/uploads/v/blob", "", "",
       std::vector<std::string>{"https://host/uploads/v/blob", "m4a", "duvuvura-4f1c09ab.m4a"}},
      {"name with folders", "file", "/uploads/f/x", "../../etc/passwd", "",
       std::vector<std::string>{"https://host/uploads/f/x", "bin", "_.._etc_passwd"}},
      {"hidden name", "file", "/uploads/f/h", ".hidden.pdf", "pdf",
       std::vector<std::string>{"https://host/uploads/f/h", "pdf", "hidden.pdf"}},
      {"dots and spaces", "file", "/uploads/f/d", ". a .", "",
       std::vector<std::string>{"https://host/uploads/f/d", "bin", "a"}},
      {"long Cyrillic name", "file", "/uploads/f/l", kLongCyrillicName + ".pdf", "pdf",
       std::vector<std::string>{"https://host/uploads/f/l", "pdf", kLongCyrillicName.substr(0, 240)}},
      {"empty url", "file", "", "a.txt", "txt", std::nullopt},
  };
  for (const Case& c : cases) {
    MessagesFixture f;
    std::optional<std::vector<std::string>> saved;
    MessagesMedia media;
    media.absolute_file_url = [](const std::string& url) -> std::optional<std::string> {
      // A message without a file has no full address. The save then ends silently, with neither a
      // download nor a toast.
      if (url.empty()) return std::nullopt;
      return "https://host" + url;
    };
    media.attachment_extension = [&](const std::string&, const std::string&) { return c.url_extension; };
    media.save_to_downloads = [&](const std::string& url, const std::string& ext, const std::string& name) {
      saved = std::vector<std::string>{url, ext, name};
    };
    f.feature->set_media(media);
    // A message without a file name is named after the last eight characters of its id:
    // "msg-0004f1c09ab" gives "4f1c09ab".
    Json m = message_json("msg-0004f1c09ab", "c1", "anna", "");
    m["type"] = c.kind;
    m["fileUrl"] = c.file_url;
    if (!c.file_name.empty()) m["fileName"] = c.file_name;
    f.open_with("c1", Json::array({m}));
    f.feature->on_message_menu_action("msg-0004f1c09ab", "save");
    EXPECT_EQ(saved, c.saved) << c.name;
    if (c.saved) {
      // The toast shows the name after cleaning, the same one that is handed to the download, and
      // not the name from the message.
      EXPECT_EQ(f.host.toasts, std::vector<std::string>{"Сохранение «" + (*c.saved)[2] + "»…"}) << c.name;
    } else {
      EXPECT_TRUE(f.host.toasts.empty()) << c.name;
    }
  }
}

// --- Attachment clicks, the viewer, paste ------------------------------------------------------

struct AttachmentCalls {
  std::vector<std::string> viewer;                      // open_viewer urls
  std::vector<MessagesMedia::AttachmentOpen> opened;    // open_attachment
  std::vector<std::function<void()>> done;              // their completions, run by the test
  int closes = 0, externally = 0, pastes = 0;
};

// Builds hooks that write down each call instead of acting. They hold the record by reference, so
// it has to outlive every call made through them, while the extension is copied into its hook
// because the parameter is gone after the return.
MessagesMedia attachment_media(AttachmentCalls& calls, std::string url_extension = "") {
  MessagesMedia media;
  media.absolute_file_url = [](const std::string& url) -> std::optional<std::string> {
    if (url.empty()) return std::nullopt;
    return "https://host" + url;
  };
  media.attachment_extension = [url_extension](const std::string&, const std::string&) { return url_extension; };
  media.open_viewer = [&calls](const std::string& url) { calls.viewer.push_back(url); };
  media.close_viewer = [&calls] { ++calls.closes; };
  media.open_viewer_externally = [&calls] { ++calls.externally; };
  media.open_attachment = [&calls](const MessagesMedia::AttachmentOpen& a, std::function<void()> done) {
    calls.opened.push_back(a);
    // The completion is kept and not run, so a download lasts until the test ends it by calling
    // this entry.
    calls.done.push_back(std::move(done));
  };
  media.paste = [&calls] {
    ++calls.pastes;
    // True says that the paste was taken as media; the feature passes this answer on to its
    // caller.
    return true;
  };
  return media;
}

TEST(Attachments, ClickOpensTheViewerOrDownloadsByKind) {
  struct Case {
    std::string kind;
    std::string file_url;
    std::string file_name;
    std::string url_extension;  // what the media side reads from name and address
    std::optional<std::string> viewer;  // the address the viewer opens on
    // A set extension means that a download is expected; an empty string is a set value. Videos
    // and video notes fall back to "mp4" and voice to "m4a", but a file of unknown type stays
    // without one here.
    std::optional<std::string> extension, name;
    // Only the kind "file" is kept for the user. Videos and voice notes are downloaded just to be
    // opened.
    bool save = false;
    std::vector<std::string> toasts;
  } cases[] = {
      {"image", "/uploads/p.jpg", "", "jpg", "https://host/uploads/p.jpg", {}, {}, false, {}},
      {"gif", "/uploads/g", "", "", "https://host/uploads/g", {}, {}, false, {}},
      {"sticker", "/public/stickers/cats/1.webp", "", "webp", "https://host/public/stickers/cats/1.webp", {}, {}, false, {}},
      {"image", "", "", "", {}, {}, {}, false, {"У сообщения нет файла"}},
      {"file", "/uploads/r", "Report.PDF", "pdf", {}, "pdf", "Report.PDF", true, {}},
      {"file", "", "a.txt", "txt", {}, {}, {}, false, {"У сообщения нет файла"}},
      {"video", "/uploads/v?x=1", "", "", {}, "mp4", "", false, {}},
      {"video_note", "/uploads/n", "", "", {}, "mp4", "", false, {}},
      {"voice", "/uploads/a", "", "", {}, "m4a", "", false, {}},
      {"file", "/uploads/b", "", "", {}, "", "", true, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind + " " + c.file_url);
    MessagesFixture f;
    AttachmentCalls calls;
    f.feature->set_media(attachment_media(calls, c.url_extension));
    Json m = message_json("m1", "c1", "anna", "");
    m["type"] = c.kind;
    m["fileUrl"] = c.file_url;
    if (!c.file_name.empty()) m["fileName"] = c.file_name;
    f.open_with("c1", Json::array({m}));
    f.feature->on_attachment_open("m1");
    f.feature->on_attachment_open("elsewhere");  // not among the open chat's messages: nothing
    EXPECT_EQ(calls.viewer, c.viewer ? std::vector<std::string>{*c.viewer} : std::vector<std::string>{});
    EXPECT_EQ(f.host.toasts, c.toasts);
    ASSERT_EQ(calls.opened.size(), c.extension ? 1u : 0u);
    if (c.extension) {
      // The address is passed on whole, including a query such as "?x=1".
      EXPECT_EQ(calls.opened[0].url, "https://host" + c.file_url);
      EXPECT_EQ(calls.opened[0].extension, *c.extension);
      EXPECT_EQ(calls.opened[0].file_name, *c.name);
      EXPECT_EQ(calls.opened[0].save, c.save);
    }
  }
}

// The row shows the download from the click to its outcome; clicks meanwhile start nothing.
TEST(Attachments, ClicksDuringADownloadAreIgnoredUntilItsOutcome) {
  MessagesFixture f;
  AttachmentCalls calls;
  f.feature->set_media(attachment_media(calls, "pdf"));
  Json m = message_json("m1", "c1", "anna", "");
  m["type"] = "file";
  m["fileUrl"] = "/uploads/r";
  m["fileName"] = "r.pdf";
  // The plain message in front shows that the download mark goes to the row clicked and to no
  // other.
  f.open_with("c1", Json::array({message_json("m0", "c1", "anna", "до"), m}));
  ASSERT_EQ(f.view.message_model().size(), 2u);
  EXPECT_FALSE(f.view.message_model()[1].is_downloading);

  f.feature->on_attachment_open("m1");
  // The completion of the first click has not run yet, so this one must not start a second
  // download of the same file.
  f.feature->on_attachment_open("m1");
  ASSERT_EQ(calls.opened.size(), 1u);
  EXPECT_TRUE(f.view.message_model()[1].is_downloading);
  EXPECT_FALSE(f.view.message_model()[0].is_downloading);

  // Ends the download. The mark goes at once, without running the loop, and the next click may
  // start a new one.
  calls.done[0]();
  EXPECT_FALSE(f.view.message_model()[1].is_downloading);
  f.feature->on_attachment_open("m1");
  EXPECT_EQ(calls.opened.size(), 2u);

  // An outcome after sign-out finds nothing to mark.
  f.feature->session_ended();
  // The second download ends after its message is gone. The completion has to look the message up
  // again and accept not finding it.
  calls.done[1]();
  EXPECT_TRUE(f.feature->messages().empty());
}

TEST(Attachments, ViewerButtonsAndPasteReachTheMediaSide) {
  MessagesFixture f;
  AttachmentCalls calls;
  f.feature->set_media(attachment_media(calls));
  // No open chat: the paste stays with the text field.
  EXPECT_FALSE(f.feature->on_clipboard_paste());
  EXPECT_EQ(calls.pastes, 0);
  f.open_with("c1", Json::array());
  EXPECT_TRUE(f.feature->on_clipboard_paste());
  EXPECT_EQ(calls.pastes, 1);
  f.feature->on_photo_open_externally();
  f.feature->on_media_viewer_close();
  EXPECT_EQ(calls.externally, 1);
  EXPECT_EQ(calls.closes, 1);
}

}  // namespace
}  // namespace zz::messages::test
