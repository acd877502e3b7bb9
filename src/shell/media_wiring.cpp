#include "shell/media_wiring.h"

#include "api/api_client.h"
#include "api/url_fetch.h"
#include "api/service_host.h"
#include "media/file_urls.h"
#include "shell/app_state.h"
#include "shell/ui_thread.h"
#include "shell/window_helpers.h"

namespace zz::shell {

namespace {

media::FetchBytes fetch_over(const ApiHandle& client) {
  return [client](std::string_view url, std::uint64_t limit) -> api::ApiResult<std::string> {
    if (!client) return api::ApiError::transport("нет клиента");
    return api::fetch_url_bytes(*client, url, limit);
  };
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

void MediaServices::viewer_picture(const std::string&) { state_.window->set_viewer_loading(false); }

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

void MediaServices::contacts(const media::PictureMatch&) {
  if (state_.chat_list) state_.chat_list->refresh_contacts_view();
}

void MediaServices::call_log(const media::PictureMatch&) {
  if (state_.chat_list) state_.chat_list->refresh_call_log_view();
}

void MediaServices::profile_avatar(const media::PictureMatch& match) {
  if (state_.chat_list && match(state_.chat_list->profile_avatar_url(), media::ImageVariant::Avatar))
    state_.chat_list->refresh_profile_avatar();
}

void MediaServices::picker_rows(const media::PictureMatch&) {
  if (state_.chat_list) state_.chat_list->refresh_picker_rows();
}

// The views below take their pictures once their features ask image_for_url; until then
// a delivery has nothing of theirs to update.
void MediaServices::sticker_cells(const media::PictureMatch&) {}
void MediaServices::message_rows(const media::PictureMatch&) {}
void MediaServices::chat_header() {}
void MediaServices::own_avatar(const media::PictureMatch&) {}

void install_media(AppState& state, std::shared_ptr<media::PictureStore> store, media::ImageDecoder decode) {
  state.media = std::make_unique<MediaServices>(state, std::move(store), std::move(decode));
  if (state.chat_list)
    state.chat_list->set_avatar_lookup([&state](const std::string& url) -> std::optional<std::string> {
      if (!state.media) return std::nullopt;
      return state.media->pictures().image_for_url(url, media::ImageVariant::Avatar);
    });
}

}  // namespace zz::shell
