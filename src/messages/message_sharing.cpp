/*
 * Serves the sticker panel, forwarding, search in the chat, links and files of the open chat.
 * Requests to the service go through MessagesContext::call_service, while files, links and the
 * viewer go through the callbacks in ctx_.media, which may be unset and are tested before use.
 * Forwarding takes two steps: open_forward_picker keeps the message, and picker_choice later hands
 * the chosen chat to forward_to, which uses the message up. The set downloading_ is shared with
 * the rows: an id goes in before its row is refreshed and comes out when the download reports its
 * end.
 */
#include "messages/message_sharing.h"

#include "api/api_error.h"
#include "api/secure_random.h"
#include "chats/chat_store.h"
#include "messages/message_attachments.h"
#include "messages/timeline.h"
#include "model/file_names.h"
#include "model/format.h"
#include "model/json_access.h"
#include "model/list_records.h"
#include "model/text.h"
#include "window/messages_view.h"

namespace zz::messages {

namespace {

using Outcome = api::ApiResult<Json>;

}  // namespace

// Keeps references, so the context, the view and the timeline have to outlive this object.
MessageSharing::MessageSharing(MessagesContext& ctx, window::MessagesView& view, Timeline& timeline)
    : ctx_(ctx), view_(view), timeline_(timeline) {}

// A download that is still running may report its end after this; erasing an id that is no longer
// in the set does nothing.
void MessageSharing::session_ended() {
  downloading_.clear();
  forward_message_.reset();
}

// --- Stickers --------------------------------------------------------------------------------

void MessageSharing::open_sticker_panel(int tab) {
  // Remembered outside the request, because the answer has to fill the tab shown when it arrives,
  // not the one that started the loading.
  sticker_tab_ = tab;
  // The packs are asked for until one answer is read, then kept; the flag stops a second request
  // while the first is on its way.
  if (sticker_packs_.empty() && !stickers_loading_) {
    stickers_loading_ = true;
    view_.set_stickers_loading(true);
    ctx_.call_service(api::rest::sticker_packs(), [this](const Outcome& o) {
      // Cleared before the outcome is looked at, so that a failed request can be repeated by
      // opening the panel again.
      stickers_loading_ = false;
      view_.set_stickers_loading(false);
      if (!o) {
        ctx_.host.show_toast("Не удалось загрузить стикеры");
        return;
      }
      std::optional<std::vector<model::StickerPack>> packs = model::read_sticker_packs(o.value());
      if (!packs) {
        // An answer of another shape, or a list of nothing but junk: asked for again next time.
        ctx_.host.show_toast(api::failure_notice("Не удалось загрузить стикеры: ", api::ApiError::malformed_answer()));
        return;
      }
      sticker_packs_ = distinct_sticker_packs(std::move(*packs));
      std::vector<window::StickerPackRow> tabs;
      for (const model::StickerPack& p : sticker_packs_) tabs.push_back({p.name, p.file_prefix});
      view_.set_sticker_pack_model(tabs);
      // The user may have changed tabs meanwhile: opened at tab 0 and switched to tab 2 before the
      // answer, the panel is filled for tab 2.
      fill_sticker_panel(sticker_tab_);
    });
  }
  // Runs without waiting for the request, so while the packs are still empty the grid is filled
  // from an empty list, and the callback above fills it again.
  fill_sticker_panel(tab);
}

void MessageSharing::refresh_sticker_grid() { fill_sticker_panel(sticker_tab_); }

// Rebuilds the whole grid for one tab. A sticker without a decoded picture still gets a row, with
// its path and loaded set to false, and refresh_sticker_grid replaces it once the picture is
// there.
void MessageSharing::fill_sticker_panel(int number) {
  std::vector<window::StickerRow> rows;
  for (const std::string& path : chats::sticker_paths(sticker_packs_, number)) {
    std::string image = ctx_.media.sticker_image ? ctx_.media.sticker_image(path) : std::string();
    const bool loaded = !image.empty();
    rows.push_back({std::move(image), path, loaded});
  }
  view_.set_sticker_model(rows);
}

// --- Pickers: forward, in-chat search, scheduled messages --------------------------------------

void MessageSharing::open_forward_picker(model::MessageEntry message) {
  // Refused before the picker opens, so forward_message_ never holds one of these two kinds.
  if (message.kind == "system" || message.kind == "call_log") {
    ctx_.host.show_toast("Системные сообщения нельзя пересылать");
    return;
  }
  ctx_.host.open_picker(model::PickerMode::forward, "Переслать в чат", forward_candidates(ctx_.host.chats().all()));
  // The message is kept only if the host really shows the forward picker now; otherwise a message
  // would wait with no picker to choose its chat.
  if (ctx_.host.picker_mode() == model::PickerMode::forward) forward_message_ = std::move(message);
}

// Ends the forward whichever way it goes: the kept message is taken and the picker closed before
// anything can fail, so a failed attempt starts again from the message menu.
void MessageSharing::forward_to(const std::string& chat_id) {
  std::optional<model::MessageEntry> source = std::move(forward_message_);
  // Moving from an optional leaves it holding a moved-from value, so it has to be emptied
  // separately.
  forward_message_.reset();
  ctx_.host.close_picker();
  if (!source || chat_id.empty()) return;
  // Without random digits no body is built and nothing is sent; the user is told instead.
  std::optional<std::string> hex = api::random_hex(12);
  if (!hex) {
    ctx_.host.show_toast("Не удалось переслать: нет источника случайных чисел");
    return;
  }
  // Looked up now and captured by value, so the notice names the chat as it was when the message
  // was sent, even if the list changes before the answer.
  std::string title;
  for (const model::ChatEntry& c : ctx_.host.chats()) {
    if (c.id == chat_id) {
      title = model::shown_name(c.title);
      break;
    }
  }
  ctx_.call_service(api::rest::send_message(forward_body(*source, chat_id, *hex)), [this, title](const Outcome& o) {
    ctx_.host.show_toast(o ? "Переслано в «" + title + "»" : "Не удалось переслать: " + api::api_error_text(o.error()));
  });
}

void MessageSharing::open_chat_search() {
  if (!ctx_.open_chat_id()) return;
  // Opened with no items; the hint that follows tells the user what to type.
  ctx_.host.open_picker(model::PickerMode::message_search, "Поиск в чате", {});
  ctx_.host.set_picker_hint("Введите хотя бы 2 символа — найдём сообщения в этом чате.");
}

void MessageSharing::picker_choice(model::PickerMode mode, const chats::PickerItem& item) {
  if (ctx_.host.picker_mode() != mode) return;  // the picker closed before the click was served
  if (mode == model::PickerMode::forward) {
    // forward_to closes the picker itself, while the search branch has to do it here before
    // jumping to the message.
    forward_to(item.id);
  } else if (mode == model::PickerMode::message_search) {
    ctx_.host.close_picker();
    timeline_.jump_to(item.id);
  }
}

// --- "link" and "save" -----------------------------------------------------------------------

void MessageSharing::save_attachment(const model::MessageEntry& m) {
  if (!ctx_.media.absolute_file_url || !ctx_.media.save_to_downloads) return;
  const std::optional<std::string> url = ctx_.media.absolute_file_url(m.file_url);
  if (!url) return;
  // The extension comes from the media callback first, then from the message kind, and is used
  // both in the default name and in the download call.
  std::string extension = ctx_.media.attachment_extension ? ctx_.media.attachment_extension(m.file_name, *url)
                                                          : std::string();
  if (extension.empty()) extension = extension_for_kind(m.kind);
  const std::string name = model::safe_file_name(m.file_name, default_saved_file_name(m.id, extension));
  ctx_.host.show_toast("Сохранение «" + name + "»…");
  ctx_.media.save_to_downloads(*url, extension, name);
}

void MessageSharing::open_link(const model::MessageEntry& m) {
  // A message without text of its own is searched through its preview.
  const std::string link = model::first_link_in_text(m.text.empty() ? m.preview : m.text);
  if (link.empty()) return;
  // The order of the tests matters: the opener is called only for a link that link_may_open
  // accepted. A refusal, an unset opener and a failed opening end in the same notice.
  if (!link_may_open(link) || !ctx_.media.open_link || !ctx_.media.open_link(link))
    ctx_.host.show_toast("Не удалось открыть ссылку");
}

// --- Attachments and the photo viewer --------------------------------------------------------

void MessageSharing::open_attachment(const std::string& message_id) {
  const std::optional<std::size_t> index = timeline_.index_of(message_id);
  if (!index) return;
  const model::MessageEntry& m = timeline_.messages()[*index];
  const std::optional<std::string> url = ctx_.media.absolute_file_url ? ctx_.media.absolute_file_url(m.file_url)
                                                                      : std::optional<std::string>();
  if (!url) {
    ctx_.host.show_toast("У сообщения нет файла");
    return;
  }
  // These kinds return here, so they never enter downloading_.
  if (opens_in_viewer(m.kind)) {
    if (ctx_.media.open_viewer) ctx_.media.open_viewer(*url);
    return;
  }
  // A second click while the file is still coming is ignored.
  if (!ctx_.media.open_attachment || downloading_.contains(m.id)) return;
  std::string extension = ctx_.media.attachment_extension ? ctx_.media.attachment_extension(m.file_name, m.file_url)
                                                          : std::string();
  if (extension.empty()) extension = download_extension_for_kind(m.kind);
  // Copied because the callback runs after this method has returned, when the entry `m` refers to
  // may be gone.
  const std::string id = m.id;
  // Before both the refresh and the download: the row reads this set to show loading, and a
  // callback that came at once has to find the id to erase.
  downloading_.insert(id);
  timeline_.refresh_row(id);
  // The download can outlast this object, so the callback checks that it still lives before
  // touching a member.
  ctx_.media.open_attachment({*url, extension, m.file_name, m.kind == "file"}, [this, alive = life_.watch(), id] {
    if (!alive.lock()) return;
    downloading_.erase(id);
    timeline_.refresh_row(id);
  });
}

void MessageSharing::open_photo_externally() {
  if (ctx_.media.open_viewer_externally) ctx_.media.open_viewer_externally();
}

void MessageSharing::close_viewer() {
  if (ctx_.media.close_viewer) ctx_.media.close_viewer();
}

}  // namespace zz::messages
