#pragma once

// What media lends the messages feature: pictures by image key, file addresses and extensions,
// the photo viewer, attachments and saving. The desktop's parts (file dialog, MIME types,
// clipboard) are added by the Qt side.

#include <string_view>

#include "media/images.h"
#include "messages/messages_host.h"

namespace zz::shell {

struct AppState;

messages::MessagesMedia messages_media(AppState& state);

// The uploads running now, kept in the data folder (nothing when there is none).
void remember_running_uploads(const std::vector<messages::RunningUpload>& uploads);
// As a session starts: the files an earlier run was still uploading when it ended (killed,
// crashed, the computer off) are named, and the user is asked whether to send them again. A
// list that is there but cannot be read is told in a toast (kUnsentUploadsUnreadableText).
void offer_unsent_uploads(AppState& state);
inline constexpr std::string_view kUnsentUploadsUnreadableText =
    "Не удалось прочитать список файлов, не отправленных в прошлый раз";

// The size a message's picture is loaded in: photos as thumbnails, the rest in their own.
media::ImageVariant picture_variant(messages::PictureUse use);

}  // namespace zz::shell
