#include "shell/media_wiring.h"

#include "media/attachments.h"

#include "api/api_client.h"
#include "api/url_fetch.h"
#include "api/service_host.h"
#include "media/attachment_files.h"
#include "media/attachments.h"
#include "media/file_offer.h"
#include "platform/desktop_open.h"
#include "media/file_urls.h"
#include "shell/confirmation.h"
#include "shell/app_state.h"
#include "shell/ui_thread.h"
#include "shell/window_helpers.h"
#include "winutil/winutil.h"

namespace zz::shell {

namespace {

media::FetchBytes fetch_over(const ApiHandle& client) {
  return [client](std::string_view url, std::uint64_t limit) -> api::ApiResult<std::string> {
    if (!client) return api::ApiError::transport("нет клиента");
    return api::fetch_url_bytes(*client, url, limit);
  };
}

// A message picture's size: photos show as thumbnails, the rest in their own size.
media::ImageVariant variant_for(messages::PictureUse use) {
  switch (use) {
    case messages::PictureUse::Avatar: return media::ImageVariant::Avatar;
    case messages::PictureUse::Photo: return media::ImageVariant::Thumb;
    case messages::PictureUse::Sticker: return media::ImageVariant::Sticker;
  }
  return media::ImageVariant::Thumb;
}

std::string host_of(const ApiHandle& client) { return client ? client->host() : api::service_host(); }

}  // namespace

MediaServices::MediaServices(AppState& state, std::shared_ptr<media::PictureStore> store, media::ImageDecoder decode)
    : state_(state),
      store_(std::move(store)),
      loader_(media::media_cache_dir(), fetch_over(state.api_client), std::move(decode)),
      pictures_(host_of(state.api_client), *store_,
                [this](const std::string& url, media::ImageVariant variant, const std::string& key) {
                  loader_.request_image(url, variant, [key](std::optional<media::DecodedImage> image) {
                    // The result goes to the UI thread; a result without the state there is
                    // dropped, and its key neither stored nor marked failed.
                    post_to_ui([key, image = std::move(image)](AppState& s) {
                      if (s.media) s.media->pictures().apply_loaded_image(key, image, *s.media);
                    });
                  });
                }) {}

AttachmentPlaces MediaServices::attachment_places() const {
  AttachmentPlaces places = places_;
  if (places.cache_dir.empty()) places.cache_dir = media::media_cache_dir();
  if (places.downloads_dir.empty()) places.downloads_dir = media::media_downloads_dir();
  if (!places.download) {
    places.download = [client = state_.api_client](std::string_view u, const std::filesystem::path& target,
                                                   std::uint64_t limit) -> api::ApiResult<std::uint64_t> {
      if (!client) return api::ApiError::transport("нет клиента");
      return api::download_url_to_file(*client, u, target, limit);
    };
  }
  if (!places.desktop.open) places.desktop.open = [](const std::filesystem::path& p) { return platform::open_with_default_program(p); };
  if (!places.desktop.show_in_folder)
    places.desktop.show_in_folder = [](const std::filesystem::path& p) { platform::show_in_folder(p); };
  return places;
}

void MediaServices::open_viewer(const std::string& url) {
  const std::optional<std::string> key = pictures_.open_viewer(url);
  if (!key) {
    show_toast(state_, "У сообщения нет файла");
    return;
  }
  viewer_url_ = url;
  // The picture of an earlier photo must not show while this one loads.
  state_.window->set_viewer_image("");
  state_.window->set_viewer_loading(true);
  state_.window->set_media_viewer_open(true);
}

void MediaServices::close_viewer() {
  pictures_.close_viewer();
  state_.window->set_media_viewer_open(false);
  state_.window->set_viewer_image("");
  state_.window->set_viewer_loading(false);
}

void MediaServices::open_viewer_externally() {
  if (!viewer_url_) return;
  // The sender chose the address: whatever it ends in, the file is handed over as a picture.
  std::string extension = media::attachment_extension("", *viewer_url_);
  if (extension.empty() || winutil::mime_type_for("x." + extension).rfind("image/", 0) != 0) extension = "jpg";
  const AttachmentPlaces places = attachment_places();
  const bool started = spawn_thread(nullptr, [url = *viewer_url_, extension, places] {
    auto cached = media::cached_file_download(places.cache_dir, places.download, url, extension,
                                              media::kOpenInProgramLimit);
    if (cached && places.desktop.open(cached.value()) == platform::OpenResult::opened) return;
    post_to_ui([](AppState& s) { show_toast(s, "Не удалось открыть фото в программе"); });
  });
  if (!started) show_toast(state_, "Не удалось открыть фото в программе");
}

void MediaServices::open_attachment(const messages::MessagesMedia::AttachmentOpen& attachment,
                                    std::function<void()> done) {
  media::AttachmentJob job{attachment.url, attachment.extension,
                           media::safe_file_name(attachment.file_name, "duvuvura-file." + attachment.extension),
                           attachment.save};
  if (job.save) show_toast(state_, "Скачивание «" + job.file_name + "»…");
  const AttachmentPlaces places = attachment_places();
  const bool started = spawn_thread(nullptr, [job, places, done] {
    const media::SaveOutcome outcome =
        media::save_attachment_worker(job, places.cache_dir, places.downloads_dir, places.download, places.desktop);
    post_to_ui([outcome, done](AppState& s) {
      if (auto toast = media::save_result_toast(outcome)) show_toast(s, *toast);
      done();
    });
  });
  if (!started) {
    show_toast(state_, "Не удалось скачать: поток не запустился");
    done();
  }
}

void MediaServices::discard_pasted(const std::vector<std::string>& offered) {
  for (const std::string& path : offered) {
    if (pasted_.erase(path) == 0) continue;
    std::error_code ec;
    std::filesystem::remove(path, ec);
  }
}

void MediaServices::viewer_picture(const std::string& key) {
  state_.window->set_viewer_image(key);
  state_.window->set_viewer_loading(false);
}

void MediaServices::viewer_failed() {
  state_.window->set_viewer_loading(false);
  show_toast(state_, "Не удалось открыть фото");
}

// The side lists rebuild whole; their builders ask image_for_url again and now find it.
void MediaServices::chat_rows(const media::PictureMatch& match) {
  if (!state_.chat_list) return;
  for (const auto& chat : state_.chats) {
    if (match(chat.avatar, media::ImageVariant::Avatar)) {
      state_.chat_list->refresh_chat_list_view();
      return;
    }
  }
}

// The contact list and the call history rebuild whole, so only for a picture one of their
// entries shows.
void MediaServices::contacts(const media::PictureMatch& match) {
  if (!state_.chat_list) return;
  for (const auto& contact : state_.chat_list->contacts()) {
    if (match(contact.avatar_url, media::ImageVariant::Avatar)) {
      state_.chat_list->refresh_contacts_view();
      return;
    }
  }
}

void MediaServices::call_log(const media::PictureMatch& match) {
  if (!state_.chat_list) return;
  for (const auto& entry : state_.chat_list->call_log()) {
    if (match(entry.partner_avatar_url, media::ImageVariant::Avatar)) {
      state_.chat_list->refresh_call_log_view();
      return;
    }
  }
}

void MediaServices::profile_avatar(const media::PictureMatch& match) {
  if (state_.chat_list && match(state_.chat_list->profile_avatar_url(), media::ImageVariant::Avatar))
    state_.chat_list->refresh_profile_avatar();
}

void MediaServices::picker_rows(const media::PictureMatch& match) {
  if (!state_.chat_list) return;
  const chats::PickerState* picker = state_.chat_list->picker();
  if (!picker) return;
  for (const auto& item : picker->shown_items) {
    if (match(item.avatar_url, media::ImageVariant::Avatar)) {
      state_.chat_list->refresh_picker_rows();
      return;
    }
  }
}

// The views below take their pictures once their features ask image_for_url; until then
// a delivery has nothing of theirs to update.
void MediaServices::sticker_cells(const media::PictureMatch&) {
  if (state_.messages) state_.messages->refresh_sticker_grid();
}
void MediaServices::message_rows(const media::PictureMatch& match) {
  if (!state_.messages) return;
  state_.messages->refresh_rows_showing(
      [&match](const std::string& url, messages::PictureUse use) { return match(url, variant_for(use)); });
}
void MediaServices::chat_header() { refresh_chat_header_avatar(); }

void MediaServices::own_avatar(const media::PictureMatch& match) {
  if (state_.account && match(state_.account->state().own_avatar_url, media::ImageVariant::Avatar)) refresh_own_avatar();
}

void MediaServices::call_peer(const media::PictureMatch& match) {
  if (!state_.call || !state_.call->call()) return;
  if (match(state_.call->call()->peer_avatar_url, media::ImageVariant::Avatar)) state_.call->refresh_call_view();
}

void MediaServices::refresh_chat_header_avatar() {
  std::optional<std::string> key;
  if (state_.open_chat_id) {
    for (const auto& chat : state_.chats) {
      if (chat.id == *state_.open_chat_id) {
        key = pictures_.image_for_url(chat.avatar, media::ImageVariant::Avatar);
        break;
      }
    }
  }
  state_.window->set_chat_avatar_image(key.value_or(std::string()));
  state_.window->set_chat_avatar_shown(key.has_value());
}

void MediaServices::refresh_own_avatar() {
  std::optional<std::string> key;
  if (state_.account) key = pictures_.image_for_url(state_.account->state().own_avatar_url, media::ImageVariant::Avatar);
  state_.window->set_own_avatar_image(key.value_or(std::string()));
  state_.window->set_own_avatar_shown(key.has_value());
}

messages::MessagesMedia messages_media(AppState& state) {
  messages::MessagesMedia lent;
  lent.sticker_image = [&state](const std::string& path) {
    if (!state.media) return std::string();
    return state.media->pictures().image_for_url(path, media::ImageVariant::Sticker).value_or(std::string());
  };
  lent.picture = [&state](const std::string& url, messages::PictureUse use) {
    if (!state.media) return std::string();
    return state.media->pictures().image_for_url(url, variant_for(use)).value_or(std::string());
  };
  lent.absolute_file_url = [&state](const std::string& value) -> std::optional<std::string> {
    if (!state.media) return std::nullopt;
    return media::absolute_file_url(value, state.media->pictures().host());
  };
  lent.attachment_extension = [](const std::string& name, const std::string& url) {
    return media::attachment_extension(name, url);
  };
  lent.open_link = [](const std::string& url) { return platform::open_link(url) == platform::OpenResult::opened; };
  lent.open_viewer = [&state](const std::string& url) {
    if (state.media) state.media->open_viewer(url);
  };
  lent.close_viewer = [&state] {
    if (state.media) state.media->close_viewer();
  };
  lent.open_viewer_externally = [&state] {
    if (state.media) state.media->open_viewer_externally();
  };
  lent.open_attachment = [&state](const messages::MessagesMedia::AttachmentOpen& attachment,
                                  std::function<void()> done) {
    if (state.media) state.media->open_attachment(attachment, std::move(done));
  };
  lent.save_to_downloads = [&state](const std::string& url, const std::string& extension,
                                     const std::string& file_name) {
    save_to_downloads(state, url, extension, file_name);
  };
  return lent;
}

void confirm_send_files(AppState& state, std::vector<std::string> paths, std::string_view source) {
  if (!state.open_chat_id) {
    show_toast(state, "Сначала откройте чат, куда отправить файлы");
    return;
  }
  const std::string chat_id = *state.open_chat_id;
  std::string title;
  for (const auto& chat : state.chats)
    if (chat.id == chat_id) title = chat.title;
  const std::string question = media::send_files_question(paths, source, title);
  request_send_files_confirmation(state, chat_id, std::move(paths), question, "Отправить");
}

void files_dropped(AppState& state, const std::vector<std::filesystem::path>& paths) {
  std::vector<std::string> files;
  files.reserve(paths.size());
  for (const auto& p : paths) files.push_back(p.string());
  confirm_send_files(state, std::move(files), media::kByDrop);
}

bool paste_from_clipboard(AppState& state, const ClipboardReader& clipboard) {
  if (!state.open_chat_id || !clipboard.content) return false;
  const media::ClipboardContent content = clipboard.content();
  switch (media::paste_choice(content)) {
    case media::PasteChoice::files:
      confirm_send_files(state, content.files, media::kFromClipboard);
      return true;
    case media::PasteChoice::picture: {
      if (!clipboard.save_picture_png || !clipboard.picture_dir) return false;
      const std::filesystem::path dir = clipboard.picture_dir();
      if (dir.empty()) return false;
      const std::filesystem::path target =
          media::pasted_picture_path(dir, clipboard.now_ms ? clipboard.now_ms() : std::uint64_t(0));
      if (!clipboard.save_picture_png(target)) return false;
      if (state.media) state.media->pasted_picture_written(target.string());
      confirm_send_files(state, {target.string()}, media::kFromClipboard);
      return true;
    }
    case media::PasteChoice::text:
    case media::PasteChoice::nothing:
      return false;
  }
  return false;
}

void save_to_downloads(AppState& state, const std::string& url, const std::string& extension,
                       const std::string& file_name) {
  // The menu's action has already told "Сохранение «…»…"; only the outcome is told here.
  if (!state.media) return;
  const AttachmentPlaces places = state.media->attachment_places();
  media::AttachmentJob job{url, extension, file_name, true};
  const bool started = spawn_thread(nullptr, [job = std::move(job), places] {
    const auto outcome =
        media::save_to_downloads_worker(job, places.cache_dir, places.downloads_dir, places.download, places.desktop);
    post_to_ui([outcome](AppState& s) {
      if (auto toast = media::save_result_toast(outcome)) show_toast(s, *toast);
    });
  });
  if (!started) show_toast(state, "Не удалось скачать: поток не запустился");
}

void install_media(AppState& state, std::shared_ptr<media::PictureStore> store, media::ImageDecoder decode) {
  state.media = std::make_unique<MediaServices>(state, std::move(store), std::move(decode));
  if (state.chat_list)
    state.chat_list->set_avatar_lookup([&state](const std::string& url) -> std::optional<std::string> {
      if (!state.media) return std::nullopt;
      return state.media->pictures().image_for_url(url, media::ImageVariant::Avatar);
    });
}

}  // namespace zz::shell
