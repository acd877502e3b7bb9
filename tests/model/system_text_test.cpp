/*
 * Checks how a system message's code and its systemMeta turn into the Russian line a user reads.
 * Table-driven cases build a message as JSON and call system_message_text and is_system_message
 * directly, or go through read_message_entry and read_chat_entry to see the same line arrive in
 * the message record and in the chat preview. The wording for a pinned target is tested separately
 * through pin_target_text, which takes the meta object alone. The expected texts are compared byte
 * for byte, so a change of wording in the model has to be repeated here.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <nlohmann/json.hpp>

#include "model/chat.h"
#include "model/message.h"
#include "model/system_text.h"

namespace zz::model {
namespace {

// Text that is not JSON gives a discarded value here, not an exception.
Json message_json(const std::string& text) { return Json::parse(text, nullptr, false); }

// A system message with this content and meta, from a sender named "Вера".
Json system_message(const std::string& content, const std::string& meta = "{}") {
  // The content goes through dump() so that it is quoted and escaped, which the padded codes with
  // their tab and newline need. The meta is pasted in as it stands and must therefore already be
  // valid JSON.
  return message_json(R"({"type": "system", "sender": {"_id": "u9", "name": "Вера"}, "content": )" +
               Json(content).dump() + R"(, "systemMeta": )" + meta + "}");
}

TEST(SystemMessageText, EveryKnownCodeHasItsText) {
  // One meta serves all the codes, and each text takes only the values it needs. The values are
  // deliberately untidy: the entity in newValue must come out as a plain "&", and the spaces and
  // line break in targetText must shrink to «встреча в пять». Since actorName is given, the
  // sender's name "Вера" must not appear in any text.
  const std::string meta =
      R"({"actorName": "Олег", "targetName": "Ирину", "newValue": "Клуб &amp; Ко",
          "targetType": "text", "targetText": "  встреча\n в  пять "})";
  struct Case {
    std::string code, text;
  };
  // Several codes share a text, such as declined and rejected, or the two spellings of cancelled.
  // A plain sys_call_video reads as an incoming call.
  const Case cases[] = {
      {"sys_join", "Новый участник: Олег (по ID)"},
      {"sys_join_link", "Новый участник: Олег (по ссылке)"},
      {"sys_join_approved", "Новый участник: Олег (заявка одобрена)"},
      {"sys_leave", "Олег покинул(а) группу"},
      {"sys_user_add", "Олег добавил(а) Ирину"},
      {"sys_user_kick", "Олег исключил(а) Ирину"},
      {"sys_group_create", "Олег создал(а) группу"},
      {"sys_group_avatar", "Олег изменил(а) фото группы"},
      {"sys_group_rename", "Олег изменил(а) название группы на «Клуб & Ко»"},
      {"sys_group_desc", "Олег изменил(а) описание группы"},
      {"sys_msg_pinned", "Олег закрепил(а) «встреча в пять»"},
      {"sys_msg_unpinned", "Олег открепил(а) «встреча в пять»"},
      {"sys_msg_created", "Чат создан"},
      {"sys_msg_renamed", "Название чата изменено"},
      {"sys_msg_avatar_changed", "Фото чата обновлено"},
      {"sys_msg_added", "Участник добавлен"},
      {"sys_msg_removed", "Участник удалён"},
      {"sys_msg_left", "Покинул чат"},
      {"sys_msg_joined", "Присоединился к чату"},
      {"sys_msg_promoted", "Назначен администратором"},
      {"sys_msg_demoted", "Права администратора сняты"},
      {"sys_call_incoming", "Входящий звонок"},
      {"sys_call_outgoing", "Исходящий звонок"},
      {"sys_call_missed", "Пропущенный звонок"},
      {"sys_call_missed_incoming", "Пропущенный звонок"},
      {"sys_call_missed_outgoing", "Неотвеченный исходящий звонок"},
      {"sys_call_declined", "Звонок отклонён"},
      {"sys_call_rejected", "Звонок отклонён"},
      {"sys_call_canceled", "Отменённый звонок"},
      {"sys_call_cancelled", "Отменённый звонок"},
      {"sys_call_ended", "Звонок завершён"},
      {"sys_call_completed", "Звонок завершён"},
      {"sys_call_audio", "Аудиозвонок"},
      {"sys_call_video", "Входящий видеозвонок"},
      {"sys_call_video_incoming", "Входящий видеозвонок"},
      {"sys_call_video_outgoing", "Исходящий видеозвонок"},
      {"sys_call_video_missed", "Пропущенный видеозвонок"},
      {"sys_call_group", "Групповой звонок"},
      {"sys_call_group_video", "Групповой видеозвонок"},
      {"sys_group_call_started", "Начался групповой звонок"},
      {"sys_group_call_ended", "Групповой звонок завершён"},
      {"sys_group_call_invite", "Приглашение в групповой звонок"},
      {"sys_broadcast_started", "Начался эфир"},
      {"sys_broadcast_ended", "Эфир завершён"},
  };
  // What the user reads: the system line in the chat (the message's record) and the chat's
  // preview in the list, from the message as the service sends it; the code may come padded
  // with white space.
  for (const Case& c : cases) {
    // Runs each case twice, with the bare code and with the padded one; both must give the same
    // text.
    for (const std::string& code : {c.code, " \t" + c.code + "\n"}) {
      Json message = system_message(code, meta);
      // The helper writes no id, so the message gets one before it is read as a record.
      message["_id"] = "m1";
      const std::optional<MessageEntry> entry = read_message_entry(message);
      ASSERT_TRUE(entry.has_value()) << code;
      EXPECT_EQ(entry->kind, "system") << code;
      EXPECT_EQ(entry->text, c.text) << code;
      EXPECT_EQ(entry->preview, c.text) << code;
      // The same message becomes the chat's last one. The second argument equals the sender id set
      // by the helper, and the preview must still be the bare system line with nothing put before
      // it.
      const std::optional<ChatEntry> chat = read_chat_entry(Json{{"_id", "c1"}, {"lastMessage", message}}, "u9");
      ASSERT_TRUE(chat.has_value()) << code;
      EXPECT_EQ(chat->preview, c.text) << code;
    }
  }
}

TEST(SystemMessageText, ValuesFallBackWhenMetaIsMissing) {
  struct Case {
    std::string message;
    std::string text;
  };
  // An empty actorName counts as missing, and a meta that is not an object counts as having no
  // values, so both names in the kick line become generic words. A rename without newValue loses
  // its quoted part, whereas an empty newValue for the description switches the verb from changed
  // to deleted. Entities are decoded in names from the sender as well as from the meta.
  const Case cases[] = {
      // actor: actorName, else the sender object's display name, else "Участник"
      {R"({"type": "system", "content": "sys_leave", "sender": {"username": "vera &amp; co"}})",
       "vera & co покинул(а) группу"},
      {R"({"type": "system", "content": "sys_leave", "sender": "u9"})", "Участник покинул(а) группу"},
      {R"({"type": "system", "content": "sys_leave", "systemMeta": {"actorName": ""}})",
       "Участник покинул(а) группу"},
      {R"({"type": "system", "content": "sys_user_kick", "systemMeta": "oops"})",
       "Участник исключил(а) участника"},
      {R"({"content": "sys_group_rename", "systemMeta": {"actorName": "Ян"}})",
       "Ян изменил(а) название группы"},
      {R"({"content": "sys_group_desc", "systemMeta": {"actorName": "Ян", "newValue": ""}})",
       "Ян удалил(а) описание группы"},
      {R"({"content": "sys_user_add", "systemMeta": {"actorName": "&lt;b&gt;", "targetName": "&quot;Q&quot;"}})",
       "<b> добавил(а) \"Q\""},
  };
  for (const Case& c : cases) EXPECT_EQ(system_message_text(message_json(c.message)), c.text) << c.message;
}

TEST(SystemMessageText, WhichMessagesAreSystemMessages) {
  struct Case {
    std::string message;
    // Empty optional means an ordinary message; an empty string means a system message that has
    // nothing to show. The two must stay distinct, as {"type": "system"} and a bare "sys_" give
    // the latter.
    std::optional<std::string> text;
  };
  // Either the exact type "system" or content starting with "sys_" is enough, so an image carrying
  // a code still counts. Known codes match whole and by case; an unknown one loses its leading
  // "sys_" and "sys_msg_" prefixes, repeated ones too, and its underscores become spaces:
  // "sys_msg_sys_msg_x_y" gives "x y". The pin and unpin actions in the meta count only when
  // content is empty or absent, and they ignore case.
  const Case cases[] = {
      {R"({"type": "text", "content": "hello"})", std::nullopt},
      {R"({"content": "hello"})", std::nullopt},
      {R"({"type": "System", "content": "hello"})", std::nullopt},
      {R"({"text": "sys_call_missed"})", std::nullopt},  // only "content" holds a code
      {R"({"type": "image", "content": "sys_call_missed"})", "Пропущенный звонок"},
      {R"({"type": "system", "content": "hello_big world"})", "hello big world"},
      {R"({"type": "system"})", ""},
      {R"({"content": "sys_msg_some_thing"})", "some thing"},
      {R"({"content": "sys_sys_thing"})", "thing"},
      {R"({"content": "sys_msg_sys_msg_x_y"})", "x y"},
      {R"({"content": "sys_msg_sys_x"})", "x"},
      {R"({"content": "sys_"})", ""},
      {R"({"content": "sys_call_missed_twice"})", "call missed twice"},
      {R"({"content": "SYS_CALL_MISSED", "type": "system"})", "SYS CALL MISSED"},
      {R"({"content": "", "systemMeta": {"action": "PIN", "actorName": "Ян"}})",
       "Ян закрепил(а) сообщение"},
      {R"({"systemMeta": {"action": "unpin", "targetType": "poll"}})", "Участник открепил(а) опрос"},
      {R"({"content": "sys_call_ended", "systemMeta": {"action": "pin"}})", "Звонок завершён"},
      {R"({"content": "hi", "systemMeta": {"action": "pin"}})", "hi"},
      {R"({"systemMeta": {"action": "pinned"}})", std::nullopt},
      {R"([1, 2])", std::nullopt},
      {R"("sys_call_missed")", std::nullopt},
      // Values that are not texts are printed as JSON and never read as a code or a kind.
      {R"({"content": 5, "type": ["system"]})", std::nullopt},
      {R"({"content": ["sys_call_missed"]})", std::nullopt},
      {R"({"content": {"sys_x": 1}, "systemMeta": {"action": ["pin"]}})", std::nullopt},
      {R"({"content": "\u00a0sys_call_missed"})", "Пропущенный звонок"},
      // White space before a code, of each first byte it can start with; other texts.
      {R"({"content": " \t\r\nsys_call_missed"})", "Пропущенный звонок"},
      {R"({"content": "\u0085sys_call_missed"})", "Пропущенный звонок"},
      {R"({"content": "\u1680\u2003\u3000sys_call_missed"})", "Пропущенный звонок"},
      {R"({"content": "\u2028\u202f\u205fsys_call_missed"})", "Пропущенный звонок"},
      {R"({"content": "\u200bsys_call_missed"})", std::nullopt},  // a zero width space is no white space
      {R"({"content": "\u00e9sys_call_missed"})", std::nullopt},
      {R"({"content": "ssys_call_missed"})", std::nullopt},
      {R"({"content": "\u00a0"})", std::nullopt},
      {R"({"systemMeta": {"action": "\u0130N"}})", std::nullopt},
  };
  for (const Case& c : cases) {
    const Json message = message_json(c.message);
    EXPECT_EQ(system_message_text(message), c.text) << c.message;
    // Both functions must agree on every input, including those whose text is empty, so a change
    // to the rule in one has to be matched in the other.
    EXPECT_EQ(is_system_message(message), c.text.has_value()) << c.message;
  }
}

TEST(PinTargetText, WordsByKindOfTheTarget) {
  const std::string hundred(100, 'x');
  // Built in a loop because the letter takes two bytes in UTF-8, and the string constructor that
  // repeats a char can only repeat single bytes.
  const std::string cyrillic_hundred = [] {
    std::string s;
    for (int i = 0; i < 100; ++i) s += "ж";
    return s;
  }();
  // The expected remainder after the cut: 69 letters, which are 138 bytes. A limit counted in
  // bytes would give a different length and fail.
  const std::string cyrillic_69 = [] {
    std::string s;
    for (int i = 0; i < 69; ++i) s += "ж";
    return s;
  }();
  struct Case {
    std::string meta, text;
  };
  // A text target is quoted, with targetText tried before newValue, white space collapsed and
  // entities decoded once, so "&amp;lt;" becomes "&lt;". A quote of 72 characters stays whole,
  // while one of 100 is cut to 69 plus three dots, 72 again. File names keep their entities. Kinds
  // ignore case, and an unknown or missing kind gives the target's text without quotation marks,
  // or the general word for a message if there is none.
  const Case cases[] = {
      {R"({"targetType": "text", "targetText": "hi"})", "«hi»"},
      {R"({"targetType": "text", "newValue": " a\r\n  b\tc "})", "«a b c»"},
      {R"({"targetType": "text", "targetText": "", "newValue": "from new"})", "«from new»"},
      {R"({"targetType": "text", "targetText": "a &amp;lt; b"})", "«a &lt; b»"},
      {R"({"targetType": "text"})", "сообщение"},
      {R"({"targetType": "text", "targetText": ")" + hundred + R"("})",
       "«" + std::string(69, 'x') + "...»"},
      {R"({"targetType": "text", "targetText": ")" + std::string(72, 'x') + R"("})",
       "«" + std::string(72, 'x') + "»"},
      {R"({"targetType": "text", "targetText": ")" + cyrillic_hundred + R"("})",
       "«" + cyrillic_69 + "...»"},
      {R"({"targetType": "file", "targetFileName": "a&amp;b.pdf"})", "файл «a&amp;b.pdf»"},
      {R"({"targetType": "file"})", "файл"},
      {R"({"targetType": "poll", "targetText": "q"})", "опрос"},
      {R"({"targetType": "Image"})", "фото"},
      {R"({"targetType": "video"})", "видео"},
      {R"({"targetType": "voice"})", "голосовое сообщение"},
      {R"({"targetType": "audio"})", "голосовое сообщение"},
      {R"({"targetType": "p2p_audio"})", "голосовое сообщение"},
      {R"({"targetType": "sticker"})", "стикер"},
      {R"({"targetType": "p2p_video"})", "видеокружок"},
      {R"({"targetType": "video_note"})", "видеокружок"},
      {R"({"targetType": " text ", "targetText": "quote"})", "quote"},  // not trimmed: an unknown kind
      {R"({"targetType": "location", "targetText": "quote"})", "quote"},
      {R"({"targetText": "quote"})", "quote"},
      {R"({})", "сообщение"},
      {R"(null)", "сообщение"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(pin_target_text(message_json(c.meta)), c.text) << c.meta;
  }
}

}  // namespace
}  // namespace zz::model
