/*
 * Schedules the composer's text for the open chat, and lists, sends early or deletes messages
 * already scheduled. A menu action either opens the list in the shared picker or checks the text,
 * works out the moment and posts the request. The rows of the last answer stay in listed_, so a
 * day change can rewrite their time lines without asking the service, and openings_ ties each
 * answer to the opening that asked for it. A row click only raises a question; run carries out the
 * send or delete for an id.
 */
#include "messages/scheduled_messages.h"

#include <chrono>
#include <ctime>

#include "api/api_error.h"
#include "chats/chat_store.h"
#include "messages/composer.h"
#include "messages/schedule.h"
#include "model/json_access.h"
#include "model/list_records.h"
#include "model/text.h"
#include "window/messages_view.h"

namespace zz::messages {

namespace {

using Outcome = api::ApiResult<Json>;

}  // namespace

ScheduledMessages::ScheduledMessages(MessagesContext& ctx, Composer& composer) : ctx_(ctx), composer_(composer) {}

void ScheduledMessages::menu(const std::string& action) {
  if (action == "list") {
    open_list();
    return;
  }
  // The list above needs no open chat; scheduling does, because the text belongs to one.
  if (!ctx_.open_chat_id()) return;
  const std::string text = std::string(model::trim_white_space(composer_.text()));
  if (text.empty()) {
    ctx_.host.show_toast("Сначала напишите сообщение");
    return;
  }
  // Counts characters, not bytes: 2000 Cyrillic letters take 4000 bytes in UTF-8 and still pass,
  // while 2001 are refused.
  if (model::utf8_length(text) > kScheduledTextLimit) {
    ctx_.host.show_toast("Отложенное сообщение — до 2000 символов");
    return;
  }
  std::optional<ScheduleTarget> target = schedule_target(action, ctx_.threads.wall_now());
  // An unknown key or a moment too close ends here without a toast, before the composer is told
  // anything, so the typed text stays as it was.
  if (!target) return;
  // Copied, since another chat may be open by the time the service answers.
  const std::string chat_id = *ctx_.open_chat_id();
  composer_.text_scheduled(chat_id);
  Json body{{"chatId", chat_id},
            {"clientUtcOffsetMinutes", target->utc_offset_minutes},
            {"messageText", text},
            {"scheduledAt", target->scheduled_at}};
  ctx_.call_service(api::rest::schedule_message(std::move(body)),
                    [this, label = target->label, chat_id, text](const Outcome& o) {
                      if (o) {
                        ctx_.host.show_toast("Сообщение будет отправлено " + label);
                        return;
                      }
                      // The composer was told of the scheduling before the request went out, so a
                      // failure hands the trimmed text back under the chat it was written for,
                      // open or not.
                      composer_.restore(chat_id, text);
                      ctx_.host.show_toast("Не удалось запланировать: " + api::api_error_text(o.error()));
                    });
}

void ScheduledMessages::open_list() {
  // With the old rows gone, a day change during loading finds nothing to redraw and cannot put
  // them into the new picker.
  listed_.clear();
  ctx_.host.open_picker(model::PickerMode::scheduled, "Отложенные сообщения", {});
  ctx_.host.set_picker_busy(true);
  ctx_.host.set_picker_hint("Нажмите на сообщение, чтобы отправить сейчас или удалить.");
  // The picker's mode alone cannot tell two openings apart: if opening 1 is closed and opening 2
  // is still loading, the late answer to 1 sees the right mode but the wrong number and is
  // dropped.
  const std::uint64_t opening = ++openings_;
  ctx_.call_service(api::rest::scheduled_messages(), [this, opening](const Outcome& o) {
    // Closed, replaced or opened again meanwhile.
    if (ctx_.host.picker_mode() != model::PickerMode::scheduled || opening != openings_) return;
    ctx_.host.set_picker_busy(false);
    // An answer of another shape, or a list of nothing but junk, is told like a failure.
    const std::time_t now = std::chrono::system_clock::to_time_t(ctx_.threads.wall_now());
    auto scheduled = api::answer_records(
        o, [&](const Json& answer) { return model::read_scheduled_messages(answer, ctx_.host.chats().all(), now); });
    if (!scheduled) {
      ctx_.host.set_picker_hint("Не удалось загрузить: " + api::api_error_text(scheduled.error()));
      return;
    }
    listed_ = std::move(scheduled.value());
    std::vector<chats::PickerItem> items = items_of(listed_);
    // Read before the rows are replaced and written back after them, so the instruction stays
    // whatever the replacement does to the hint; an empty list gets its own text instead.
    const std::string hint = ctx_.host.picker_hint();
    const bool none = items.empty();
    ctx_.host.set_picker_items(std::move(items));
    ctx_.host.set_picker_hint(
        none ? std::string("Отложенных сообщений нет. Напишите текст и нажмите на часы рядом с кнопкой «Отправить».")
             : hint);
  });
}

std::vector<chats::PickerItem> ScheduledMessages::items_of(const std::vector<model::ScheduledMessage>& scheduled) {
  std::vector<chats::PickerItem> items;
  items.reserve(scheduled.size());
  for (const model::ScheduledMessage& s : scheduled) items.push_back({s.id, s.text, s.line, s.avatar});
  return items;
}

// Only the time lines are worked out again, all against one "now", and the picker gets new rows
// only when at least one line differs.
void ScheduledMessages::local_day_changed() {
  if (listed_.empty()) return;
  if (ctx_.host.picker_mode() != model::PickerMode::scheduled) {
    listed_.clear();  // closed: the next opening asks the service again
    return;
  }
  model::LocalTimeFormatter times(std::chrono::system_clock::to_time_t(ctx_.threads.wall_now()));
  bool changed = false;
  for (model::ScheduledMessage& s : listed_) {
    std::string line = model::scheduled_message_line(s, times);
    if (line == s.line) continue;
    s.line = std::move(line);
    changed = true;
  }
  if (changed) ctx_.host.set_picker_items(items_of(listed_));
}

// Does nothing when about_id yields no call for the id. Neither outcome changes listed_ or the
// picker; the result is told by a toast alone.
void ScheduledMessages::run(const std::string& id, bool send_now) {
  auto call = about_id(id, send_now ? api::rest::send_scheduled_now : api::rest::delete_scheduled);
  if (!call) return;
  auto apply = [this, send_now](const Outcome& o) {
    if (!o) {
      ctx_.host.show_toast("Не получилось: " + api::api_error_text(o.error()));
      return;
    }
    ctx_.host.show_toast(send_now ? "Отправлено" : "Отложенное сообщение удалено");
  };
  ctx_.call_service(std::move(*call), std::move(apply));
}

void ScheduledMessages::chosen(const chats::PickerItem& item) {
  if (ctx_.host.picker_mode() != model::PickerMode::scheduled) return;  // closed before the click was served
  // A row without an id names no message to send or delete, so clicking it just closes the list
  // and forgets its rows.
  if (item.id.empty()) {
    ctx_.host.close_picker();
    listed_.clear();
    return;
  }
  // Asked over the list, which goes with the answer (the list is let go once it has closed).
  ctx_.host.ask_confirmation_with_extra("scheduled", item.id, "Отложенное сообщение: «" + item.title + "»",
                                        "Отправить сейчас", "Удалить");
}

}  // namespace zz::messages
