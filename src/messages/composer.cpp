#include "messages/composer.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "api/api_error.h"
#include "api/secure_random.h"
#include "api/uploads.h"
#include "chats/open_chat_view.h"
#include "messages/message_attachments.h"
#include "messages/timeline.h"
#include "model/format.h"
#include "model/json_access.h"
#include "model/text.h"
#include "platform/file_read.h"
#include "platform/trace.h"
#include "window/messages_view.h"

namespace zz::messages {

namespace {

using namespace std::chrono_literals;
using Outcome = api::ApiResult<Json>;

constexpr auto kTypingRepeat = 3s;
// How long a send whose answer was lost on the way waits for its own message to arrive as an
// event before its text is given back.
constexpr auto kLostAnswerWait = 5s;
constexpr std::string_view kNoFileUrl = "Сервер не вернул адрес файла";

std::string trimmed(std::string_view text) { return std::string(model::trim_white_space(text)); }

// Whether the file lies directly in the program's private temporary folder: a file made
// there for sending (a pasted picture) is ours, and goes once its upload has ended.
bool in_temporary_folder(const std::filesystem::path& file, const std::filesystem::path& folder) {
  if (folder.empty()) return false;
  return file.lexically_normal().parent_path() == folder.lexically_normal();
}

void remove_quietly(const std::filesystem::path& file) {
  std::error_code ignored;
  std::filesystem::remove(file, ignored);
}

// Makes the message to send, and its echo, an answer to `reply` when there is one.
void answer_to(const std::optional<ReplyTarget>& reply, Json& body, model::MessageEntry& echo) {
  if (!reply) return;
  body["replyToId"] = reply->id;
  echo.reply_to_id = reply->id;
  echo.reply_author = reply->author;
  echo.reply_text = reply->text;
}

}  // namespace

Composer::Composer(MessagesContext& ctx, window::MessagesView& view, Timeline& timeline)
    : ctx_(ctx), view_(view), timeline_(timeline) {}

void Composer::start_reply(const model::MessageEntry& m) {
  std::string author = m.sender_id == ctx_.host.own_user_id() && !m.sender_id.empty()
                           ? "Вы"
                           : model::shown_name(m.sender_name);
  if (author.empty()) author = "Сообщение";
  const std::string quote = quote_form(m.preview);
  edited_message_id_.reset();
  view_.set_editing_message(false);
  reply_target_ = ReplyTarget{m.id, author, quote};
  view_.set_reply_author(author);
  view_.set_reply_preview(quote);
  view_.focus_composer_input();
}

void Composer::quoted_message_edited(const model::MessageEntry& m) {
  if (!reply_target_ || reply_target_->id != m.id) return;
  reply_target_->text = quote_form(m.preview);
  view_.set_reply_preview(reply_target_->text);
}

void Composer::quoted_message_deleted(const std::string& message_id) {
  if (!reply_target_ || reply_target_->id != message_id) return;
  reply_target_.reset();
  view_.set_reply_author("");
  view_.set_reply_preview("");
  ctx_.host.show_toast("Сообщение, на которое вы отвечали, удалено");
}

void Composer::start_edit(const model::MessageEntry& m) {
  reply_target_.reset();
  view_.set_reply_author("");
  edited_message_id_ = m.id;
  view_.set_editing_message(true);
  view_.set_reply_preview(quote_form(m.text));
  show_text(m.text);
  view_.focus_composer_input();
}

void Composer::show_draft(const std::string& chat_id) {
  auto draft = drafts_.find(chat_id);
  show_text(draft == drafts_.end() ? std::string() : draft->second);
}

void Composer::forget_draft(const std::string& chat_id) { drafts_.erase(chat_id); }

void Composer::announce_typing_stop() {
  typing_sent_at_ = ctx_.threads.now();
  emit_typing_stop();
}

void Composer::text_scheduled(const std::string& chat_id) {
  show_text("");
  drafts_.erase(chat_id);
  emit_typing_stop();  // the text left the composer, as after a send
}

void Composer::session_ended() {
  drafts_.clear();
  reply_target_.reset();
  edited_message_id_.reset();
  typing_sent_at_.reset();
  uploads_running_ = 0;
  view_.set_file_sending(false);
  if (!running_files_.empty()) {
    running_files_.clear();
    tell_running_files();
  }
}

void Composer::clear_reply_and_edit() {
  reply_target_.reset();
  edited_message_id_.reset();
  view_.set_reply_author("");
  view_.set_reply_preview("");
  view_.set_editing_message(false);
}

// A chosen emoji goes at the end of the text, whatever the caret, and the panel stays open for
// the next one; the composer takes the keys again so typing goes on where the emoji went.
void Composer::emoji_chosen(const std::string& emoji) {
  show_text(text_ + emoji);
  view_.focus_composer_input();
}

void Composer::escape() {
  if (edited_message_id_) show_text("");
  clear_reply_and_edit();
}

void Composer::send_text(const std::string& typed) {
  text_ = typed;
  const std::string text = trimmed(typed);
  if (text.empty()) return;
  if (edited_message_id_) {
    const std::string id = *edited_message_id_;
    show_text("");
    clear_reply_and_edit();
    emit_typing_stop();  // the text left the composer, as after a send
    auto call = about_id(id, [&](std::string_view message) { return api::rest::edit_message(message, text); });
    if (!call) return;
    const std::string chat_id = ctx_.open_chat_id().value_or("");
    ctx_.call_service(std::move(*call),
                      [this, id, text, chat_id](const Outcome& o) { edit_result(id, text, chat_id, o); });
    return;
  }
  // Without an open chat the text stays in the composer instead of being lost.
  if (!ctx_.open_chat_id()) return;
  show_text("");
  Json body{{"chatId", *ctx_.open_chat_id()}, {"content", text}};
  model::MessageEntry echo;
  echo.preview = text;
  echo.text = text;
  echo.kind = "text";
  send_with_reply(std::move(body), std::move(echo));
}

void Composer::send_sticker(const std::string& sticker) {
  if (!ctx_.open_chat_id()) return;
  Json body{{"chatId", *ctx_.open_chat_id()}, {"content", ""}, {"fileUrl", sticker}, {"type", "sticker"}};
  model::MessageEntry echo;
  echo.preview = "[Стикер]";
  echo.kind = "sticker";
  echo.file_url = sticker;
  send_with_reply(std::move(body), std::move(echo));
}

// Sends to the open chat, answering the message the reply bar shows (the bar closes).
void Composer::send_with_reply(Json body, model::MessageEntry echo) {
  std::optional<ReplyTarget> reply = std::move(reply_target_);
  reply_target_.reset();
  clear_reply_and_edit();
  answer_to(reply, body, echo);
  send_message(*ctx_.open_chat_id(), std::move(body), std::move(echo));
}

void Composer::send_message(const std::string& chat_id, Json body, model::MessageEntry echo,
                            std::function<void()> settled) {
  if (ctx_.is_open(chat_id)) timeline_.back_to_newest();
  std::optional<std::string> hex = api::random_hex(12);
  if (!hex) {
    ctx_.host.show_toast("Не удалось отправить: нет источника случайных чисел");
    return;
  }
  body["tempId"] = *hex;
  body["clientMessageId"] = *hex;
  echo.id = "local:" + *hex;
  echo.chat_id = chat_id;
  echo.sender_id = ctx_.host.own_user_id();
  echo.time_text = "сейчас";
  echo.local_echo_id = *hex;
  Unsent unsent{chat_id, echo.text, std::nullopt};
  if (!echo.reply_to_id.empty()) unsent.reply = ReplyTarget{echo.reply_to_id, echo.reply_author, echo.reply_text};
  if (ctx_.is_open(chat_id)) timeline_.append_and_follow(std::move(echo));
  emit_typing_stop();
  ctx_.call_service(api::rest::send_message(std::move(body)),
                    [this, hex = *hex, unsent = std::move(unsent), started = std::chrono::steady_clock::now(),
                     settled = std::move(settled)](const Outcome& o) {
                      platform::trace("send: " + std::to_string(elapsed_ms(started)) + " ms");
                      send_result(hex, unsent, o, settled);
                    });
}

void Composer::send_result(const std::string& hex, const Unsent& unsent, const Outcome& outcome,
                           const std::function<void()>& settled) {
  const std::optional<std::size_t> echo = timeline_.index_of("local:" + hex);
  // No answer arrived: the service may have stored the message all the same, and then tells
  // the chat with this client's id. The echo waits for that before the text comes back, so
  // that one Enter never becomes two messages.
  if (!outcome && echo && outcome.error().is_transport()) {
    ctx_.after(kLostAnswerWait, [this, hex, unsent, error = outcome.error(), settled] {
      unsent_back(hex, unsent, error);
      if (settled) settled();
    });
    return;
  }
  if (settled) settled();
  if (outcome) {
    const Json& answer = outcome.value();
    const Json* wrapped = model::json_member(answer, "message");
    std::optional<model::MessageEntry> message = model::read_message_entry(wrapped ? *wrapped : answer);
    if (!echo || !message) return;
    if (timeline_.index_of(message->id)) {  // the socket event delivered it first
      timeline_.remove(*echo);
      return;
    }
    if (message->chat_id.empty()) message->chat_id = timeline_.messages()[*echo].chat_id;
    timeline_.replace(*echo, std::move(*message));
    return;
  }
  // The event carrying this client's id settled the echo already: the service has it.
  if (!echo && settled_by_event(hex)) return;
  unsent_back(hex, unsent, outcome.error());
}

bool Composer::settled_by_event(const std::string& hex) const {
  const Timeline::MessageList& listed = timeline_.messages();
  return std::any_of(listed.begin(), listed.end(),
                     [&](const model::MessageEntry& m) { return !is_local_id(m.id) && m.local_echo_id == hex; });
}

void Composer::unsent_back(const std::string& hex, const Unsent& unsent, const api::ApiError& error) {
  const std::optional<std::size_t> echo = timeline_.index_of("local:" + hex);
  if (!echo && settled_by_event(hex)) return;
  // The service has not got it: nothing may look delivered, so the echo goes, and its text
  // (with its reply target) goes back to be sent again.
  if (echo) timeline_.remove(*echo);
  give_back(unsent);
  ctx_.host.show_toast("Сообщение не отправлено: " + api::api_error_text(error));
  if (error.is_session_expired()) ctx_.host.handle_request_error(error, ctx_.answered_request());
}

void Composer::give_back(const Unsent& unsent) {
  const bool open = ctx_.is_open(unsent.chat_id);
  if (open && unsent.reply && !reply_target_ && !edited_message_id_) {
    reply_target_ = unsent.reply;
    view_.set_reply_author(unsent.reply->author);
    view_.set_reply_preview(unsent.reply->text);
  }
  if (model::is_blank(unsent.text)) return;
  // Whatever was typed since stays, after the text that was written first.
  auto joined = [&](const std::string& since) { return model::is_blank(since) ? unsent.text : unsent.text + " " + since; };
  if (open && !edited_message_id_) {
    show_text(joined(text_));
    return;
  }
  auto draft = drafts_.find(unsent.chat_id);
  drafts_[unsent.chat_id] = joined(draft == drafts_.end() ? std::string() : draft->second);
}

void Composer::edit_result(const std::string& id, const std::string& content, const std::string& chat_id,
                                  const Outcome& outcome) {
  if (outcome) {
    auto i = timeline_.index_of(id);
    if (!i) return;
    model::MessageEntry edited = timeline_.messages()[*i];
    edited.text = content;
    edited.preview = content;
    edited.is_edited = true;
    ctx_.host.chat_records().message_edited(edited);
    timeline_.replace(*i, std::move(edited));
    return;
  }
  ctx_.host.show_toast("Не удалось изменить: " + api::api_error_text(outcome.error()));
  // The new text is not lost: back into the composer, in edit mode again while listed.
  if (!ctx_.is_open(chat_id) || !model::is_blank(text_)) return;
  if (edited_message_id_ || reply_target_) return;
  if (auto i = timeline_.index_of(id)) {
    edited_message_id_ = id;
    view_.set_editing_message(true);
    view_.set_reply_preview(quote_form(timeline_.messages()[*i].text));
  }
  show_text(content);
}

void Composer::edit_last_message() {
  const std::string own = ctx_.host.own_user_id();
  if (own.empty()) return;
  const Timeline::MessageList& listed = timeline_.messages();
  for (auto it = listed.rbegin(); it != listed.rend(); ++it) {
    if (it->sender_id == own && !is_local_id(it->id) && (it->kind == "text" || !it->text.empty())) {
      start_edit(*it);
      return;
    }
  }
}

void Composer::save_draft() {
  if (!ctx_.open_chat_id() || edited_message_id_) return;
  if (!model::is_blank(text_)) {
    drafts_[*ctx_.open_chat_id()] = text_;
  } else {
    drafts_.erase(*ctx_.open_chat_id());
  }
}

void Composer::restore(const std::string& chat_id, const std::string& text) {
  if (ctx_.is_open(chat_id) && text_.empty()) show_text(text);
}

void Composer::show_text(const std::string& text) {
  // The window hands composer_text to the field only when it changes, and typing does not
  // change it: while it still holds the text to show and the field holds another (typed
  // since, or sent without the program ever writing it), it is first set to what the field
  // holds, which leaves the field as it is, so that the text to show gets through.
  if (text_ != text && view_.composer_text() == text) view_.set_composer_text(text_);
  text_ = text;
  view_.set_composer_text(text);
}

void Composer::edited(const std::string& text) {
  text_ = text;
  if (ctx_.threads.local_hour_minute) {
    const auto [hour, minute] = ctx_.threads.local_hour_minute();
    view_.set_tonight_offered(hour < 19 || (hour == 19 && minute < 30));
  }
  if (!ctx_.open_chat_id()) return;
  if (model::is_blank(text)) {
    emit_typing_stop();
    return;
  }
  const auto now = ctx_.threads.now();
  // A clock that went backwards counts as too soon.
  if (typing_sent_at_ && (now < *typing_sent_at_ || now - *typing_sent_at_ < kTypingRepeat)) return;
  typing_sent_at_ = now;
  ctx_.host.emit_socket_event("typing_start", Json{{"chatId", *ctx_.open_chat_id()}, {"action", "typing"}});
}

void Composer::emit_typing_stop() {
  const bool announced = typing_sent_at_.has_value();
  typing_sent_at_.reset();
  if (!announced || !ctx_.open_chat_id()) return;
  ctx_.host.emit_socket_event("typing_stop", Json{{"chatId", *ctx_.open_chat_id()}});
}

bool Composer::paste() {
  if (!ctx_.open_chat_id() || !ctx_.media.paste) return false;
  return ctx_.media.paste();
}

std::optional<ReplyTarget> Composer::take_reply_target() {
  std::optional<ReplyTarget> reply = std::move(reply_target_);
  reply_target_.reset();
  clear_reply_and_edit();
  return reply;
}

std::uint64_t Composer::upload_started(RunningUpload upload) {
  ++uploads_running_;
  view_.set_file_sending(true);
  if (upload.path.empty()) return 0;
  const std::uint64_t key = ++next_upload_key_;
  running_files_.emplace(key, std::move(upload));
  tell_running_files();
  return key;
}

void Composer::upload_finished(std::uint64_t key, bool keep_file) {
  if (uploads_running_ > 0) --uploads_running_;
  view_.set_file_sending(uploads_running_ > 0);
  if (!keep_file) forget_running_file(key);
}

void Composer::forget_running_file(std::uint64_t key) {
  if (running_files_.erase(key) > 0) tell_running_files();
}

void Composer::tell_running_files() {
  if (!ctx_.media.uploads_changed) return;
  std::vector<RunningUpload> files;
  for (const auto& [key, upload] : running_files_) files.push_back(upload);
  ctx_.media.uploads_changed(files);
}

void Composer::send_files() {
  if (!ctx_.open_chat_id() || !ctx_.media.pick_file) return;
  ctx_.media.pick_file([this, alive = life_.watch(), chat_id = *ctx_.open_chat_id()](const std::string& path) {
    if (alive.lock()) send_file_to_chat(path, chat_id);
  });
}

void Composer::send_file_to_chat(const std::string& path, const std::string& chat_id) {
  const bool temporary = in_temporary_folder(path, temp_dir_ ? temp_dir_() : std::filesystem::path());
  if (chat_id.empty()) {
    if (temporary) remove_quietly(path);
    return;
  }
  std::error_code error;
  // A path with nothing there, a folder, a pipe or a device is told as what it is: a pipe
  // would otherwise read as empty, and a link to a device as a file of no size.
  if (const int reason = platform::regular_file_error(path); reason != 0) {
    ctx_.host.show_toast("Файл не отправлен: " + api::api_error_text(api::local_read_error(reason)));
    if (temporary) remove_quietly(path);
    return;
  }
  std::uintmax_t size = std::filesystem::file_size(path, error);
  if (error) size = 0;
  if (size == 0 || size > kLargestFile) {
    ctx_.host.show_toast(size == 0 ? "Файл пустой" : "Файл больше 2 ГБ — отправьте его ссылкой");
    if (temporary) remove_quietly(path);
    return;
  }
  const std::string name = file_name_of_path(path);
  const bool open = ctx_.is_open(chat_id);
  // Caption and reply target belong to the chat on screen: a file staged for another chat
  // goes without them.
  std::string caption;
  std::optional<ReplyTarget> reply;
  if (open) {
    caption = trimmed(text_);
    reply = take_reply_target();
    show_text("");
  }
  // A temporary file (a pasted picture) goes with the run, so only the user's own are kept.
  const std::filesystem::path full_path = std::filesystem::absolute(path, error);
  const std::uint64_t upload_key = upload_started(temporary ? RunningUpload{}
                                                            : RunningUpload{full_path.string(), name, chat_id});
  ctx_.host.show_toast("Отправка «" + name + "» (" + model::format_file_size(static_cast<std::int64_t>(size)) + ")…");

  MessagesApi::FileUpload job{path, name,
                              ctx_.media.mime_type ? ctx_.media.mime_type(name) : "application/octet-stream",
                              size > api::kMultipartUploadLimit};
  const std::uint64_t generation = ctx_.host.view_generation();
  // Progress and the answer reach the composer only while it is there.
  platform::run_for_owner(
      ctx_.threads.run_worker, ctx_.threads.post_to_ui, life_,
      [api = ctx_.api, job, generation, chat_id, caption, reply, size, temporary, upload_key,
       this](const platform::PostToUi& post) mutable {
        auto progress = [post, generation, this](std::uint32_t percent) {
          post([generation, percent, this] {
            if (ctx_.host.view_generation() == generation)
              ctx_.host.show_toast("Загрузка файла: " + std::to_string(percent) + "%");
          });
        };
        auto outcome = std::make_shared<Outcome>(api->upload(job, progress));
        if (temporary) remove_quietly(job.path);  // whatever the outcome, as a voice note's
        post([outcome, generation, chat_id, caption, reply, size, name = job.file_name, upload_key, this] {
          if (ctx_.host.view_generation() != generation) return;
          const std::string url = *outcome ? json_as_text(model::json_member(outcome->value(), "url")) : std::string();
          upload_finished(upload_key, !url.empty());
          if (!*outcome) {
            ctx_.host.show_toast("Файл не отправлен: " + api::api_error_text(outcome->error()));
            restore(chat_id, caption);
            return;
          }
          const Json& answer = outcome->value();
          if (url.empty()) {
            ctx_.host.show_toast(std::string(kNoFileUrl));
            restore(chat_id, caption);
            return;
          }
          const std::string type = file_message_type(model::json_member(answer, "type"));
          const Json* filename = model::json_member(answer, "filename");
          const std::string file_name = filename ? json_as_text(filename) : name;
          Json body{{"chatId", chat_id},
                    {"content", caption},
                    {"fileUrl", url},
                    {"fileName", file_name},
                    {"type", type}};
          model::MessageEntry echo;
          echo.preview = "[" + std::string(model::attachment_kind_word(type).value_or("Файл")) + "] " + caption;
          echo.text = caption;
          echo.kind = type;
          echo.file_url = url;
          echo.file_name = file_name;
          const Json* answered_size = model::json_member(answer, "size");
          echo.size = answered_size && answered_size->is_number_integer() ? answered_size->get<std::int64_t>()
                                                                          : static_cast<std::int64_t>(size);
          auto dimension = [&](const char* key) {
            const Json* v = model::json_member(answer, key);
            if (!v || !v->is_number_integer() || v->get<std::int64_t>() < 0 || v->get<std::int64_t>() > 0x7fffffff)
              return 0;
            return static_cast<int>(v->get<std::int64_t>());
          };
          echo.media_width = dimension("width");
          echo.media_height = dimension("height");
          answer_to(reply, body, echo);
          send_uploaded(chat_id, std::move(body), std::move(echo), upload_key);
        });
      });
}

void Composer::send_voice_note(VoiceNote note) {
  if (!ctx_.open_chat_id()) {
    std::error_code ignored;
    std::filesystem::remove(note.wav_path, ignored);
    return;
  }
  const std::string chat_id = *ctx_.open_chat_id();
  std::optional<ReplyTarget> reply = take_reply_target();
  upload_started();
  const std::uint32_t seconds = voice_duration_seconds(note.sample_count);
  if (note.file_name.empty()) note.file_name = "voice.wav";
  const std::uint64_t generation = ctx_.host.view_generation();
  platform::run_for_owner(
      ctx_.threads.run_worker, ctx_.threads.post_to_ui, life_,
      [api = ctx_.api, note = std::move(note), generation, chat_id, reply, seconds,
       this](const platform::PostToUi& post) {
        auto outcome = std::make_shared<Outcome>(
            api->upload(MessagesApi::FileUpload{note.wav_path, note.file_name, "audio/wav", false}, {}));
        std::error_code ignored;
        std::filesystem::remove(note.wav_path, ignored);  // whatever the outcome
        post(
            [outcome, generation, chat_id, reply, seconds, file_name = note.file_name, waveform = note.waveform, this] {
              if (ctx_.host.view_generation() != generation) return;
              upload_finished();
              if (!*outcome) {
                ctx_.host.show_toast("Голосовое не отправлено: " + api::api_error_text(outcome->error()));
                return;
              }
              const std::string url = json_as_text(model::json_member(outcome->value(), "url"));
              if (url.empty()) {
                ctx_.host.show_toast(std::string(kNoFileUrl));
                return;
              }
              Json body{{"chatId", chat_id},
                        {"content", ""},
                        {"fileUrl", url},
                        {"fileName", file_name},
                        {"type", "voice"},
                        {"duration", voice_duration_text(seconds)},
                        {"waveform", waveform_json(waveform)}};
              model::MessageEntry echo;
              echo.preview = "[Голосовое сообщение]";
              echo.kind = "voice";
              echo.file_url = url;
              echo.file_name = file_name;
              echo.duration = std::to_string(seconds);
              answer_to(reply, body, echo);
              send_uploaded(chat_id, std::move(body), std::move(echo));
            });
      });
}

void Composer::send_uploaded(const std::string& chat_id, Json body, model::MessageEntry echo,
                             std::uint64_t upload_key) {
  if (ctx_.is_open(chat_id)) {
    send_message(chat_id, std::move(body), std::move(echo), [this, upload_key] { forget_running_file(upload_key); });
    return;
  }
  // The chat is no longer on screen: the message goes out without an echo; a failure gives
  // its caption back to that chat's draft.
  Unsent unsent{chat_id, echo.text, std::nullopt};
  ctx_.call_service(api::rest::send_message(std::move(body)),
                    [this, unsent = std::move(unsent), upload_key](const Outcome& o) {
                      forget_running_file(upload_key);
                      if (o) return;
                      give_back(unsent);
                      ctx_.host.show_toast("Сообщение не отправлено: " + api::api_error_text(o.error()));
                    });
}

}  // namespace zz::messages
