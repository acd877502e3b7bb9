/*
 * Loads, shows and edits the signed-in user's profile, shows other users' profiles and replaces
 * the own photo. A request runs inside ctx_.run on values captured beforehand, and its outcome
 * goes through post to a step that receives the live ProfileActions and touches the state, the
 * view and the panel. That step first compares the captured account generation with the current
 * one, so an answer for an earlier account is dropped, apart from one exception in
 * load_own_profile. The edit form serves both the own profile and a group, told apart by its kind,
 * and a save branches on that kind.
 */
#include "account/profile_actions.h"

#include <memory>
#include <optional>
#include <system_error>
#include <utility>

#include "account/privacy_actions.h"
#include "account/profile.h"
#include "account/security.h"
#include "model/json_access.h"
#include "model/text.h"
#include "desktop_files/desktop_files.h"

namespace zz::account {

void ProfileActions::load_own_profile() {
  std::uint64_t generation = ctx_.account_generation();
  ctx_.run(*this, [api = ctx_.api, generation](Post post) {
    auto result = api->request(api::rest::own_user());
    std::optional<api::ApiError> failure = api::answer_failure(result, is_own_profile_answer);
    if (!failure) {
      OwnProfile profile = read_own_profile(result.value());
      post([generation, profile](ProfileActions& self) {
        AccountContext& ctx = self.ctx_;
        std::optional<store::Session> session = ctx.owner.session();
        // An answer that outlived a sign-out and a new sign-in still describes the signed-in
        // user when the ids agree; after a sign-out (no session) or for another user it goes.
        const bool same_user = session && !profile.id.empty() && profile.id == session->user_id;
        if (!ctx.current(generation) && !same_user) return;
        // Anything but an object is stored as an empty object, so the settings of an earlier load
        // do not linger. The state is set before refresh_view, which is handed no settings.
        ctx.state.privacy_settings = profile.privacy.is_object() ? profile.privacy : Json::object();
        self.privacy_.refresh_view();
        ctx.state.own_avatar_url = profile.avatar_url;
        ctx.shell.own_avatar_changed();
        if (session) {
          // The session here is a copy: an empty name or id in the answer leaves its present
          // value, and update_session writes the result back. The header then takes the name from
          // the copy, so it is not blanked by an answer without a name.
          if (!profile.name.empty()) session->user_name = profile.name;
          if (!profile.id.empty()) session->user_id = profile.id;
          ctx.owner.update_session(*session);
          ctx.view.set_own_name(session->user_name);
        }
      });
    } else {
      // The name and avatar shown stay.
      post([generation, error = std::move(*failure)](ProfileActions& self) {
        if (self.ctx_.current(generation))
          self.ctx_.handle_silent_read_error(error, api::request_kind(api::rest::own_user()));
      });
    }
  });
}

void ProfileActions::open_user_profile(const std::string& user_id, const std::string& name,
                                       const std::string& avatar_url) {
  std::optional<store::Session> session = ctx_.owner.session();
  // An empty id is never the own profile, even if the session's id is empty too.
  bool own = session && !user_id.empty() && user_id == session->user_id;
  // Remembered first: refilling the panel sets the contact flags for this user.
  ctx_.state.viewed_profile_id = user_id;
  panel_.open_user(name, own ? ctx_.state.own_avatar_url : avatar_url, own);

  std::optional<api::RestCall> call = api::rest::user_profile(user_id);
  if (!call) {  // no id, or one that is no path segment ("." or ".."): no profile to ask for
    panel_.show_no_details("");
    return;
  }
  // Two generations are captured: the account's, and the view's, which can make an answer stale
  // though the account and the viewed user are the same.
  std::uint64_t generation = ctx_.owner.view_generation();
  std::uint64_t account = ctx_.account_generation();
  ctx_.run(*this, [api = ctx_.api, call = std::move(*call), user_id, name, own, generation, account](Post post) {
    auto result = api->request(call);
    post([=](ProfileActions& self) {
      AccountContext& ctx = self.ctx_;
      // If user A is opened and then user B before A's answer arrives, viewed_profile_id holds B,
      // and A's details are dropped instead of filling B's panel.
      if (!ctx.current(account) || ctx.state.viewed_profile_id != user_id ||
          generation != ctx.owner.view_generation()) {
        return;
      }
      if (!result) {
        // An expired session ends it, and the panel is emptied with it.
        if (ctx.ends_expired_session(result.error())) return;
        self.panel_.show_no_details(zz::api::api_error_text(result.error()));
        return;
      }
      ProfileView shown = read_user_profile(result.value(), own, ctx.now());
      // "Написать" would only open again the private chat already open with this person.
      const std::string partner = ctx.shell.open_chat_partner_id();
      // With no chat open the partner is empty and the button is offered. With partner "42" open,
      // it is withheld for a shown id of "42" and offered for "43".
      const bool offers_chat = !own && (partner.empty() || partner != shown.id);
      self.panel_.show_user_details(shown.name.empty() ? name : shown.name, shown, offers_chat);
    });
  });
}

void ProfileActions::open_own_profile() {
  std::optional<store::Session> session = ctx_.owner.session();
  if (!session) return;
  // No avatar URL is passed: open_user_profile takes the one in the state when the id is the
  // session's own.
  open_user_profile(session->user_id, session->user_name);
}

void ProfileActions::close_panel() {
  // An empty viewed_profile_id equals no user id, so details still on their way cannot refill the
  // closed panel.
  ctx_.state.viewed_profile_id.reset();
  panel_.close_panel();
}

void ProfileActions::open_edit_form() {
  window::AccountView& view = ctx_.view;
  // The form starts from the own profile the panel shows, as the service gave it.
  const ShownProfile shown = panel_.shown_user();
  std::string name = shown.name;
  if (name.empty()) {
    std::optional<store::Session> session = ctx_.owner.session();
    if (session) name = session->user_name;
  }
  view.set_edit_form_name(name);
  view.set_edit_form_username(std::string(without_leading_at(shown.handle)));
  // start_bio_field dereferences its pointer, so a missing text is replaced by an empty string.
  start_bio_field(shown.about ? shown.about : std::make_shared<const std::string>());
  view.set_edit_form_error("");
  view.set_edit_form_busy(false);
  // The empty kind marks the own profile. It has to be written at each opening, because the form
  // may last have been opened for a group, and save_edit_form would then hand the save to the
  // shell.
  view.set_edit_form_kind("");
  view.set_edit_form_open(true);
}

// whole_bio_ may outlive the closing; both ways of opening the form go through start_bio_field,
// which replaces or drops it.
void ProfileActions::close_edit_form() { ctx_.view.set_edit_form_open(false); }

void ProfileActions::edit_form_edited(EditFormField field, const std::string& text) {
  switch (field) {
    case EditFormField::name:
      ctx_.view.set_edit_form_name(text);
      break;
    case EditFormField::username:
      ctx_.view.set_edit_form_username(text);
      break;
    case EditFormField::bio:
      // From the first edit the field's text is the one to save. Keeping the whole text here would
      // make typed_bio return it and lose what the user typed.
      whole_bio_.reset();
      ctx_.view.set_edit_form_bio(text);
      break;
  }
}

void ProfileActions::open_group_form(const std::string& name, std::shared_ptr<const std::string> description) {
  window::AccountView& view = ctx_.view;
  view.set_edit_form_kind("group");
  view.set_edit_form_name(name);
  view.set_edit_form_username("");
  // The description must not be null, as it is dereferenced without a check.
  start_bio_field(std::move(description));
  view.set_edit_form_error("");
  view.set_edit_form_busy(false);
  view.set_edit_form_open(true);
}

std::string ProfileActions::typed_group_name() const { return ctx_.view.edit_form_name(); }

std::string ProfileActions::typed_group_description() const { return typed_bio(); }

void ProfileActions::start_bio_field(std::shared_ptr<const std::string> whole) {
  const std::string_view shown = edit_field_text(*whole);
  // A shorter view means the field shows only a beginning. A text of 2500 one-byte characters
  // gives 2000, so the whole is kept; one of 300 comes back complete, and the field alone is
  // enough.
  if (shown.size() < whole->size()) {
    // Moving the pointer does not move the string: whole_bio_ now keeps it alive, so the view
    // `shown` stays valid for the line that fills the field.
    whole_bio_ = std::move(whole);
  } else {
    whole_bio_.reset();
  }
  ctx_.view.set_edit_form_bio(std::string(shown));
}

std::string ProfileActions::typed_bio() const { return whole_bio_ ? *whole_bio_ : ctx_.view.edit_form_bio(); }

void ProfileActions::set_group_form_busy(bool busy) { ctx_.view.set_edit_form_busy(busy); }

void ProfileActions::show_group_form_error(const std::string& text) { ctx_.view.set_edit_form_error(text); }

void ProfileActions::close_group_form() { ctx_.view.set_edit_form_open(false); }

void ProfileActions::save_edit_form() {
  window::AccountView& view = ctx_.view;
  if (view.edit_form_kind() == "group") {
    ctx_.shell.save_group_info();
    return;
  }
  // The form's strings are temporaries passed as views, which live until the call returns; the
  // result holds strings of its own. The bio comes from typed_bio, not from the field, so an
  // unedited long bio is checked whole instead of being cut by the save.
  ProfileEditResult edit = check_profile_edit(view.edit_form_name(), view.edit_form_username(), typed_bio(),
                                              panel_.shown_user().handle);
  if (!edit.body) {
    view.set_edit_form_error(edit.error);
    return;
  }
  view.set_edit_form_busy(true);
  view.set_edit_form_error("");
  std::uint64_t account = ctx_.account_generation();
  ctx_.run(*this, [api = ctx_.api, account, body = *edit.body, name = edit.name](Post post) {
    auto result = api->request(api::rest::update_user(body));
    post([account, name, result](ProfileActions& self) {
      AccountContext& ctx = self.ctx_;
      // A save of an account that has been signed out since must not rename the next one.
      if (!ctx.current(account)) return;
      // Released before the outcome is looked at, so after a failure the form is still open with
      // the typed text and can be saved again.
      ctx.view.set_edit_form_busy(false);
      if (!result) {
        if (ctx.ends_expired_session(result.error())) return;
        ctx.view.set_edit_form_error(zz::api::api_error_text(result.error()));
        return;
      }
      ctx.view.set_edit_form_open(false);
      std::optional<store::Session> session = ctx.owner.session();
      if (session) {
        session->user_name = name;
        ctx.owner.save_session(*session);
      }
      ctx.view.set_own_name(name);
      ctx.shell.show_toast("Профиль сохранён");
      // Comes after save_session because open_own_profile takes the name from the session. It also
      // asks the service again, so the panel shows the profile as stored.
      self.open_own_profile();
    });
  });
}

void ProfileActions::pick_photo() {
  // A panel showing a group or channel changes that chat's photo; the chat is the one shown
  // at the click, whatever the panel shows once the file is chosen.
  std::optional<std::string> group = ctx_.view.profile_is_group_or_channel() ? ctx_.shell.shown_group_id() : std::nullopt;
  ctx_.defer(*this, [group](ProfileActions& self) {
    self.ctx_.desktop.pick_photo(self.ctx_.guarded<ProfileActions, std::filesystem::path>(
        self, [group](ProfileActions& part, std::filesystem::path path) {
          if (group) {
            part.ctx_.shell.upload_group_photo(*group, path);
          } else {
            part.upload_chosen_photo(path);
          }
        }));
  });
}

void ProfileActions::upload_chosen_photo(const std::filesystem::path& path) {
  std::string name = path.filename().string();
  // A path ending in a separator has no file name. The substitute also supplies the extension from
  // which the type is found.
  if (name.empty()) name = "avatar.jpg";
  const std::string mime_type = desktop_files::mime_type_for(name);
  std::optional<std::uintmax_t> size;
  std::error_code error;
  // The error_code overloads report failure without throwing. A missing file, a folder or an
  // unreadable size leaves `size` empty, which own_photo_refusal refuses; file_size returns a huge
  // number on failure, so it is taken only when `error` is clear.
  if (std::filesystem::is_regular_file(path, error)) {
    const std::uintmax_t bytes = std::filesystem::file_size(path, error);
    if (!error) size = bytes;
  }
  if (auto refusal = own_photo_refusal(mime_type, size)) {
    ctx_.shell.show_toast(*refusal);
    return;
  }
  upload_own_avatar(path.string(), name, mime_type);
}

void ProfileActions::upload_own_avatar(const std::string& file_path, const std::string& file_name,
                                       const std::string& mime_type) {
  ctx_.shell.show_toast("Загрузка фото…");
  std::uint64_t account = ctx_.account_generation();
  ctx_.run(*this, [api = ctx_.api, account, live_generation = ctx_.live_account_generation(), file_path, file_name,
                   mime_type](Post post) {
    // Captures by reference because it is called only while this request body runs; the step it
    // posts holds copies. Both an error and the final URL go through it.
    auto finish = [&](api::ApiResult<std::string> result) {
      post([account, result](ProfileActions& self) {
        AccountContext& ctx = self.ctx_;
        if (!ctx.current(account)) return;
        if (!result) {
          if (ctx.ends_expired_session(result.error())) return;
          ctx.shell.show_toast("Фото не загружено: " + zz::api::api_error_text(result.error()));
          return;
        }
        // The state is set before own_avatar_changed, which is told no address.
        ctx.state.own_avatar_url = result.value();
        ctx.shell.own_avatar_changed();
        ctx.shell.show_toast("Фото профиля обновлено");
        self.panel_.show_own_avatar(result.value());
      });
    };
    const api::RestCall upload = api::rest::upload_file();
    auto uploaded = api->upload(upload.method, upload.path, "file", file_path, file_name, mime_type);
    if (!uploaded) return finish(uploaded.error());
    std::string url = uploaded_file_url(uploaded.value());
    // An upload that succeeded without giving an address counts as a failure, so the avatar is not
    // overwritten with an empty one.
    if (url.empty()) return finish(api::ApiError::transport("сервер не вернул адрес файла"));
    // Signed out or into another account meanwhile: the photo must not land on that account.
    if (live_generation->load() != account) return;
    // The upload only stores the file; this second request makes it the avatar. If it fails, the
    // state and the header keep the old photo.
    auto updated = api->request(api::rest::update_user(Json{{"avatar", url}}));
    if (!updated) return finish(updated.error());
    finish(url);
  });
}

void ProfileActions::show_own_avatar(const std::optional<std::string>& image_key) {
  // Without a key the image is cleared as well as hidden, so the old picture is not left behind
  // the letter.
  ctx_.view.set_own_avatar_image(image_key.value_or(std::string()));
  ctx_.view.set_own_avatar_shown(image_key.has_value());
}

void ProfileActions::session_entered(const std::string& user_name) { ctx_.view.set_own_name(user_name); }

void ProfileActions::session_ended() {
  // Nothing of the ending account may stay on screen over the sign-in form or reach the next
  // account.
  window::AccountView& view = ctx_.view;
  ctx_.state.viewed_profile_id.reset();
  panel_.clear_panel();
  view.set_edit_form_open(false);
  // A save still under way will not clear this: its answer returns at the account check before
  // reaching the busy flag.
  view.set_edit_form_busy(false);
  view.set_edit_form_error("");
  ctx_.state.own_avatar_url.clear();
  view.set_own_avatar_shown(false);
  view.set_own_avatar_image("");
  view.set_own_name("");
}

}  // namespace zz::account
