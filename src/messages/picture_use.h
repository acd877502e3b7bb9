#pragma once

// Where a message's picture is used; the picture source scales and caches per use. Its own
// header so that the media side (and the shell that joins it to messages) names the use
// without the message rows and, through them, the messages view.

namespace zz::messages {

enum class PictureUse { Avatar, Photo, Sticker };

}  // namespace zz::messages
