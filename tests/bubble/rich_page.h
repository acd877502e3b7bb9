/*
 * Builds a chat history as JSON and turns it into display rows. rich_history writes the same run
 * of 26 messages twice, first from another user and then from the own user, adds one system
 * message and returns the newest part of those 53. rich_rows passes that page through
 * read_message_list and format_message_row, keeping its order. The two functions share the user id
 * "u-me": the history uses it as a sender and the row context names it as the own user, so both
 * must change together.
 */
#pragma once

// The first page of a group chat that holds every kind of message a bubble shows, as the
// service double's chat "Все виды сообщений" sends it (its newest 30 messages): the history
// answer read by the program's own reader and made into rows by its own row producer, for
// the benchmarks and screenshots of a rich chat.

#include <nlohmann/json.hpp>

#include <cstdio>
#include <string>
#include <vector>

#include "messages/message_row.h"
#include "model/message.h"

namespace zz::test {

// The page's messages as the service sends them, oldest first, `count` from the newest.
inline model::Json rich_history(std::size_t count = 30) {
  using model::Json;
  const Json me = {{"_id", "u-me"}, {"name", "Демо Пользователь"}};
  const Json anna = {{"_id", "u-anna"}, {"name", "Анна Смирнова"}, {"avatar", "/uploads/a/avatar.png"}};
  const Json boris = {{"_id", "u-boris"}, {"name", "Борис Пастернак"}};
  Json list = Json::array();
  int n = 0;
  // Stamps a message with the next id and time and returns the id, so that a later message can
  // reply to it. The fields are taken by value, which leaves the caller's object untouched.
  const auto add = [&](const Json& sender, Json fields) {
    ++n;
    char id[32];
    // Twenty fixed characters and four hex digits make a 24-character id; message 27 ends in 001b.
    std::snprintf(id, sizeof id, "6650c000000000000000%04x", n);
    char at[64];
    // One minute per message keeps the times rising with the list order: message 53 is at 08:53,
    // and a 60th would be at 09:00.
    std::snprintf(at, sizeof at, "2026-03-01T%02d:%02d:00.000Z", 8 + n / 60, n % 60);
    fields["_id"] = id;
    fields["createdAt"] = at;
    fields["sender"] = sender;
    list.push_back(fields);
    return std::string(id);
  };
  Json many = Json::array();
  for (int i = 0; i < 12; ++i) many.push_back("u-many" + std::to_string(i));
  // The list holds copies of the two senders, and the comparison below still works because Json
  // compares by value.
  for (const Json& from : {anna, me}) {
    const bool mine = from == me;
    const Json read = mine ? Json{{"readBy", {"u-me", "u-anna"}}} : Json::object();
    // Merges the read marks into a copy of the fields. For the other user's messages the marks are
    // an empty object, so nothing is added.
    const auto with_read = [&](Json fields) {
      fields.update(read);
      return fields;
    };
    const std::string first = add(from, with_read({{"content", "Привет! Это обычное сообщение."}}));
    add(from, with_read({{"content", "Несколько строк:\nвторая\nтретья"}}));
    add(from, {{"content", "Ссылка: https://example.com/a/very/long/link/that/does/not/fit/on/one/line/at/all/anywhere?q=1"}});
    // These two texts are sent with HTML entities: decoded once, they read as Tom & Jerry and as a
    // literal b tag around x.
    add(from, {{"content", "Tom &amp; Jerry"}});
    add(from, {{"content", "&lt;b&gt;x&lt;/b&gt;"}});
    add(from, with_read({{"type", "image"}, {"fileUrl", "/uploads/p/photo.png"}, {"mediaWidth", 320}, {"mediaHeight", 240},
                         {"content", "Фото с подписью"}}));
    add(from, {{"type", "sticker"}, {"fileUrl", "/uploads/s/sticker.png"}});
    // The size comes as strings here and as numbers elsewhere, and the videos below give their
    // duration both as "1:05" and as 30, so the reader meets both forms.
    add(from, {{"type", "gif"}, {"fileUrl", "/uploads/p/photo.png"}, {"mediaWidth", "320"}, {"mediaHeight", "240"}});
    add(from, {{"type", "video"}, {"fileUrl", "/uploads/v/clip.mp4"}, {"mediaWidth", 1920}, {"mediaHeight", 1080}, {"duration", "1:05"}});
    add(from, {{"type", "video"}, {"fileUrl", "/uploads/v/plain.mp4"}, {"duration", 30}});
    add(from, {{"type", "circle"}, {"fileUrl", "/uploads/v/round.mp4"}, {"duration", "0:15"}});
    add(from, {{"type", "voice"}, {"fileUrl", "/uploads/v/voice.wav"}, {"duration", "0:07"}});
    add(from, {{"type", "file"}, {"fileUrl", "/uploads/f/report.pdf"}, {"fileName", "отчёт за квартал.pdf"}, {"size", 1258291}});
    add(from, {{"type", "file"}, {"fileUrl", "/uploads/f/blob"}});
    // An option without votes is given Json::array() explicitly, because empty braces would not
    // produce an array.
    const auto option = [](const char* text, Json votes) { return Json{{"text", text}, {"votes", std::move(votes)}}; };
    add(from, {{"type", "poll"},
               {"poll", {{"question", "Когда встречаемся?"}, {"multipleChoice", false}, {"closed", false}, {"anonymous", false},
                         {"options", {option("Утром", {"u-anna"}), option("Вечером", {"u-me", "u-boris"})}}}}});
    add(from, {{"type", "poll"},
               {"poll", {{"question", "Закрытый опрос"}, {"multipleChoice", false}, {"closed", true}, {"anonymous", false},
                         {"options", {option("Да", {"u-boris"}), option("Нет", Json::array())}}}}});
    add(from, {{"type", "poll"},
               {"poll", {{"question", "Что взять с собой?"}, {"multipleChoice", true}, {"closed", false}, {"anonymous", true},
                         {"options", {option("Чай", {"u-me", "u-anna"}), option("Кофе", {"u-me"}), option("Печенье", Json::array())}}}}});
    // Nobody has voted, so the total is zero and a share cannot be found by dividing by it.
    add(from, {{"type", "poll"},
               {"poll", {{"question", "Без голосов"}, {"multipleChoice", false}, {"closed", false}, {"anonymous", false},
                         {"options", {option("Первый", Json::array()), option("Второй", Json::array())}}}}});
    // A poll message without the poll object itself.
    add(from, {{"type", "poll"}, {"content", ""}});
    add(from, {{"type", "location"}, {"content", "Встречаемся здесь"}});
    add(from, {{"type", "call_log"}});
    add(from, {{"type", "checklist"}});
    add(from, {{"content", "Пересланное сообщение"}, {"forwardedFrom", boris}});
    // The quote carries its own author and text, which matters when the page is cut: with 30
    // messages the first reply stays while the message it answers is dropped.
    add(from, {{"content", "Ответ на первое"},
               {"replyTo", {{"_id", first}, {"sender", anna}, {"content", "Привет! Это обычное сообщение."}}}});
    add(from, {{"content", "С реакциями"},
               {"reactions", {{{"emoji", "👍"}, {"users", {"u-me", "u-anna", "u-boris"}}},
                              {{"emoji", "❤"}, {"users", {"u-anna"}}},
                              {{"emoji", "🔥"}, {"users", many}}}}});
    add(from, with_read({{"content", "Исправленное сообщение"}, {"isEdited", true}}));
  }
  add(anna, {{"type", "system"}, {"content", "sys_join"}});
  Json page = Json::array();
  // The sizes are unsigned, so the comparison comes before the subtraction to keep it from
  // wrapping when count exceeds the list. With 30 of 53 the page starts at index 23: three
  // messages from the first run, all 26 of the second and the system message.
  const std::size_t from = list.size() > count ? list.size() - count : 0;
  for (std::size_t i = from; i < list.size(); ++i) page.push_back(list[i]);
  return page;
}

// The rows the program shows for that page in the open group chat of the user "u-me", before
// any picture has arrived.
inline std::vector<window::MessageRow> rich_rows(std::size_t count = 30) {
  messages::RowContext context;
  context.own_user_id = "u-me";
  context.open_chat_is_group = true;
  std::vector<window::MessageRow> rows;
  const std::vector<model::MessageEntry> entries = model::read_message_list(rich_history(count)).value();
  for (const model::MessageEntry& e : entries) rows.push_back(messages::format_message_row(context, e, false));
  return rows;
}

}  // namespace zz::test
