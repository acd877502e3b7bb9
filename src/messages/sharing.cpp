// Stickers, forwarding, the in-chat search and scheduled-message pickers, files and voice
// notes: what the feature sends besides typed text.

#include <filesystem>
#include <system_error>

#include "api/secure_random.h"
#include "api/uploads.h"
#include "messages/message_attachments.h"
#include "messages/messages_feature.h"
#include "model/format.h"
#include "model/json_access.h"
#include "model/text.h"

namespace zz::messages {

namespace {

using namespace std::chrono_literals;

// Shared by the file and voice paths: the upload itself succeeded, but its answer has no usable
// "url", so there is nothing a message could point to and none is posted.
constexpr std::string_view kNoFileUrl = "Сервер не вернул адрес файла";

// Whether the file lies directly in the program's private temporary folder: a file made
// there for sending (a pasted picture) is ours, and goes once its upload has ended.
bool in_temporary_folder(const std::filesystem::path& file, const std::filesystem::path& folder) {
  // An unknown folder must not match: the parent path of a bare name such as "a.png" is empty too,
  // so without this test that file would count as ours and be deleted.
  if (folder.empty()) return false;
  // The comparison is of text only; the disk is not asked and links are not resolved. With the
  // folder "/tmp/z", "/tmp/z/a.png" and "/tmp/z/sub/../a.png" match, while "/tmp/z/sub/a.png" does
  // not. The folder has to come without a trailing separator, which normalizing would keep.
  return file.lexically_normal().parent_path() == folder.lexically_normal();
}

// Uses the overload that reports through an error code, so a file that is locked or already gone
// does not throw into the sending code.
void remove_quietly(const std::filesystem::path& file) {
  std::error_code ignored;
  std::filesystem::remove(file, ignored);
}

}  // namespace

// --- Stickers --------------------------------------------------------------------------------

void MessagesFeature::on_open_sticker_panel(int tab) {
  // Remembered before anything is asked, so a tab chosen while the packs are still loading is the
  // one filled when they arrive.
  sticker_tab_ = tab;
  // An empty list is what triggers loading, so a failed or empty answer is asked for again at the
  // next opening. The flag keeps a second opening from sending a second request meanwhile.
  if (sticker_packs_.empty() && !stickers_loading_) {
    stickers_loading_ = true;
    view_.set_stickers_loading(true);
    call_service("GET", "/stickers", nullptr, [this](const Outcome& o) {
      stickers_loading_ = false;
      view_.set_stickers_loading(false);
      if (!o) {
        host_.show_toast("Не удалось загрузить стикеры");
        return;
      }
      std::vector<model::StickerPack> packs;
      // A "packs" member that is missing or no array leaves the list empty without a message; an
      // element that cannot be read is skipped and the others are kept.
      if (const Json* list = model::json_member(o.value(), "packs"); list && list->is_array()) {
        for (const Json& element : *list)
          if (auto pack = model::read_sticker_pack(element)) packs.push_back(std::move(*pack));
      }
      sticker_packs_ = distinct_sticker_packs(std::move(packs));
      std::vector<window::StickerPackRow> tabs;
      for (const model::StickerPack& p : sticker_packs_) tabs.push_back({p.name, p.file_prefix});
      view_.set_sticker_pack_model(tabs);
      // The remembered tab, not the one that started the request: the user may have switched
      // since.
      fill_sticker_panel(sticker_tab_);
    });
  }
  fill_sticker_panel(tab);
}

void MessagesFeature::refresh_sticker_grid() { fill_sticker_panel(sticker_tab_); }

void MessagesFeature::fill_sticker_panel(int number) {
  std::vector<window::StickerRow> rows;
  for (const std::string& path : chats::sticker_paths(sticker_packs_, number)) {
    std::string image = media_.sticker_image ? media_.sticker_image(path) : std::string();
    // Taken before the image is moved into the row. An empty image means there is none to show
    // yet; the row still carries its path.
    const bool loaded = !image.empty();
    rows.push_back({std::move(image), path, loaded});
  }
  view_.set_sticker_model(rows);
}

// --- Pickers: forward, in-chat search, scheduled messages --------------------------------------

void MessagesFeature::open_forward_picker(model::MessageEntry message) {
  if (message.kind == "system" || message.kind == "call_log") {
    host_.show_toast("Системные сообщения нельзя пересылать");
    return;
  }
  host_.open_picker(model::PickerMode::forward, "Переслать в чат", forward_candidates(host_.chats().all()));
  // The message is kept only if the picker really opened for forwarding; otherwise it would wait
  // behind a picker of another kind.
  if (host_.picker_mode() == model::PickerMode::forward) forward_message_ = std::move(message);
}

// Ends the forwarding that open_forward_picker began: the kept message is taken, the picker
// closes, and the copy is posted. No echo is listed; the toast is the only report.
void MessagesFeature::forward_to(const std::string& chat_id) {
  std::optional<model::MessageEntry> source = std::move(forward_message_);
  // A moved-from optional still holds a value, so this reset is what empties it. A second choice
  // then finds no source and sends nothing.
  forward_message_.reset();
  host_.close_picker();
  if (!source || chat_id.empty()) return;
  // The random value is part of the request body, so without it the forward is given up before
  // anything is sent.
  std::optional<std::string> hex = api::random_hex(12);
  if (!hex) {
    host_.show_toast("Не удалось переслать: нет источника случайных чисел");
    return;
  }
  // Looked up now and captured by value, because the answer comes later, when the chat list may
  // have changed.
  std::string title;
  for (const model::ChatEntry& c : host_.chats()) {
    if (c.id == chat_id) {
      title = c.title;
      break;
    }
  }
  call_service("POST", "/messages", forward_body(*source, chat_id, *hex), [this, title](const Outcome& o) {
    host_.show_toast(o ? "Переслано в «" + title + "»" : "Не удалось переслать: " + api::api_error_text(o.error()));
  });
}

void MessagesFeature::on_open_chat_search() {
  if (!open_chat_id_) return;
  host_.open_picker(model::PickerMode::message_search, "Поиск в чате", {});
  view_.set_picker_hint("Введите хотя бы 2 символа — найдём сообщения в этом чате.");
}

// The meaning of the item's id depends on the mode: a chat for forwarding, a message for the
// search. Forwarding closes the picker inside forward_to, the search closes it here before
// jumping, and for scheduled messages that is left to the chosen handler.
void MessagesFeature::picker_choice(model::PickerMode mode, const chats::PickerItem& item) {
  if (host_.picker_mode() != mode) return;  // the picker closed before the click was served
  if (mode == model::PickerMode::forward) {
    forward_to(item.id);
  } else if (mode == model::PickerMode::message_search) {
    host_.close_picker();
    jump_to_message(item.id);
  } else if (mode == model::PickerMode::scheduled) {
    scheduled_.chosen(item);
  }
}

void MessagesFeature::confirmed_extra(const std::string& key, const std::string& argument) {
  // The false is the "send now" argument, so an answer confirmed through this key deletes the
  // scheduled message.
  if (key == "scheduled") scheduled_.run(argument, false);
}

// --- "link" and "save" -----------------------------------------------------------------------

void MessagesFeature::save_attachment(const model::MessageEntry& m) {
  if (!media_.absolute_file_url || !media_.save_to_downloads) return;
  const std::optional<std::string> url = media_.absolute_file_url(m.file_url);
  if (!url) return;
  std::string extension = media_.attachment_extension ? media_.attachment_extension(m.file_name, *url) : std::string();
  if (extension.empty()) extension = extension_for_kind(m.kind);
  // The message's own file name is used if safe_file_name yields one; otherwise a name is made
  // from the message id and the extension, which is why the extension is settled first.
  const std::string name = safe_file_name(m.file_name).value_or(default_saved_file_name(m.id, extension));
  host_.show_toast("Сохранение «" + name + "»…");
  media_.save_to_downloads(*url, extension, name);
}

void MessagesFeature::open_link(const model::MessageEntry& m) {
  const std::string link = model::first_link_in_text(m.text.empty() ? m.preview : m.text);
  if (link.empty()) return;
  // The order matters: a link that link_may_open refuses never reaches the opener. A refusal, a
  // missing opener and a failed opening all end in the same toast.
  if (!link_may_open(link) || !media_.open_link || !media_.open_link(link)) host_.show_toast("Не удалось открыть ссылку");
}

// --- Attachments and the photo viewer --------------------------------------------------------

void MessagesFeature::on_attachment_open(const std::string& message_id) {
  const std::optional<std::size_t> index = index_of(message_id);
  if (!index) return;
  const model::MessageEntry& m = messages_[*index];
  // A missing resolver and an address it cannot resolve both give no value, so one check below
  // covers them.
  const std::optional<std::string> url =
      media_.absolute_file_url ? media_.absolute_file_url(m.file_url) : std::optional<std::string>();
  if (!url) {
    host_.show_toast("У сообщения нет файла");
    return;
  }
  // Kinds shown in the viewer leave here, before the download mark is set, so they can be opened
  // again at once.
  if (opens_in_viewer(m.kind)) {
    if (media_.open_viewer) media_.open_viewer(*url);
    return;
  }
  // A second click while the file is still coming is ignored.
  if (!media_.open_attachment || downloading_.contains(m.id)) return;
  std::string extension = media_.attachment_extension ? media_.attachment_extension(m.file_name, m.file_url) : std::string();
  if (extension.empty()) extension = download_extension_for_kind(m.kind);
  // A copy, because the completion callback runs later, when the list may have changed and the
  // reference into it may no longer be valid.
  const std::string id = m.id;
  // The mark goes in before the row is refreshed, and the callback takes it out before refreshing
  // again, so each redraw sees the current state.
  downloading_.insert(id);
  refresh_row(id);
  // The callback may outlive this object. It holds only a weak pointer and tests it before
  // touching any member; the pickers and uploads below do the same.
  std::weak_ptr<bool> alive = alive_;
  media_.open_attachment({*url, extension, m.file_name, m.kind == "file"}, [this, alive, id] {
    if (!alive.lock()) return;
    downloading_.erase(id);
    refresh_row(id);
  });
}

void MessagesFeature::on_photo_open_externally() {
  if (media_.open_viewer_externally) media_.open_viewer_externally();
}

void MessagesFeature::on_media_viewer_close() {
  if (media_.close_viewer) media_.close_viewer();
}

bool MessagesFeature::on_clipboard_paste() {
  if (!open_chat_id_ || !media_.paste) return false;
  return media_.paste();
}

// --- Files and voice notes ---------------------------------------------------------------------

std::optional<ReplyTarget> MessagesFeature::take_reply_target() {
  // Hands the target over once: the member is emptied and the reply state cleared, so the next
  // message does not answer the same one.
  std::optional<ReplyTarget> reply = std::move(reply_target_);
  reply_target_.reset();
  clear_reply_and_edit();
  return reply;
}

void MessagesFeature::upload_started() {
  // A count, not a flag, since uploads may overlap: with two running, the first to end leaves 1
  // and the indicator stays on; the second leaves 0 and turns it off.
  ++uploads_running_;
  view_.set_file_sending(true);
}

void MessagesFeature::upload_finished() {
  // Keeps the count from going below zero if an end comes without a counted start.
  if (uploads_running_ > 0) --uploads_running_;
  view_.set_file_sending(uploads_running_ > 0);
}

void MessagesFeature::on_send_files() {
  if (!open_chat_id_ || !media_.pick_file) return;
  std::weak_ptr<bool> alive = alive_;
  // The chat is fixed when the dialog is opened, so switching chats while choosing does not send
  // the file elsewhere.
  media_.pick_file([this, alive, chat_id = *open_chat_id_](const std::string& path) {
    if (alive.lock()) send_file_to_chat(path, chat_id);
  });
}

// Checks and composer work happen on the calling side, the upload on a worker, and the answer is
// posted back to the UI, where it becomes a message through send_uploaded.
void MessagesFeature::send_file_to_chat(const std::string& path, const std::string& chat_id) {
  const auto& temp_dir = voice_.voice().temp_dir;
  // Decided once at the start, because the early returns and the worker all have to delete a file
  // of ours.
  const bool temporary = in_temporary_folder(path, temp_dir ? temp_dir() : std::filesystem::path());
  if (chat_id.empty()) {
    if (temporary) remove_quietly(path);
    return;
  }
  std::error_code error;
  std::uintmax_t size = std::filesystem::file_size(path, error);
  // A file whose size cannot be read is treated as empty and gets the same message. A file of
  // exactly kLargestFile bytes still passes.
  if (error) size = 0;
  if (size == 0 || size > kLargestFile) {
    host_.show_toast(size == 0 ? "Файл пустой" : "Файл больше 2 ГБ — отправьте его ссылкой");
    if (temporary) remove_quietly(path);
    return;
  }
  const std::string name = file_name_of_path(path);
  const bool open = open_chat_id_ && *open_chat_id_ == chat_id;
  // Caption and reply target belong to the chat on screen: a file staged for another chat
  // goes without them.
  std::string caption;
  std::optional<ReplyTarget> reply;
  if (open) {
    // The caption is taken and the field cleared at once, so the user can type on during the
    // upload; if it fails, restore_composer is given the caption back.
    caption = std::string(model::trim_white_space(view_.composer_text()));
    reply = take_reply_target();
    view_.set_composer_text("");
  }
  upload_started();
  host_.show_toast("Отправка «" + name + "» (" + model::format_file_size(static_cast<std::int64_t>(size)) + ")…");

  // The last value is true only above the multipart limit; a file of exactly that size still gives
  // false.
  MessagesApi::FileUpload job{path, name, media_.mime_type ? media_.mime_type(name) : "application/octet-stream",
                              size > api::kMultipartUploadLimit};
  std::weak_ptr<bool> alive = alive_;
  // Compared again when progress or the answer arrives: a result that belongs to an earlier view
  // is dropped.
  const std::uint64_t generation = host_.view_generation();
  auto post = threads_.post_to_ui;
  // Everything the worker needs is captured by value, as this call returns long before it ends.
  // The worker itself only passes `this` along; members are used solely in the posted closures,
  // after the alive check.
  threads_.run_worker([api = api_, job, post, alive, generation, chat_id, caption, reply, size, temporary,
                       this]() mutable {
    auto progress = [post, alive, generation, this](std::uint32_t percent) {
      post([alive, generation, percent, this] {
        if (alive.lock() && host_.view_generation() == generation)
          host_.show_toast("Загрузка файла: " + std::to_string(percent) + "%");
      });
    };
    // Held by a shared pointer so that the posted closure carries the pointer and not a copy of
    // the whole answer.
    auto outcome = std::make_shared<Outcome>(api->upload(job, progress));
    if (temporary) remove_quietly(job.path);  // whatever the outcome, as a voice note's
    post([outcome, alive, generation, chat_id, caption, reply, size, name = job.file_name, this] {
      if (!alive.lock() || host_.view_generation() != generation) return;
      upload_finished();
      if (!*outcome) {
        host_.show_toast("Файл не отправлен: " + api::api_error_text(outcome->error()));
        restore_composer(chat_id, caption);
        return;
      }
      const Json& answer = outcome->value();
      const std::string url = json_as_text(model::json_member(answer, "url"));
      if (url.empty()) {
        host_.show_toast(std::string(kNoFileUrl));
        restore_composer(chat_id, caption);
        return;
      }
      const std::string type = file_message_type(model::json_member(answer, "type"));
      const Json* filename = model::json_member(answer, "filename");
      // The name in the answer wins; the local one is used only when the member is absent.
      const std::string file_name = filename ? json_as_text(filename) : name;
      Json body{{"chatId", chat_id}, {"content", caption}, {"fileUrl", url}, {"fileName", file_name}, {"type", type}};
      // The body is what the service receives, the echo what the list shows meanwhile. With the
      // caption "Hi" and a type without a kind word, the preview reads "[Файл] Hi".
      model::MessageEntry echo;
      echo.preview = "[" + std::string(model::attachment_kind_word(type).value_or("Файл")) + "] " + caption;
      echo.text = caption;
      echo.kind = type;
      echo.file_url = url;
      echo.file_name = file_name;
      const Json* answered_size = model::json_member(answer, "size");
      echo.size = answered_size && answered_size->is_number_integer() ? answered_size->get<std::int64_t>()
                                                                       : static_cast<std::int64_t>(size);
      // The range is tested before narrowing to int, so the cast cannot overflow: 1920 stays 1920,
      // while a missing value, -1, 10.5 or 2147483648 gives 0.
      auto dimension = [&](const char* key) {
        const Json* v = model::json_member(answer, key);
        if (!v || !v->is_number_integer() || v->get<std::int64_t>() < 0 || v->get<std::int64_t>() > 0x7fffffff) return 0;
        return static_cast<int>(v->get<std::int64_t>());
      };
      echo.media_width = dimension("width");
      echo.media_height = dimension("height");
      if (reply) {
        // The service needs only the id; the echo also carries author and text, since its quote is
        // drawn before any answer.
        body["replyToId"] = reply->id;
        echo.reply_to_id = reply->id;
        echo.reply_author = reply->author;
        echo.reply_text = reply->text;
      }
      send_uploaded(chat_id, std::move(body), std::move(echo));
    });
  });
}

// Owns the recording's file: it is deleted when no chat is open, and otherwise by the worker once
// the upload has returned.
void MessagesFeature::send_voice_note(VoiceNote note) {
  if (!open_chat_id_) {
    std::error_code ignored;
    std::filesystem::remove(note.wav_path, ignored);
    return;
  }
  const std::string chat_id = *open_chat_id_;
  std::optional<ReplyTarget> reply = take_reply_target();
  upload_started();
  // Worked out before the note is moved into the worker; the message body and the echo both use
  // it.
  const std::uint32_t seconds = voice_duration_seconds(note.sample_count);
  if (note.file_name.empty()) note.file_name = "voice.wav";
  std::weak_ptr<bool> alive = alive_;
  const std::uint64_t generation = host_.view_generation();
  auto post = threads_.post_to_ui;
  threads_.run_worker([api = api_, note = std::move(note), post, alive, generation, chat_id, reply, seconds, this] {
    // The empty last argument means no progress is reported for a voice note, unlike for a file.
    auto outcome = std::make_shared<Outcome>(
        api->upload(MessagesApi::FileUpload{note.wav_path, note.file_name, "audio/wav", false}, {}));
    std::error_code ignored;
    std::filesystem::remove(note.wav_path, ignored);  // whatever the outcome
    post([outcome, alive, generation, chat_id, reply, seconds, file_name = note.file_name,
          waveform = note.waveform, this] {
      if (!alive.lock() || host_.view_generation() != generation) return;
      upload_finished();
      if (!*outcome) {
        host_.show_toast("Голосовое не отправлено: " + api::api_error_text(outcome->error()));
        return;
      }
      const std::string url = json_as_text(model::json_member(outcome->value(), "url"));
      if (url.empty()) {
        host_.show_toast(std::string(kNoFileUrl));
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
      // The echo holds plain seconds, "75" for 75 of them, while the body gets the text made by
      // voice_duration_text.
      echo.duration = std::to_string(seconds);
      if (reply) {
        body["replyToId"] = reply->id;
        echo.reply_to_id = reply->id;
        echo.reply_author = reply->author;
        echo.reply_text = reply->text;
      }
      send_uploaded(chat_id, std::move(body), std::move(echo));
    });
  });
}

void MessagesFeature::send_uploaded(const std::string& chat_id, Json body, model::MessageEntry echo) {
  // Checked anew, because the user may have left the chat while the upload ran; an echo added now
  // would land in another chat's list.
  if (open_chat_id_ && *open_chat_id_ == chat_id) {
    send_message(chat_id, std::move(body), std::move(echo));
    return;
  }
  // The chat is no longer on screen: the message goes out without an echo or a report.
  call_service("POST", "/messages", std::move(body), [](const Outcome&) {});
}

}  // namespace zz::messages
