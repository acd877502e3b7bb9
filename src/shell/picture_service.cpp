/*
 * Joins the picture store, the loader and the pictures the views ask. A request goes from
 * pictures_ through its callback to loader_, and the result is posted to the UI thread, where it
 * is applied under the key it was asked with.
 */
#include "shell/picture_service.h"

#include <optional>
#include <string>
#include <string_view>

#include "api/api_client.h"
#include "api/service_host.h"
#include "api/url_fetch.h"
#include "media/file_urls.h"
#include "shell/app_state.h"
#include "shell/media_wiring.h"
#include "shell/ui_thread.h"

namespace zz::shell {

namespace {

media::FetchBytes fetch_over(const ApiHandle& client) {
  // The closure keeps its own copy of the handle; an empty one gives a transport error instead of
  // being dereferenced.
  return [client](std::string_view url, std::uint64_t limit) -> api::ApiResult<std::string> {
    if (!client) return api::ApiError::transport("нет клиента");
    return api::fetch_url_bytes(*client, url, limit);
  };
}

std::string host_of(const ApiHandle& client) { return client ? client->host() : api::service_host(); }

}  // namespace

// `store` is empty once moved, so pictures_ is given *store_.
PictureService::PictureService(AppState& state, std::shared_ptr<media::PictureStore> store, media::ImageDecoder decode)
    : store_(std::move(store)),
      loader_(media::media_cache_dir(), fetch_over(state.api_client), std::move(decode)),
      pictures_(host_of(state.api_client), *store_,
                [this](const std::string& url, media::ImageVariant variant, const std::string& key) {
                  loader_.request_image(url, variant, [key](std::optional<media::DecodedImage> image) {
                    // The result goes to the UI thread; a result without the state there is
                    // dropped, and its key neither stored nor marked failed.
                    post_to_ui([key, image = std::move(image)](AppState& s) {
                      // An empty image is passed on too, so a failed load is also settled for its
                      // key.
                      if (s.media) s.media->pictures().apply_loaded_image(key, image);
                    });
                  });
                }) {}

}  // namespace zz::shell
