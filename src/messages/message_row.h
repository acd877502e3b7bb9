#pragma once

// One row of the open chat's message list, built from one message: every text formatted and
// every choice of the bubbles (box size, flags, vote shares) taken here, so the list only
// binds to fields.

#include <functional>
#include <map>
#include <set>
#include <string>
#include <string_view>

#include "messages/picture_use.h"
#include "model/message.h"
#include "window/messages_rows.h"

namespace zz::messages {

struct VoicePosition {
  double position = 0;  // seconds
  double duration = 0;  // seconds
};

// What a row needs besides its message. The picture source answers the image-store key of a
// loaded picture, or an empty text while it is missing (asking may start its download; the
// row is built again when it arrives).
struct RowContext {
  std::string own_user_id;
  bool open_chat_is_group = false;
  std::string highlighted_message_id;
  std::string playing_voice_id;  // empty while no voice message plays
  std::map<std::string, VoicePosition, std::less<>> voice_positions;
  std::set<std::string, std::less<>> voice_loading;
  std::function<std::string(const std::string& url, PictureUse use)> picture;
};

// The reaction chips one message shows at most: the first emoji in the service's order. They
// sit on one line that never wraps, so more would only run past the bubble, and each is
// made for every look at the row: ten thousand froze the chat for seconds.
inline constexpr std::size_t kMaxReactionChips = 20;

// A message not yet confirmed by the service: its id begins with "local:".
bool is_local_id(std::string_view id);

window::MessageRow format_message_row(const RowContext& context, const model::MessageEntry& entry, bool sending);

// The pictures a message's row shows, as format_message_row asks the picture source for them:
// its sticker or photo, and its sender's avatar; each nullptr when the row shows none. A list
// learns which rows a picture that arrived concerns from these, without formatting any row.
struct RowPictures {
  const std::string* media = nullptr;
  PictureUse media_use = PictureUse::Photo;
  const std::string* sender_avatar = nullptr;
};
RowPictures row_pictures(const RowContext& context, const model::MessageEntry& entry);

// The vote count line of a poll: "Пока никто не голосовал", "21 голос", "22 голоса", "11 голосов".
std::string vote_count_text(std::size_t voters);

// The file-type label: the first 4 characters of the upper-cased attachment_extension of the
// file name and URL (1 to 5 ASCII letters or digits after the last dot); "FILE" without one.
std::string file_extension_label(std::string_view file_name, std::string_view file_url);

}  // namespace zz::messages
