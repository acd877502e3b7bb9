#pragma once

// The pure rules behind stickers, forwarding, files and voice notes: the request bodies and
// the echoes they leave, as functions of their inputs.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "chats/list_entries.h"
#include "model/chat.h"
#include "model/list_records.h"
#include "model/message.h"

namespace zz::messages {

using Json = nlohmann::json;

inline constexpr std::uint64_t kLargestFile = 2147483648;  // 2 GiB; larger files are refused
inline constexpr std::uint32_t kVoiceSampleRate = 16000;

// The packs as tabs: the first of prefixes equal without regard to letter case stays.
std::vector<model::StickerPack> distinct_sticker_packs(std::vector<model::StickerPack> packs);

// One row per chat of the list, in its order, for the forward picker.
std::vector<chats::PickerItem> forward_candidates(model::ChatRange chats);

// The forward request of `source` to `chat_id`: the first author and the first content pass
// on; the attachment's keys only when present.
Json forward_body(const model::MessageEntry& source, const std::string& chat_id, const std::string& client_id);

// The waveform as JSON numbers (each 32-bit value widened as it is); not finite gives null.
Json waveform_json(const std::vector<float>& values);

// The message type of an upload answer's "type": "image", "video" for "p2p_video", else "file".
std::string file_message_type(const Json* type);

// A JSON value as text: a text unchanged, null as empty, anything else in its JSON form.
std::string json_as_text(const Json* value);

// The last component of a path ("file" when there is none), invalid UTF-8 replaced.
std::string file_name_of_path(std::string_view path);

// A voice note's length in whole seconds (half a second counts up, at least 1) and its clock
// text ("MM:SS").
std::uint32_t voice_duration_seconds(std::uint64_t sample_count);
std::string voice_duration_text(std::uint32_t seconds);

// "save": the extension for a message kind when the file has none of its own, and the name
// used when the file has none (model::safe_file_name makes a given one safe).
std::string extension_for_kind(std::string_view kind);
std::string default_saved_file_name(std::string_view message_id, std::string_view extension);

// Whether a message's link may go to the browser: at least 7 bytes, "https://" or "http://"
// exactly, and no control character (C0, DEL or C1), which could split it into something else.
bool link_may_open(std::string_view link);

// The extension a downloaded attachment takes when neither its name nor its address gives
// one: "mp4" for videos and video notes, "m4a" for voice messages, otherwise none.
std::string download_extension_for_kind(std::string_view kind);

// Kinds that open in the program's own photo viewer.
bool opens_in_viewer(std::string_view kind);

}  // namespace zz::messages
