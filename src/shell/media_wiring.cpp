/*
 * Builds the media services into the application state, then joins them to the views that show
 * pictures. Four listeners pass each decoded picture on, and two lookups let the chat list ask for
 * an avatar by URL. The services must be in the state first, since the listeners hang on the
 * pictures object they own.
 */
#include "shell/media_wiring.h"

#include "chats/chats_feature.h"
#include "shell/account_wiring.h"
#include "shell/app_state.h"
#include "shell/call_wiring.h"
#include "shell/chats_wiring.h"
#include "shell/messages_wiring.h"

namespace zz::shell {

// Members are built in the order the class declares them: pictures_ and transfers_ must stay above
// viewer_, which takes references to both.
MediaServices::MediaServices(AppState& state, std::shared_ptr<media::PictureStore> store, media::ImageDecoder decode)
    : pictures_(state, std::move(store), std::move(decode)),
      transfers_(state),
      viewer_(state, pictures_.pictures(), transfers_) {}

void install_media(AppState& state, std::shared_ptr<media::PictureStore> store, media::ImageDecoder decode) {
  state.media = std::make_unique<MediaServices>(state, std::move(store), std::move(decode));
  media::MediaPictures& pictures = state.media->pictures();
  // A decoded picture reaches the features' views in this order.
  for (void (*arrived)(AppState&, const media::PictureMatch&) :
       {chat_list_picture_arrived, messages_picture_arrived, account_picture_arrived, call_picture_arrived}) {
    // `arrived` is copied because the loop variable is gone by the time a picture comes.
    pictures.listen([&state, arrived](const std::string&, const media::PictureMatch& shows) { arrived(state, shows); });
  }
  if (state.chat_list) {
    state.chat_list->set_avatar_lookup([&state](const std::string& url) -> std::optional<std::string> {
      if (!state.media) return std::nullopt;
      return state.media->pictures().image_for_url(url, media::ImageVariant::Avatar);
    });
    state.chat_list->set_cached_avatar_lookup([&state](const std::string& url) -> std::optional<std::string> {
      if (!state.media) return std::nullopt;
      return state.media->pictures().loaded_image_for_url(url, media::ImageVariant::Avatar);
    });
  }
}

}  // namespace zz::shell
