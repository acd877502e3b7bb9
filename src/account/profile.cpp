/*
 * Reads user objects from the service's answers into profile records, and checks edits of a
 * profile, a group and the own photo. A reader takes the user from under "user" or from the answer
 * itself, but the readers differ on a "user" that is not an object. The edit checks trim first,
 * then measure, and report only the first broken rule. Nothing is stored here: the time and the
 * current handle come in as arguments.
 */
#include "account/profile.h"

#include "model/format.h"
#include "model/json_access.h"
#include "model/text.h"

namespace zz::account {

namespace {

// Falls back to the whole answer when "user" is missing or not an object. The result refers into
// `answer`, which must outlive it.
const Json& user_object(const Json& answer) {
  const Json* user = zz::model::json_member(answer, "user");
  return user && user->is_object() ? *user : answer;
}

bool handle_char(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

}  // namespace

OwnProfile read_own_profile(const Json& answer) {
  // Here "user" counts whenever the key is there, as the sign-in answer reads it.
  const Json* wrapped = zz::model::json_member(answer, "user");
  const Json& user = wrapped ? *wrapped : answer;
  OwnProfile p;
  p.name = zz::model::display_name(user);
  if (const Json* id = zz::model::json_member(user, "_id")) p.id = zz::model::json_text(*id);
  else if (const Json* id2 = zz::model::json_member(user, "id")) p.id = zz::model::json_text(*id2);
  p.avatar_url = zz::model::json_member_text(user, "avatar");
  // The privacy field keeps its default unless both levels are present.
  if (const Json* settings = zz::model::json_member(user, "settings")) {
    if (const Json* privacy = zz::model::json_member(*settings, "privacy")) p.privacy = *privacy;
  }
  return p;
}

// Picks the user as read_own_profile does, then refuses an object or array where that reader
// expects a plain value. Missing keys are accepted, so an empty object passes.
bool is_own_profile_answer(const Json& answer) {
  const Json* wrapped = zz::model::json_member(answer, "user");
  const Json& user = wrapped ? *wrapped : answer;
  if (!user.is_object()) return false;
  for (std::string_view key : {"_id", "id", "customName", "username", "name", "avatar"}) {
    const Json* value = zz::model::json_member(user, key);
    if (value && value->is_structured()) return false;
  }
  return true;
}

std::string_view without_leading_at(std::string_view handle) {
  while (!handle.empty() && handle.front() == '@') handle.remove_prefix(1);
  return handle;
}

std::string shown_handle(std::string_view handle) {
  // Any number of leading "@" becomes one: "@@anna" gives "@anna", while a lone "@" gives an empty
  // text.
  std::string_view bare = without_leading_at(handle);
  if (bare.empty()) return {};
  return "@" + std::string(bare);
}

ProfileView read_user_profile(const Json& answer, bool own, std::time_t now) {
  const Json& user = user_object(answer);
  ProfileView v;
  v.id = zz::model::first_text_of_keys(user, {"_id", "id"});
  v.name = zz::model::display_name(user);
  v.handle = shown_handle(zz::model::first_text_of_keys(user, {"handle"}));
  // The first match wins: own, bot, online, last seen, then the vague default. Thus last_seen is
  // filled only in its own branch and stays unset for someone online.
  if (own) {
    v.status = "это вы";
  } else if (zz::model::first_text_of_keys(user, {"role"}) == "bot" || zz::model::json_flag(user, "isBot")) {
    v.status = "бот";
  } else if (zz::model::first_text_of_keys(user, {"status"}) == "online") {
    v.status = "в сети";
  } else if (std::string seen = zz::model::first_text_of_keys(user, {"lastSeen"}); !seen.empty()) {
    zz::model::LocalTimeFormatter times(now);
    // Formatted before `seen` is moved into the record; in the other order the line would be made
    // from a moved-from string.
    v.status = zz::model::last_seen_line(times, seen);
    v.last_seen = std::move(seen);
  } else {
    v.status = "был(а) недавно";
  }
  v.about = zz::model::html_unescape(zz::model::first_text_of_keys(user, {"bio"}));
  v.numeric_id = zz::model::first_text_of_keys(user, {"numericId"});
  v.birthday = zz::model::first_text_of_keys(user, {"birthdayDate"});
  v.avatar_url = zz::model::first_text_of_keys(user, {"avatar"});
  return v;
}

ProfileEditResult check_profile_edit(std::string_view name, std::string_view handle,
                                     std::string_view bio, std::string_view current_handle) {
  ProfileEditResult r;
  r.name = std::string(zz::model::trim_white_space(name));
  std::string new_handle(without_leading_at(zz::model::trim_white_space(handle)));
  std::string about(zz::model::trim_white_space(bio));

  // Measured with utf8_length, not size(): "Ян" takes four bytes but is two characters, and
  // passes.
  if (zz::model::utf8_length(r.name) < 2) {
    r.error = "Имя — хотя бы 2 символа";
    return r;
  }
  // An empty handle skips the check and is left out of the body below, so clearing the field asks
  // for no change of handle.
  if (!new_handle.empty()) {
    // size() counts bytes, which here equals characters, because handle_char lets only ASCII
    // through.
    bool valid = new_handle.size() >= 3 && new_handle.size() <= 32;
    for (unsigned char c : new_handle) valid = valid && handle_char(c);
    if (!valid) {
      r.error = "Ссылка: 3–32 символа, латиница, цифры и _";
      return r;
    }
  }
  if (zz::model::utf8_length(about) > 300) {
    r.error = "«О себе» — не больше 300 символов";
    return r;
  }
  Json body{{"username", r.name}, {"bio", about}};
  // Both sides are compared without "@", so typing "anna" over a current "@anna" sends no handle.
  // The comparison is case-sensitive: "Anna" is sent.
  if (!new_handle.empty() && new_handle != without_leading_at(current_handle)) body["handle"] = new_handle;
  r.body = std::move(body);
  return r;
}

GroupEditResult check_group_edit(std::string_view title, std::string_view description) {
  GroupEditResult r;
  r.title = std::string(zz::model::trim_white_space(title));
  r.description = std::string(zz::model::trim_white_space(description));
  std::size_t title_length = zz::model::utf8_length(r.title);
  // The trimmed texts are already in the result at this point, so they come back even with an
  // error; only the last branch sets ok.
  if (title_length < 1 || title_length > 50) {
    r.error = "Название — от 1 до 50 символов";
  } else if (zz::model::utf8_length(r.description) > 255) {
    r.error = "Описание — не больше 255 символов";
  } else {
    r.ok = true;
  }
  return r;
}

std::string_view edit_field_text(std::string_view whole) {
  // A text never has more characters than bytes, so one whose bytes fit needs no walk.
  if (whole.size() <= kEditFieldLength) return whole;
  std::size_t taken = 0, end = 0;
  zz::model::for_each_grapheme(whole, [&](std::size_t begin, std::size_t cluster_end) {
    taken += zz::model::utf8_length(whole.substr(begin, cluster_end - begin));
    // A cluster that would cross the limit is left out whole, and `end` stays after the last one
    // that fits. With room for one more character, a two-character cluster is dropped rather than
    // split.
    if (taken > kEditFieldLength) return false;
    end = cluster_end;
    return true;
  });
  // A view into `whole`, valid only as long as the caller's text.
  return whole.substr(0, end);
}

std::string uploaded_file_url(const Json& answer) { return zz::model::json_member_text(answer, "url"); }

std::optional<std::string> own_photo_refusal(std::string_view mime_type, std::optional<std::uintmax_t> size) {
  if (!mime_type.starts_with("image/")) return std::string(kPhotoTypeRefusedText);
  // An unknown size is refused like an empty file; a size of exactly kMaxOwnPhotoBytes passes.
  if (!size || *size == 0 || *size > kMaxOwnPhotoBytes) return std::string(kPhotoSizeRefusedText);
  return std::nullopt;
}

}  // namespace zz::account
