#include "shell/messages_media.h"

#include "media/attachment_names.h"
#include "media/file_urls.h"
#include "platform/desktop_open.h"
#include "shell/app_state.h"
#include "shell/media_wiring.h"

namespace zz::shell {

media::ImageVariant picture_variant(messages::PictureUse use) {
  switch (use) {
    case messages::PictureUse::Avatar: return media::ImageVariant::Avatar;
    case messages::PictureUse::Photo: return media::ImageVariant::Thumb;
    case messages::PictureUse::Sticker: return media::ImageVariant::Sticker;
  }
  return media::ImageVariant::Thumb;
}

messages::MessagesMedia messages_media(AppState& state) {
  messages::MessagesMedia lent;
  lent.sticker_image = [&state](const std::string& path) {
    if (!state.media) return std::string();
    return state.media->pictures().image_for_url(path, media::ImageVariant::Sticker).value_or(std::string());
  };
  lent.picture = [&state](const std::string& url, messages::PictureUse use) {
    if (!state.media) return std::string();
    return state.media->pictures().image_for_url(url, picture_variant(use)).value_or(std::string());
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
    if (state.media) state.media->viewer().open(url);
  };
  lent.close_viewer = [&state] {
    if (state.media) state.media->viewer().close();
  };
  lent.open_viewer_externally = [&state] {
    if (state.media) state.media->viewer().open_externally();
  };
  lent.open_attachment = [&state](const messages::MessagesMedia::AttachmentOpen& attachment,
                                  std::function<void()> done) {
    if (state.media) state.media->transfers().open_attachment(attachment, std::move(done));
  };
  lent.save_to_downloads = [&state](const std::string& url, const std::string& extension,
                                     const std::string& file_name) {
    if (state.media) state.media->transfers().save_to_downloads(url, extension, file_name);
  };
  return lent;
}

}  // namespace zz::shell
