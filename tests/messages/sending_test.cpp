// Sending with an optimistic echo, its settlement by the service's answer or the real-time
// event in every order, edits, the composer's reply and edit state, and the message menu.

#include <gtest/gtest.h>

#include <functional>

#include "messages_harness.h"

namespace zz::messages::test {
namespace {

using namespace std::chrono_literals;

// The echo settles into exactly one listed message, whatever comes first: the POST answer
// (bare, wrapped, unreadable, failed) or the socket event (with or without the client id).
TEST(Sending, EchoSettlement) {
  enum class Answer { Bare, Wrapped, Unreadable, Failed, Expired };
  enum class Event { None, BeforeAnswerWithId, BeforeAnswerWithoutId, AfterAnswerWithId };
  struct Case {
    const char* name;
    Answer answer;
    Event event;
    std::vector<std::string> ids;  // "echo" = the echo still listed
    std::string time_text;         // of the last row
    bool sending;                  // of the last row
  } cases[] = {
      {"answer bare", Answer::Bare, Event::None, {"s1"}, "", false},
      {"answer wrapped", Answer::Wrapped, Event::None, {"s1"}, "", false},
      {"answer unreadable: pending until the event", Answer::Unreadable, Event::None, {"echo"}, "сейчас", true},
      {"unreadable, event after", Answer::Unreadable, Event::AfterAnswerWithId, {"s1"}, "", false},
      {"event first with id", Answer::Bare, Event::BeforeAnswerWithId, {"s1"}, "", false},
      {"event first without id", Answer::Bare, Event::BeforeAnswerWithoutId, {"s1"}, "", false},
      {"event after answer", Answer::Wrapped, Event::AfterAnswerWithId, {"s1"}, "", false},
      // A failed send leaves nothing that could pass for delivered: its text goes back.
      {"failure", Answer::Failed, Event::None, {}, "", false},
      // An answer lost on the way, the message stored all the same: its event settles it,
      // before or after the failure, and the text is not given back to be sent twice.
      {"answer lost, event first", Answer::Failed, Event::BeforeAnswerWithId, {"s1"}, "", false},
      {"answer lost, event after", Answer::Failed, Event::AfterAnswerWithId, {"s1"}, "", false},
      {"expired sign-in", Answer::Expired, Event::None, {}, "", false},
  };
  for (const Case& c : cases) {
    MessagesFixture f;
    f.open_with("c1", Json::array());
    Json stored = message_json("s1", "c1", "me", "привет");
    f.api->on("POST /messages", [&](const SentRequest& r) -> api::ApiResult<Json> {
      Json m = stored;
      m["clientMessageId"] = r.body["clientMessageId"];
      switch (c.answer) {
        case Answer::Bare: return m;
        case Answer::Wrapped: return Json{{"message", m}};
        case Answer::Unreadable: return Json{{"ok", true}};
        case Answer::Failed: return api::ApiError::transport("timeout");
        case Answer::Expired: return api::ApiError::session_expired();
      }
      return Json();
    });
    f.feature->on_send_text("  привет  ");
    ASSERT_EQ(f.feature->messages().size(), 1u) << c.name;
    const model::MessageEntry echo = f.feature->messages()[0];
    EXPECT_TRUE(f.view.message_model()[0].sending) << c.name;
    EXPECT_EQ(echo.text, "привет");
    Json event = stored;
    if (c.event != Event::BeforeAnswerWithoutId) event["clientMessageId"] = echo.local_echo_id;
    if (c.event == Event::BeforeAnswerWithId || c.event == Event::BeforeAnswerWithoutId) {
      f.feature->message_arrived(*model::read_message_entry(event));
    }
    f.loop.run_posted();
    if (c.event == Event::AfterAnswerWithId) {
      f.feature->message_arrived(*model::read_message_entry(event));
    }
    f.loop.advance(10s);  // past the wait of an answer lost on the way for its own event

    std::vector<std::string> expected;
    for (const std::string& id : c.ids) expected.push_back(id == "echo" ? echo.id : id);
    EXPECT_EQ(f.listed_ids(), expected) << c.name;
    EXPECT_EQ(f.row_ids(), expected) << c.name;
    if (!expected.empty()) {
      const window::MessageRow last = f.view.message_model().back();
      EXPECT_EQ(last.sending, c.sending) << c.name;
      if (!c.time_text.empty()) {
        EXPECT_EQ(last.time_text, c.time_text) << c.name;
      }
    }
    const bool failed = (c.answer == Answer::Failed && c.event == Event::None) || c.answer == Answer::Expired;
    EXPECT_EQ(f.view.composer_text(), failed ? "привет" : "") << c.name;
    EXPECT_EQ(f.host.request_errors.size(), c.answer == Answer::Expired ? 1u : 0u) << c.name;
  }
}

TEST(Sending, BodyAndEcho) {
  MessagesFixture f;
  f.open_with("c1", page_json("m", 1, 2));
  f.api->reply("POST /messages", Json::object());
  f.feature->on_message_menu_action("m2", "reply");
  EXPECT_EQ(f.view.reply_author(), "Анна");
  f.feature->on_send_text("\n ответ  с пробелами \t");
  const SentRequest sent = f.api->sent().back();
  ASSERT_EQ(sent.path, "/messages");
  const std::string hex = sent.body["clientMessageId"];
  EXPECT_EQ(hex.size(), 24u);
  EXPECT_EQ(hex.find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_EQ(sent.body, (Json{{"chatId", "c1"}, {"content", "ответ  с пробелами"}, {"replyToId", "m2"},
                             {"tempId", hex}, {"clientMessageId", hex}}));
  const model::MessageEntry& echo = f.feature->messages().back();
  EXPECT_EQ(echo.id, "local:" + hex);
  EXPECT_EQ(echo.sender_id, "me");
  EXPECT_EQ(echo.time_text, "сейчас");
  EXPECT_EQ(echo.reply_author, "Анна");
  EXPECT_EQ(echo.reply_text, "текст 2");
  EXPECT_EQ(f.view.composer_text(), "");
  EXPECT_EQ(f.view.reply_author(), "");
  EXPECT_FALSE(f.feature->reply_target());

  // A sticker: no text, its own keys.
  f.feature->on_send_sticker("/stickers/cats/2.webp");
  const Json sticker = f.api->sent().back().body;
  EXPECT_EQ(sticker["type"], "sticker");
  EXPECT_EQ(sticker["content"], "");
  EXPECT_EQ(sticker["fileUrl"], "/stickers/cats/2.webp");
  EXPECT_FALSE(sticker.contains("replyToId"));
  EXPECT_EQ(f.feature->messages().back().preview, "[Стикер]");
}

// The field keeps its text while the program writes nothing to it.
TEST(Sending, BlankComposerAndNoOpenChatKeepTheText) {
  MessagesFixture f;
  f.feature->on_send_text("текст без чата");
  EXPECT_FALSE(f.view.was_set("composer_text"));
  EXPECT_TRUE(f.api->sent().empty());

  f.open_with("c1", Json::array());
  f.api->clear();
  f.view.clear_calls();
  f.feature->on_send_text(" \n\t ");
  EXPECT_FALSE(f.view.was_set("composer_text"));
  EXPECT_TRUE(f.api->sent().empty());
}

TEST(Sending, TypingStopGoesBeforeThePost) {
  MessagesFixture f;
  f.open_with("c1", Json::array());
  f.host.emitted.clear();
  f.feature->on_composer_edited("п");
  f.api->on("POST /messages", [&](const SentRequest&) -> api::ApiResult<Json> {
    EXPECT_EQ(f.host.emitted_names(), (std::vector<std::string>{"typing_start", "typing_stop"}));
    return Json::object();
  });
  f.feature->on_send_text("п");
  EXPECT_EQ(f.api->sent().size(), 2u);
}

// Whatever takes the composer's text away (a send, a saved edit, a scheduled message) ends
// the typing announcement at once, or the partner sees "печатает…" for its full 6 s.
TEST(Sending, EveryWayOfSendingStopsTheTyping) {
  struct Case {
    const char* name;
    std::function<void(MessagesFixture&)> act;
  } cases[] = {
      {"send", [](MessagesFixture& f) { f.feature->on_send_text("текст"); }},
      {"edit saved",
       [](MessagesFixture& f) {
         f.feature->on_message_menu_action("own", "edit");
         f.feature->on_send_text("исправлено");
       }},
      {"scheduled", [](MessagesFixture& f) { f.feature->on_schedule_menu("h1"); }},
  };
  for (const Case& c : cases) {
    MessagesFixture f;
    f.open_with("c1", Json::array({message_json("own", "c1", "me", "было")}));
    f.api->reply("POST /messages", Json::object());
    f.api->reply("PUT /messages/own", Json::object());
    f.api->reply("POST /messages/scheduled", Json::object());
    f.host.emitted.clear();
    f.type("текст");
    c.act(f);
    f.loop.run_posted();
    EXPECT_EQ(f.host.emitted_names(), (std::vector<std::string>{"typing_start", "typing_stop"})) << c.name;
    EXPECT_EQ(f.api->sent().size(), 2u) << c.name;  // the page and the one request
  }
}

TEST(Sending, DetachedChatIsReloadedFirst) {
  MessagesFixture f;
  f.open_with("c1", page_json("m", 1, 5));
  f.api->reply("GET /chats/c1/messages?around=m1", page_json("m", 1, 40));
  f.feature->on_jump_to_message("m1");
  f.loop.run_posted();
  ASSERT_TRUE(f.feature->detached());
  f.api->clear();
  f.api->reply("POST /messages", Json::object());
  f.api->reply("GET /chats/c1/messages", page_json("m", 41, 45));
  f.loop.hold_workers = true;
  f.feature->on_send_text("новое");
  f.loop.run_workers();
  EXPECT_EQ(f.api->paths(), (std::vector<std::string>{"GET /chats/c1/messages", "POST /messages"}));
  // What was shown stays until the newest page is in; the echo goes after it.
  EXPECT_EQ(f.feature->messages().size(), 41u);
  f.loop.hold_workers = false;
  f.loop.run_posted();
  EXPECT_FALSE(f.feature->detached());
  ASSERT_EQ(f.feature->messages().size(), 6u);  // the newest page, then the echo
  EXPECT_EQ(f.feature->messages().front().id, "m41");
  EXPECT_EQ(f.feature->messages().back().text, "новое");
}

// A send the service refused (an error, or no right to write in someone else's channel) is
// never listed or announced as delivered, and its text is not lost: it goes back to the
// composer of its chat, before what was typed since, or to that chat's draft when another
// chat is open by then; its reply target comes back too.
TEST(Sending, RefusedSendGivesItsTextBack) {
  struct Case {
    const char* name;
    api::ApiError error;
    std::string toast;
  } cases[] = {
      {"500", api::ApiError::http(500, Json{{"error", "сбой"}}), "Сообщение не отправлено: сбой"},
      {"403", api::ApiError::http(403, Json{{"error", "Писать в канал может только владелец"}}),
       "Сообщение не отправлено: Писать в канал может только владелец"},
  };
  for (const Case& c : cases) {
    MessagesFixture f;
    f.open_with("c1", page_json("m", 1, 2));
    f.api->fail("POST /messages", c.error);
    f.feature->on_message_menu_action("m2", "reply");
    f.feature->on_send_text("раз");
    f.type("два");  // typed while the answer is on its way
    f.loop.run_posted();
    EXPECT_EQ(f.listed_ids(), (std::vector<std::string>{"m1", "m2"})) << c.name;
    EXPECT_EQ(f.row_ids(), (std::vector<std::string>{"m1", "m2"})) << c.name;
    EXPECT_EQ(f.view.composer_text(), "раз два") << c.name;
    ASSERT_TRUE(f.feature->reply_target()) << c.name;
    EXPECT_EQ(f.feature->reply_target()->id, "m2") << c.name;
    EXPECT_EQ(f.view.reply_author(), "Анна") << c.name;
    EXPECT_EQ(f.host.toasts.back(), c.toast) << c.name;

    // The answer comes after a switch to another chat: the text waits in the draft of its
    // own chat and is there when the user comes back.
    f.api->clear();
    f.loop.hold_workers = true;
    f.feature->on_send_text("три");
    f.open_with("c2", Json::array());
    f.loop.run_workers();
    f.loop.run_posted();
    EXPECT_EQ(f.view.composer_text(), "") << c.name;
    f.loop.hold_workers = false;
    f.open_with("c1", page_json("m", 1, 2));
    EXPECT_EQ(f.view.composer_text(), "три") << c.name;
    EXPECT_EQ(f.listed_ids(), (std::vector<std::string>{"m1", "m2"})) << c.name;
  }
}

// No answer came (the connection broke): the echo stays pending a while for the message's
// own event, and only then goes, its text back in the composer with a toast.
TEST(Sending, LostAnswerWaitsForItsEventBeforeGivingTheTextBack) {
  MessagesFixture f;
  f.open_with("c1", page_json("m", 1, 2));
  f.api->fail("POST /messages", api::ApiError::transport("Connection reset by peer"));
  f.feature->on_send_text("раз");
  f.loop.run_posted();
  f.loop.advance(4s);
  ASSERT_EQ(f.view.message_model().size(), 3u);
  EXPECT_TRUE(f.view.message_model().back().sending);
  EXPECT_EQ(f.view.composer_text(), "");
  EXPECT_TRUE(f.host.toasts.empty());
  f.loop.advance(2s);
  EXPECT_EQ(f.row_ids(), (std::vector<std::string>{"m1", "m2"}));
  EXPECT_EQ(f.view.composer_text(), "раз");
  ASSERT_FALSE(f.host.toasts.empty());
  EXPECT_EQ(f.host.toasts.back().rfind("Сообщение не отправлено: ", 0), 0u) << f.host.toasts.back();
}

// The reply bar follows what it quotes: an edit shows the new text, a delete (by the other
// side's event or the user's own) closes it with a word, and the next Enter is a plain send.
TEST(Sending, ReplyBarFollowsEditsAndDeletesOfItsMessage) {
  for (const bool own_delete : {false, true}) {
    MessagesFixture f;
    f.open_with("c1", page_json("m", 1, 2));
    f.feature->on_message_menu_action("m2", "reply");
    const std::string before = f.view.reply_preview();
    Json edited = message_json("m2", "c1", "u2", "исправленный текст");
    f.feature->message_edited(*model::read_message_entry(edited));
    EXPECT_NE(f.view.reply_preview(), before);
    EXPECT_NE(f.view.reply_preview().find("исправленный текст"), std::string::npos) << f.view.reply_preview();
    ASSERT_TRUE(f.feature->reply_target());
    if (own_delete) {
      f.api->reply("DELETE /messages/m2", Json{{"ok", true}});
      f.feature->confirmed("delete-all", "m2");
      f.loop.run_posted();
    } else {
      f.feature->message_deleted("m2");
    }
    EXPECT_FALSE(f.feature->reply_target()) << own_delete;
    EXPECT_EQ(f.view.reply_author(), "") << own_delete;
    EXPECT_EQ(f.view.reply_preview(), "") << own_delete;
    EXPECT_EQ(std::count(f.host.toasts.begin(), f.host.toasts.end(), "Сообщение, на которое вы отвечали, удалено"), 1)
        << own_delete;
    f.api->reply("POST /messages", Json::object());
    f.feature->on_send_text("после удаления");
    EXPECT_FALSE(f.api->sent().back().body.contains("replyToId")) << own_delete;
  }
}

TEST(Sending, FailedThenSuccessfulOnlyTheSecondListed) {
  MessagesFixture f;
  f.open_with("c1", Json::array());
  f.api->fail("POST /messages", api::ApiError::http(500, Json{{"error", "сбой"}}));
  f.feature->on_send_text("раз");
  f.loop.run_posted();
  f.api->on("POST /messages", [](const SentRequest& r) -> api::ApiResult<Json> {
    Json m = message_json("s2", "c1", "me", "два");
    m["clientMessageId"] = r.body["clientMessageId"];
    return m;
  });
  f.feature->on_send_text("два");
  f.loop.run_posted();
  ASSERT_EQ(f.view.message_model().size(), 1u);
  EXPECT_EQ(f.view.message_model()[0].id, "s2");
  // Settling replaced the row; the list was never rebuilt for it.
  EXPECT_EQ(f.view.times_set("replace_message_model_row"), 1u);
}

TEST(Editing, EditPathAndResults) {
  MessagesFixture f;
  Json page = page_json("m", 1, 2);
  page.push_back(message_json("own", "c1", "me", "старый\nтекст", 100));
  f.open_with("c1", page);
  f.feature->on_edit_last_message();
  EXPECT_EQ(f.feature->edited_message_id(), "own");
  EXPECT_TRUE(f.view.editing_message());
  EXPECT_EQ(f.view.composer_text(), "старый\nтекст");
  EXPECT_EQ(f.view.reply_preview(), "старый текст");
  EXPECT_TRUE(f.view.was_set("focus_composer_input"));

  f.api->reply("PUT /messages/own", Json::object());
  f.feature->on_send_text(" новый ");
  EXPECT_EQ(f.api->sent().back().body, (Json{{"content", "новый"}}));
  EXPECT_FALSE(f.view.editing_message());
  EXPECT_EQ(f.view.composer_text(), "");
  // No optimistic edit: the old text until the answer.
  EXPECT_EQ(f.feature->messages().back().text, "старый\nтекст");
  f.loop.run_posted();
  EXPECT_EQ(f.feature->messages().back().text, "новый");
  EXPECT_TRUE(f.view.message_model().back().edited);

  // A failed edit shows the error and puts the text back, in edit mode again.
  f.api->fail("PUT /messages/own", api::ApiError::transport("нет сети"));
  f.feature->on_message_menu_action("own", "edit");
  f.feature->on_send_text("ещё новее");
  f.loop.run_posted();
  EXPECT_EQ(f.host.toasts.back(), "Не удалось изменить: Нет связи с сервером (нет сети)");
  EXPECT_EQ(f.view.composer_text(), "ещё новее");
  EXPECT_EQ(f.feature->edited_message_id(), "own");
  EXPECT_EQ(f.feature->messages().back().text, "новый");
}

TEST(Editing, FailedEditDoesNotOverwriteNewText) {
  MessagesFixture f;
  f.open_with("c1", Json::array({message_json("own", "c1", "me", "a")}));
  f.api->fail("PUT /messages/own", api::ApiError::transport("x"));
  f.feature->on_message_menu_action("own", "edit");
  f.feature->on_send_text("b");
  f.type("уже другое");
  f.view.clear_calls();
  f.loop.run_posted();
  EXPECT_FALSE(f.view.was_set("composer_text"));  // the field keeps what was typed
  EXPECT_FALSE(f.feature->edited_message_id());
}

TEST(Editing, UpArrowChoosesTheNewestOwnConfirmedText) {
  struct Case {
    const char* name;
    std::vector<std::tuple<std::string, std::string, std::string, std::string>> messages;  // id, sender, kind, text
    std::optional<std::string> chosen;
  } cases[] = {
      {"newest own text", {{"a", "me", "text", "1"}, {"b", "anna", "text", "2"}}, "a"},
      {"stickers skipped", {{"a", "me", "text", "1"}, {"s", "me", "sticker", ""}}, "a"},
      {"photo with caption", {{"p", "me", "image", "подпись"}}, "p"},
      {"voice skipped", {{"v", "me", "voice", ""}}, std::nullopt},
      {"pending echo skipped", {{"a", "me", "text", "1"}, {"local:x", "me", "text", "2"}}, "a"},
      {"nothing own", {{"b", "anna", "text", "2"}}, std::nullopt},
  };
  for (const Case& c : cases) {
    MessagesFixture f;
    Json page = Json::array();
    int t = 0;
    for (const auto& [id, sender, kind, text] : c.messages) {
      Json m = message_json(id, "c1", sender, text, ++t);
      if (kind != "text") m["type"] = kind;
      page.push_back(m);
    }
    f.open_with("c1", page);
    f.feature->on_edit_last_message();
    EXPECT_EQ(f.feature->edited_message_id(), c.chosen) << c.name;
  }
}

TEST(Composer, EscapeEndsEditAndEmptiesOnlyThen) {
  MessagesFixture f;
  f.open_with("c1", Json::array({message_json("own", "c1", "me", "текст"), message_json("o", "c1", "anna", "x", 2)}));
  f.feature->on_message_menu_action("o", "reply");
  f.type("набранное");
  f.view.clear_calls();
  f.feature->on_composer_escape();
  EXPECT_FALSE(f.view.was_set("composer_text"));  // the typed text stays
  EXPECT_FALSE(f.feature->reply_target());
  f.feature->on_message_menu_action("own", "edit");
  f.feature->on_composer_escape();
  EXPECT_EQ(f.view.composer_text(), "");
  EXPECT_FALSE(f.view.editing_message());
}

// A chosen emoji goes after whatever the composer holds (empty, text, an earlier emoji, a
// trailing line break), sends nothing and gives the composer the keys.
TEST(Composer, ChosenEmojiIsAppendedAtTheEnd) {
  struct Case {
    const char* before;
    const char* emoji;
    const char* after;
  };
  const Case cases[] = {
      {"", "😀", "😀"},
      {"Привет ", "😂", "Привет 😂"},
      {"😂", "✌️", "😂✌️"},
      {"две\nстроки", "👍", "две\nстроки👍"},
  };
  for (const Case& c : cases) {
    MessagesFixture f;
    f.open_with("c1", Json::array());
    f.api->clear();
    f.type(c.before);
    f.view.clear_calls();
    f.feature->on_emoji_chosen(c.emoji);
    EXPECT_EQ(f.view.composer_text(), c.after) << c.before;
    EXPECT_TRUE(f.view.was_set("focus_composer_input")) << c.before;
    EXPECT_TRUE(f.api->sent().empty()) << c.before;
  }
}

TEST(Menu, ReplyEditCopyAndQuotes) {
  MessagesFixture f;
  Json nameless = message_json("n", "c1", "x", "без имени", 3);
  nameless["sender"] = Json{{"_id", "x"}};
  Json photo = message_json("p", "c1", "anna", "", 4);
  photo["type"] = "image";
  photo["fileUrl"] = "/uploads/p.jpg";
  std::string long_text(120, 'a');
  f.open_with("c1", Json::array({message_json("own", "c1", "me", "моё\r\nсообщение", 1),
                                 message_json("long", "c1", "anna", long_text, 2), nameless, photo}));
  struct Case {
    const char* id;
    const char* author;
    std::string quote;
  } cases[] = {{"own", "Вы", "моё  сообщение"}, {"n", "Сообщение", "без имени"}, {"long", "Анна", std::string(90, 'a')}};
  for (const Case& c : cases) {
    f.feature->on_message_menu_action(c.id, "reply");
    EXPECT_EQ(f.view.reply_author(), c.author) << c.id;
    EXPECT_EQ(f.view.reply_preview(), c.quote) << c.id;
    EXPECT_FALSE(f.view.editing_message());
  }
  f.feature->on_message_menu_action("own", "edit");
  EXPECT_FALSE(f.feature->reply_target());
  f.feature->on_message_menu_action("long", "reply");
  EXPECT_FALSE(f.feature->edited_message_id());

  f.feature->on_message_menu_action("p", "copy");
  EXPECT_EQ(f.host.clipboard.back(), "[Фото]");
  EXPECT_EQ(f.host.toasts.back(), "Текст скопирован");
  f.host.clipboard_works = false;
  f.host.toasts.clear();
  f.feature->on_message_menu_action("own", "copy");
  EXPECT_TRUE(f.host.toasts.empty());

  // Keys outside the table, and ids not listed, do nothing.
  f.api->clear();
  for (const char* key : {"unpin-all", "delete", "Reply"}) f.feature->on_message_menu_action("own", key);
  f.feature->on_message_menu_action("nope", "pin");
  EXPECT_TRUE(f.api->sent().empty());
  EXPECT_TRUE(f.host.questions.empty());
}

TEST(Menu, DeleteAskFirstThenSendTheRightRequest) {
  MessagesFixture f;
  f.open_with("c1", page_json("m", 1, 3));
  f.feature->on_message_menu_action("m2", "delete-all");
  ASSERT_EQ(f.host.questions.size(), 1u);
  EXPECT_EQ(f.host.questions[0], (std::vector<std::string>{"delete-all", "m2",
                                                            "Удалить сообщение у всех участников чата? Это нельзя отменить.",
                                                            "Удалить у всех"}));
  EXPECT_TRUE(f.api->sent().size() == 1u);  // only the first page so far
  f.feature->on_message_menu_action("m1", "delete-me");
  EXPECT_EQ(f.host.questions[1][3], "Удалить");

  f.api->reply("DELETE /messages/m2", Json::object());
  f.api->reply("POST /messages/m1/delete-for-me", Json::object());
  f.feature->confirmed("delete-all", "m2");
  f.feature->confirmed("delete-me", "m1");
  const auto sent = f.api->sent();
  EXPECT_TRUE(sent[1].body.is_null());
  EXPECT_EQ(sent[2].body, Json::object());
  f.loop.run_posted();
  EXPECT_EQ(f.listed_ids(), std::vector<std::string>{"m3"});
  EXPECT_EQ(f.row_ids(), std::vector<std::string>{"m3"});
  EXPECT_EQ(f.host.toasts, (std::vector<std::string>{"Удалено у всех", "Удалено у вас"}));

  f.api->fail("DELETE /messages/m3", api::ApiError::http(403, Json{{"error", "нельзя"}}));
  f.feature->confirmed("delete-all", "m3");
  f.loop.run_posted();
  EXPECT_EQ(f.host.toasts.back(), "Не удалось удалить: нельзя");
  EXPECT_EQ(f.listed_ids(), std::vector<std::string>{"m3"});
}

// Ids reach the service as one path segment; an unconfirmed "local:" id and ids the HTTP
// library would resolve never reach it.
TEST(Menu, IdsInPaths) {
  struct Case {
    std::string id;
    std::optional<std::string> segment;
  } cases[] = {{"a/b", "a%2Fb"}, {"q?x=1", "q%3Fx%3D1"}, {"h#1", "h%231"}, {"..", std::nullopt},
               {".", std::nullopt}, {"", std::nullopt}, {"local:abc", std::nullopt}, {"abc", "abc"}};
  for (const Case& c : cases) {
    const std::optional<api::RestCall> deletion = about_id(c.id, api::rest::delete_message);
    EXPECT_EQ(deletion ? std::optional<std::string>(deletion->path) : std::nullopt,
              c.segment ? std::optional<std::string>("/messages/" + *c.segment) : std::nullopt)
        << c.id;
    MessagesFixture f;
    Json m = message_json(c.id.empty() ? "unused" : c.id, "c1", "me", "текст");
    f.open_with("c1", Json::array({m}));
    f.api->clear();
    f.feature->on_message_menu_action(c.id, "pin");
    f.feature->on_react(c.id, "👍");
    f.feature->on_unpin_message(c.id);
    f.feature->confirmed("delete-all", c.id);
    f.feature->on_jump_to_message(c.id);
    if (!c.segment) {
      EXPECT_TRUE(f.api->sent().empty()) << c.id;
      continue;
    }
    EXPECT_EQ(f.api->paths(), (std::vector<std::string>{"POST /messages/" + *c.segment + "/pin",
                                                         "POST /messages/" + *c.segment + "/reactions",
                                                         "DELETE /messages/" + *c.segment + "/pin?mode=me",
                                                         "DELETE /messages/" + *c.segment,
                                                         "GET /chats/c1/messages?around=" + *c.segment}))
        << c.id;
  }
}

TEST(Menu, PendingEchoIsNotNamedToTheService) {
  MessagesFixture f;
  f.open_with("c1", Json::array());
  f.api->reply("POST /messages", Json::object());
  f.feature->on_send_text("ещё не отправлено");
  const std::string local = f.feature->messages().back().id;
  f.api->clear();
  for (const char* key : {"reply", "edit", "forward", "pin", "delete-me", "delete-all"})
    f.feature->on_message_menu_action(local, key);
  f.feature->on_react(local, "👍");
  EXPECT_TRUE(f.api->sent().empty());
  EXPECT_TRUE(f.host.questions.empty());
  EXPECT_FALSE(f.feature->reply_target());
  EXPECT_FALSE(f.feature->edited_message_id());
  f.feature->on_message_menu_action(local, "copy");  // copying needs no service
  EXPECT_EQ(f.host.clipboard.back(), "ещё не отправлено");
}

TEST(Pins, BarAndUnpin) {
  MessagesFixture f;
  f.host.edit_chat(0, [](model::ChatEntry& c) {
    c.pinned_messages = {{"p1", "первое"}, {"p2", "строка\nвторая"}, {"m2", "Закреплённое сообщение"}};
  });
  f.api->reply("GET /chats/c1/messages", page_json("m", 1, 3));
  f.feature->open_chat("c1");
  // While the list is empty the default text stays; the loaded page gives the preview.
  EXPECT_EQ(f.view.pinned_preview(), "Закреплённое сообщение");
  EXPECT_EQ(f.view.pinned_count(), 3);
  f.loop.run_posted();
  EXPECT_EQ(f.view.pinned_message_id(), "m2");
  EXPECT_EQ(f.view.pinned_preview(), "текст 2");

  f.api->reply("DELETE /messages/m2/pin?mode=me", Json::object());
  f.feature->on_unpin_message("m2");
  f.loop.run_posted();
  EXPECT_EQ(f.view.pinned_preview(), "строка вторая");
  EXPECT_EQ(f.view.pinned_count(), 2);
  EXPECT_EQ(f.host.toasts.back(), "Сообщение откреплено у вас");

  // An unpin answered after another chat opened changes the list where it was clicked.
  f.api->reply("DELETE /messages/p2/pin?mode=me", Json::object());
  f.loop.hold_workers = true;
  f.feature->on_unpin_message("p2");
  f.api->reply("GET /chats/c2/messages", Json::array());
  f.feature->open_chat("c2");
  f.loop.run_workers();
  f.loop.run_posted();
  EXPECT_EQ(f.host.chat_list[0].pinned_messages.size(), 1u);
  EXPECT_EQ(f.view.pinned_count(), 0);

  f.api->reply("POST /messages/m1/pin", Json::object());
  f.feature->open_chat("c1");
  f.loop.run_workers();
  f.loop.run_posted();
  f.feature->on_message_menu_action("m1", "pin");
  f.loop.run_workers();
  f.loop.run_posted();
  EXPECT_EQ(f.host.toasts.back(), "Сообщение закреплено");
  EXPECT_EQ(f.view.pinned_count(), 1);  // the bar waits for the service's event
}

// The menu of a message the chat has pinned unpins it (for the user, as the bar's button);
// a "pin" of it, from a menu opened before the pin was known, sends nothing: a second pin
// would only add a second notice of it to the chat.
TEST(Pins, AMessagePinnedAlreadyIsUnpinnedFromItsMenuNeverPinnedTwice) {
  MessagesFixture f;
  f.host.edit_chat(0, [](model::ChatEntry& c) { c.pinned_messages = {{"m2", "текст 2"}}; });
  f.open_with("c1", page_json("m", 1, 3));
  ASSERT_EQ(f.view.pinned_message_id(), "m2");
  EXPECT_EQ(f.view.pinned_message_ids(), (std::vector<std::string>{"m2"}));
  const std::size_t sent_before = f.api->sent().size();
  f.feature->on_message_menu_action("m2", "pin");
  f.loop.run_workers();
  f.loop.run_posted();
  EXPECT_EQ(f.api->sent().size(), sent_before);

  f.api->reply("DELETE /messages/m2/pin?mode=me", Json::object());
  f.feature->on_message_menu_action("m2", "unpin");
  f.loop.run_workers();
  f.loop.run_posted();
  ASSERT_EQ(f.api->sent().size(), sent_before + 1);
  EXPECT_EQ(f.api->sent().back().method + " " + f.api->sent().back().path, "DELETE /messages/m2/pin?mode=me");
  EXPECT_EQ(f.view.pinned_message_id(), "");
  EXPECT_TRUE(f.view.pinned_message_ids().empty());
  EXPECT_EQ(f.host.toasts.back(), "Сообщение откреплено у вас");
}

TEST(Reactions, AnswerReplacesTheList) {
  MessagesFixture f;
  f.open_with("c1", page_json("m", 1, 2));
  f.api->reply("POST /messages/m1/reactions", Json{{"reactions", Json::array({Json{{"emoji", "👍"}, {"users", {"me"}}}})}});
  f.feature->on_react("m1", "👍");
  f.loop.run_posted();
  EXPECT_EQ(f.api->sent().back().body, (Json{{"emoji", "👍"}}));
  ASSERT_EQ(f.view.message_model()[0].reactions.size(), 1u);
  EXPECT_TRUE(f.view.message_model()[0].reactions[0].mine);

  f.api->reply("POST /messages/m1/reactions", Json{{"reactions", Json::array()}});
  f.feature->on_react("m1", "👍");
  f.loop.run_posted();
  EXPECT_TRUE(f.view.message_model()[0].reactions.empty());

  f.api->reply("POST /messages/m1/reactions", Json{{"ok", true}});  // no list: unchanged
  f.feature->message_edited(model::MessageEntry{});                 // (no effect either)
  f.feature->on_react("m1", "🔥");
  f.loop.run_posted();
  EXPECT_TRUE(f.view.message_model()[0].reactions.empty());

  f.api->fail("POST /messages/m1/reactions", api::ApiError::transport("x"));
  f.feature->on_react("m1", "🔥");
  f.loop.run_posted();
  EXPECT_EQ(f.host.toasts.back(), "Реакция не поставлена: Нет связи с сервером (x)");
}

TEST(Polls, VoteOnlyOnOpenPolls) {
  MessagesFixture f;
  Json open_poll = message_json("p1", "c1", "anna", "", 1);
  open_poll["type"] = "poll";
  open_poll["poll"] = Json{{"question", "?"}, {"options", Json::array({Json{{"text", "a"}}, Json{{"text", "b"}}})}};
  Json closed = open_poll;
  closed["_id"] = "p2";
  closed["createdAt"] = service_time(2);
  closed["poll"]["closed"] = true;
  f.open_with("c1", Json::array({open_poll, closed, message_json("t", "c1", "anna", "x", 3)}));
  f.host.emitted.clear();
  f.feature->on_poll_vote("p1", 7);  // the index goes out as chosen
  f.feature->on_poll_vote("p2", 0);
  f.feature->on_poll_vote("t", 0);
  f.feature->on_poll_vote("nope", 0);
  ASSERT_EQ(f.host.emitted.size(), 1u);
  EXPECT_EQ(f.host.emitted[0].name, "poll_vote");
  EXPECT_EQ(f.host.emitted[0].payload, (Json{{"messageId", "p1"}, {"optionIndex", 7}}));
}

}  // namespace
}  // namespace zz::messages::test
