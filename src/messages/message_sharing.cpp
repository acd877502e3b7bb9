#include "messages/message_sharing.h"

#include "api/secure_random.h"
#include "messages/message_attachments.h"
#include "messages/messages_feature.h"
#include "model/file_names.h"
#include "model/format.h"
#include "model/json_access.h"
#include "model/text.h"

namespace zz::messages {

namespace {

using Outcome = api::ApiResult<Json>;

}  // namespace

MessageSharing::MessageSharing(MessagesFeature& feature) : f_(feature) {}

// --- Stickers --------------------------------------------------------------------------------

void MessageSharing::open_sticker_panel(int tab) {
  sticker_tab_ = tab;
  if (sticker_packs_.empty() && !stickers_loading_) {
    stickers_loading_ = true;
    f_.view_.set_stickers_loading(true);
    f_.call_service(api::rest::sticker_packs(), [this](const Outcome& o) {
      stickers_loading_ = false;
      f_.view_.set_stickers_loading(false);
      if (!o) {
        f_.host_.show_toast("Не удалось загрузить стикеры");
        return;
      }
      std::vector<model::StickerPack> packs;
      if (const Json* list = model::json_member(o.value(), "packs"); list && list->is_array()) {
        for (const Json& element : *list)
          if (auto pack = model::read_sticker_pack(element)) packs.push_back(std::move(*pack));
      }
      sticker_packs_ = distinct_sticker_packs(std::move(packs));
      std::vector<window::StickerPackRow> tabs;
      for (const model::StickerPack& p : sticker_packs_) tabs.push_back({p.name, p.file_prefix});
      f_.view_.set_sticker_pack_model(tabs);
      fill_sticker_panel(sticker_tab_);
    });
  }
  fill_sticker_panel(tab);
}

void MessageSharing::refresh_sticker_grid() { fill_sticker_panel(sticker_tab_); }

void MessageSharing::fill_sticker_panel(int number) {
  std::vector<window::StickerRow> rows;
  for (const std::string& path : chats::sticker_paths(sticker_packs_, number)) {
    std::string image = f_.media_.sticker_image ? f_.media_.sticker_image(path) : std::string();
    const bool loaded = !image.empty();
    rows.push_back({std::move(image), path, loaded});
  }
  f_.view_.set_sticker_model(rows);
}

// --- Pickers: forward, in-chat search, scheduled messages --------------------------------------

void MessageSharing::open_forward_picker(model::MessageEntry message) {
  if (message.kind == "system" || message.kind == "call_log") {
    f_.host_.show_toast("Системные сообщения нельзя пересылать");
    return;
  }
  f_.host_.open_picker(model::PickerMode::forward, "Переслать в чат", forward_candidates(f_.host_.chats().all()));
  if (f_.host_.picker_mode() == model::PickerMode::forward) forward_message_ = std::move(message);
}

void MessageSharing::forward_to(const std::string& chat_id) {
  std::optional<model::MessageEntry> source = std::move(forward_message_);
  forward_message_.reset();
  f_.host_.close_picker();
  if (!source || chat_id.empty()) return;
  std::optional<std::string> hex = api::random_hex(12);
  if (!hex) {
    f_.host_.show_toast("Не удалось переслать: нет источника случайных чисел");
    return;
  }
  std::string title;
  for (const model::ChatEntry& c : f_.host_.chats()) {
    if (c.id == chat_id) {
      title = model::shown_name(c.title);
      break;
    }
  }
  f_.call_service(api::rest::send_message(forward_body(*source, chat_id, *hex)), [this, title](const Outcome& o) {
    f_.host_.show_toast(o ? "Переслано в «" + title + "»" : "Не удалось переслать: " + api::api_error_text(o.error()));
  });
}

void MessageSharing::open_chat_search() {
  if (!f_.open_chat_id_) return;
  f_.host_.open_picker(model::PickerMode::message_search, "Поиск в чате", {});
  f_.host_.set_picker_hint("Введите хотя бы 2 символа — найдём сообщения в этом чате.");
}

void MessageSharing::picker_choice(model::PickerMode mode, const chats::PickerItem& item) {
  if (f_.host_.picker_mode() != mode) return;  // the picker closed before the click was served
  if (mode == model::PickerMode::forward) {
    forward_to(item.id);
  } else if (mode == model::PickerMode::message_search) {
    f_.host_.close_picker();
    f_.timeline_.jump_to(item.id);
  } else if (mode == model::PickerMode::scheduled) {
    f_.scheduled_.chosen(item);
  }
}

// --- "link" and "save" -----------------------------------------------------------------------

void MessageSharing::save_attachment(const model::MessageEntry& m) {
  if (!f_.media_.absolute_file_url || !f_.media_.save_to_downloads) return;
  const std::optional<std::string> url = f_.media_.absolute_file_url(m.file_url);
  if (!url) return;
  std::string extension = f_.media_.attachment_extension ? f_.media_.attachment_extension(m.file_name, *url) : std::string();
  if (extension.empty()) extension = extension_for_kind(m.kind);
  const std::string name = model::safe_file_name(m.file_name, default_saved_file_name(m.id, extension));
  f_.host_.show_toast("Сохранение «" + name + "»…");
  f_.media_.save_to_downloads(*url, extension, name);
}

void MessageSharing::open_link(const model::MessageEntry& m) {
  const std::string link = model::first_link_in_text(m.text.empty() ? m.preview : m.text);
  if (link.empty()) return;
  if (!link_may_open(link) || !f_.media_.open_link || !f_.media_.open_link(link)) f_.host_.show_toast("Не удалось открыть ссылку");
}

// --- Attachments and the photo viewer --------------------------------------------------------

void MessageSharing::open_attachment(const std::string& message_id) {
  const std::optional<std::size_t> index = f_.timeline_.index_of(message_id);
  if (!index) return;
  const model::MessageEntry& m = f_.timeline_.messages()[*index];
  const std::optional<std::string> url =
      f_.media_.absolute_file_url ? f_.media_.absolute_file_url(m.file_url) : std::optional<std::string>();
  if (!url) {
    f_.host_.show_toast("У сообщения нет файла");
    return;
  }
  if (opens_in_viewer(m.kind)) {
    if (f_.media_.open_viewer) f_.media_.open_viewer(*url);
    return;
  }
  // A second click while the file is still coming is ignored.
  if (!f_.media_.open_attachment || downloading_.contains(m.id)) return;
  std::string extension = f_.media_.attachment_extension ? f_.media_.attachment_extension(m.file_name, m.file_url) : std::string();
  if (extension.empty()) extension = download_extension_for_kind(m.kind);
  const std::string id = m.id;
  downloading_.insert(id);
  f_.timeline_.refresh_row(id);
  f_.media_.open_attachment({*url, extension, m.file_name, m.kind == "file"}, [this, alive = life_.watch(), id] {
    if (!alive.lock()) return;
    downloading_.erase(id);
    f_.timeline_.refresh_row(id);
  });
}

void MessageSharing::open_photo_externally() {
  if (f_.media_.open_viewer_externally) f_.media_.open_viewer_externally();
}

void MessageSharing::close_viewer() {
  if (f_.media_.close_viewer) f_.media_.close_viewer();
}

}  // namespace zz::messages
