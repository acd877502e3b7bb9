/*
 * Writes a fixed set of messages as JSON and sends them through the same steps as received ones:
 * model::read_message_list turns the array into entries, and format_message_row turns an entry
 * into a row. Two made-up users send them, one standing for the signed-in user. The order of the
 * array matters to the caller, since MessagesFeature::show_row_samples cuts the result from its
 * end. Nothing is kept between calls.
 */
#include "messages/message_row_samples.h"

#include <nlohmann/json.hpp>

#include "messages/message_row.h"
#include "model/message.h"

namespace zz::messages {

std::vector<window::MessageRow> message_row_samples() {
  using model::Json;
  // This id has to stay equal to context.own_user_id below: it is what makes a sample, a reader or
  // a poll vote the user's own.
  const Json me = {{"_id", "u-sample-me"}, {"name", "Я"}};
  const Json other = {{"_id", "u-sample"}, {"name", "Собеседник"}, {"avatar", "/uploads/sample/avatar.png"}};
  // One vote on the first option and none on the second, so both an answered and an empty option
  // are drawn. Json::array() is spelled out for the second because empty braces would not make an
  // array.
  const Json poll = {{"question", "Опрос"},
                     {"multipleChoice", false},
                     {"closed", false},
                     {"anonymous", false},
                     {"options", Json::array({Json{{"text", "Да"}, {"votes", {"u-sample-me"}}},
                                              Json{{"text", "Нет"}, {"votes", Json::array()}}})}};
  // A copy, so the votes stay the same and the two polls differ just in these three flags.
  Json closed_poll = poll;
  closed_poll["closed"] = true;
  closed_poll["multipleChoice"] = true;
  closed_poll["anonymous"] = true;
  // Ordered from the plainest row to the richest, so that each step makes few components
  // for the first time.
  const Json list = {
      {{"_id", "sample-1"}, {"sender", other}, {"content", "Текст"}},
      {{"_id", "sample-2"}, {"sender", me}, {"content", "Текст\nв две строки"}, {"readBy", {"u-sample"}}},
      {{"_id", "sample-3"}, {"sender", other}, {"type", "system"}, {"content", "sys_join"}},
      {{"_id", "sample-4"}, {"sender", me}, {"content", "Ссылка: https://example.com/a?q=1 &amp; &lt;b&gt;"}, {"isEdited", true}},
      {{"_id", "sample-5"}, {"sender", other}, {"content", "Ответ"}, {"forwardedFrom", me},
       {"replyTo", {{"_id", "sample-1"}, {"sender", other}, {"content", "Текст"}}}},
      {{"_id", "sample-6"}, {"sender", me}, {"content", "Реакции"},
       {"reactions", {{{"emoji", "👍"}, {"users", {"u-sample-me", "u-sample"}}}, {{"emoji", "❤"}, {"users", {"u-sample"}}}}}},
      {{"_id", "sample-7"}, {"sender", other}, {"type", "image"}, {"fileUrl", "/uploads/sample/photo.png"},
       {"mediaWidth", 320}, {"mediaHeight", 240}, {"content", "Подпись"}},
      {{"_id", "sample-8"}, {"sender", me}, {"type", "sticker"}, {"fileUrl", "/uploads/sample/sticker.png"}},
      {{"_id", "sample-9"}, {"sender", other}, {"type", "gif"}, {"fileUrl", "/uploads/sample/photo.png"}},
      {{"_id", "sample-10"}, {"sender", other}, {"type", "video"}, {"fileUrl", "/uploads/sample/clip.mp4"},
       {"mediaWidth", 320}, {"mediaHeight", 240}, {"duration", "0:05"}},
      {{"_id", "sample-11"}, {"sender", me}, {"type", "circle"}, {"fileUrl", "/uploads/sample/round.mp4"}, {"duration", "0:05"}},
      {{"_id", "sample-12"}, {"sender", other}, {"type", "voice"}, {"fileUrl", "/uploads/sample/voice.wav"},
       {"duration", "0:05"}},
      {{"_id", "sample-13"}, {"sender", me}, {"type", "file"}, {"fileUrl", "/uploads/sample/file.pdf"},
       {"fileName", "файл.pdf"}, {"size", 1024}},
      {{"_id", "sample-14"}, {"sender", other}, {"type", "poll"}, {"poll", poll}},
      {{"_id", "sample-15"}, {"sender", me}, {"type", "poll"}, {"poll", closed_poll}},
      {{"_id", "sample-16"}, {"sender", other}, {"type", "location"}, {"content", "Место"}},
      {{"_id", "sample-17"}, {"sender", me}, {"type", "call_log"}},
  };
  // The least a row needs here: who the user is and that the chat is a group. The other fields
  // keep their defaults.
  RowContext context;
  context.own_user_id = "u-sample-me";
  context.open_chat_is_group = true;
  std::vector<window::MessageRow> rows;
  // A list the reader refuses gives an empty result instead of an error, so a bad sample costs the
  // warm-up and nothing else.
  for (const model::MessageEntry& e : model::read_message_list(list).value_or(std::vector<model::MessageEntry>{}))
    rows.push_back(format_message_row(context, e, false));
  return rows;
}

}  // namespace zz::messages
