#include "messages/scheduled_messages.h"

#include "messages/messages_feature.h"
#include "messages/schedule.h"
#include "model/json_access.h"
#include "model/text.h"

namespace zz::messages {

namespace {

using Outcome = api::ApiResult<Json>;

}  // namespace

ScheduledMessages::ScheduledMessages(MessagesFeature& feature) : f_(feature) {}

void ScheduledMessages::menu(const std::string& action) {
  if (action == "list") {
    open_list();
    return;
  }
  if (!f_.open_chat_id_) return;
  const std::string text = std::string(model::trim_white_space(f_.composer_.text()));
  if (text.empty()) {
    f_.host_.show_toast("Сначала напишите сообщение");
    return;
  }
  if (model::utf8_length(text) > kScheduledTextLimit) {
    f_.host_.show_toast("Отложенное сообщение — до 2000 символов");
    return;
  }
  std::optional<ScheduleTarget> target = schedule_target(action, f_.threads_.wall_now());
  if (!target) return;
  const std::string chat_id = *f_.open_chat_id_;
  f_.composer_.show_text("");
  f_.composer_.drafts_.erase(chat_id);
  f_.composer_.emit_typing_stop();  // the text left the composer, as after a send
  Json body{{"chatId", chat_id},
            {"clientUtcOffsetMinutes", target->utc_offset_minutes},
            {"messageText", text},
            {"scheduledAt", target->scheduled_at}};
  f_.call_service(api::rest::schedule_message(std::move(body)),
               [this, label = target->label, chat_id, text](const Outcome& o) {
                 if (o) {
                   f_.host_.show_toast("Сообщение будет отправлено " + label);
                   return;
                 }
                 f_.composer_.restore(chat_id, text);
                 f_.host_.show_toast("Не удалось запланировать: " + api::api_error_text(o.error()));
               });
}

void ScheduledMessages::open_list() {
  f_.host_.open_picker(model::PickerMode::scheduled, "Отложенные сообщения", {});
  f_.host_.set_picker_busy(true);
  f_.host_.set_picker_hint("Нажмите на сообщение, чтобы отправить сейчас или удалить.");
  f_.call_service(api::rest::scheduled_messages(), [this](const Outcome& o) {
    if (f_.host_.picker_mode() != model::PickerMode::scheduled) return;  // closed or replaced meanwhile
    f_.host_.set_picker_busy(false);
    if (!o) {
      f_.host_.set_picker_hint("Не удалось загрузить: " + api::api_error_text(o.error()));
      return;
    }
    std::vector<chats::PickerItem> items;
    if (const Json* list = model::json_member(o.value(), "scheduled"); list && list->is_array()) {
      for (const Json& element : *list) {
        if (auto s = model::read_scheduled_message(element, f_.host_.chats().all()))
          items.push_back({s->id, s->text, s->line, s->avatar});
      }
    }
    const std::string hint = f_.host_.picker_hint();
    const bool none = items.empty();
    f_.host_.set_picker_items(std::move(items));
    f_.host_.set_picker_hint(
        none
            ? std::string("Отложенных сообщений нет. Напишите текст и нажмите на часы рядом с кнопкой «Отправить».")
            : hint);
  });
}

void ScheduledMessages::run(const std::string& id, bool send_now) {
  auto call = about_id(id, send_now ? api::rest::send_scheduled_now : api::rest::delete_scheduled);
  if (!call) return;
  auto apply = [this, send_now](const Outcome& o) {
    if (!o) {
      f_.host_.show_toast("Не получилось: " + api::api_error_text(o.error()));
      return;
    }
    f_.host_.show_toast(send_now ? "Отправлено" : "Отложенное сообщение удалено");
  };
  f_.call_service(std::move(*call), std::move(apply));
}

void ScheduledMessages::chosen(const chats::PickerItem& item) {
  f_.host_.close_picker();
  if (item.id.empty()) return;
  f_.host_.ask_confirmation_with_extra("scheduled", item.id, "Отложенное сообщение: «" + item.title + "»",
                                       "Отправить сейчас", "Удалить");
}

}  // namespace zz::messages
