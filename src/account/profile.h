#pragma once

// Reading profiles from the service and checking the profile and group edit forms.
// Pure functions.

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace zz::account {

using Json = nlohmann::json;

// The signed-in user as GET "/auth/me" gives it.
struct OwnProfile {
  std::string id;
  std::string avatar_url;
  std::string name;
  Json privacy;  // "settings"."privacy" as sent, null when either key is missing
};
OwnProfile read_own_profile(const Json& answer);
// Whether that answer can be read: the user is an object, and its id, names and avatar are
// texts (or numbers, or null), never lists or objects that would be shown as JSON.
bool is_own_profile_answer(const Json& answer);

// What the profile panel shows of a user loaded with GET "/users/profile/{id}".
struct ProfileView {
  std::string id;
  std::string name;  // display name, empty when the service gives none
  std::string handle;
  std::string status;
  std::string last_seen;  // the service's time a "был(а) …" status shows; empty for any other status
  std::string about;
  std::string numeric_id;
  std::string birthday;
  std::string avatar_url;
};
// `now` decides whether the last-seen time is of today.
ProfileView read_user_profile(const Json& answer, bool own, std::time_t now);

// "@" + the handle without its leading "@"s; empty for an empty handle.
std::string shown_handle(std::string_view handle);
std::string_view without_leading_at(std::string_view handle);

// The own-profile edit form: the POST "/users/update" body, or the first broken rule's text.
struct ProfileEditResult {
  std::optional<Json> body;
  std::string name;   // trimmed
  std::string error;  // set when body is empty
};
ProfileEditResult check_profile_edit(std::string_view name, std::string_view handle,
                                     std::string_view bio, std::string_view current_handle);

// The group or channel edit form: trimmed title and description, or the broken rule's text.
struct GroupEditResult {
  bool ok = false;
  std::string title;
  std::string description;
  std::string error;
};
GroupEditResult check_group_edit(std::string_view title, std::string_view description);

// What the edit form's one-line field is given of a bio or a description: its first
// kEditFieldLength code points, ending between grapheme clusters. A line of megabytes held the
// window for seconds as the form opened; a text this long is past either form's rule anyway
// (300 and 255 characters), so the form keeps the whole one for a save made without editing it.
inline constexpr std::size_t kEditFieldLength = 2000;
std::string_view edit_field_text(std::string_view whole);

// The own photo is checked before anything is sent: a type the file name does not show as a
// picture, then a size that is unknown (unreadable), 0 or over 15 MiB, is refused with the
// toast text this returns; nothing for a file that may go up.
inline constexpr std::uintmax_t kMaxOwnPhotoBytes = 15'728'640;
inline constexpr const char* kPhotoTypeRefusedText = "Выберите фото: JPG, PNG, WEBP или GIF";
inline constexpr const char* kPhotoSizeRefusedText = "Фото должно быть не больше 15 МБ";
std::optional<std::string> own_photo_refusal(std::string_view mime_type, std::optional<std::uintmax_t> size);

// The stored file's URL from an upload answer; empty when missing.
std::string uploaded_file_url(const Json& answer);

}  // namespace zz::account
