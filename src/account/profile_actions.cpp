#include "account/profile_actions.h"

#include <optional>
#include <system_error>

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
    auto result = api->request("GET", "/auth/me", nullptr);
    if (result) {
      OwnProfile profile = read_own_profile(result.value());
      post([generation, profile](ProfileActions& self) {
        AccountContext& ctx = self.ctx_;
        std::optional<store::Session> session = ctx.owner.session();
        // An answer that outlived a sign-out and a new sign-in still describes the signed-in
        // user when the ids agree; after a sign-out (no session) or for another user it goes.
        const bool same_user = session && !profile.id.empty() && profile.id == session->user_id;
        if (!ctx.current(generation) && !same_user) return;
        ctx.state.privacy_settings = profile.privacy.is_object() ? profile.privacy : Json::object();
        self.privacy_.refresh_view();
        ctx.state.own_avatar_url = profile.avatar_url;
        ctx.shell.own_avatar_changed();
        if (session) {
          if (!profile.name.empty()) session->user_name = profile.name;
          if (!profile.id.empty()) session->user_id = profile.id;
          ctx.owner.update_session(*session);
          ctx.view.set_own_name(session->user_name);
        }
      });
    } else if (result.error().is_session_expired()) {
      post([generation](ProfileActions& self) {
        if (self.ctx_.current(generation)) self.ctx_.ends_expired_session(api::ApiError::session_expired());
      });
    }
  });
}

void ProfileActions::open_user_profile(const std::string& user_id, const std::string& name,
                                       const std::string& avatar_url) {
  std::optional<store::Session> session = ctx_.owner.session();
  bool own = session && !user_id.empty() && user_id == session->user_id;
  // Remembered first: refilling the panel sets the contact flags for this user.
  ctx_.state.viewed_profile_id = user_id;
  ctx_.shell.profile_panel_refilled(own ? ctx_.state.own_avatar_url : avatar_url);

  window::RootView& view = ctx_.view;
  view.set_profile_error("");
  view.set_profile_handle("");
  view.set_profile_status("");
  view.set_profile_about("");
  view.set_profile_numeric_id("");
  view.set_profile_birthday("");
  view.set_profile_name(name);
  view.set_profile_letter(zz::model::avatar_letter(name));
  view.set_profile_offers_chat(false);
  view.set_profile_loading(true);
  view.set_profile_panel_open(true);
  view.set_profile_is_own(own);

  const std::optional<std::string> path = user_profile_path(user_id);
  if (!path) {  // no id, or one that is no path segment ("." or ".."): no profile to ask for
    view.set_profile_loading(false);
    return;
  }
  std::uint64_t generation = ctx_.owner.view_generation();
  std::uint64_t account = ctx_.account_generation();
  ctx_.run(*this, [api = ctx_.api, path = *path, user_id, name, own, generation, account](Post post) {
    auto result = api->request("GET", path, nullptr);
    post([=](ProfileActions& self) {
      AccountContext& ctx = self.ctx_;
      if (!ctx.current(account) || ctx.state.viewed_profile_id != user_id ||
          generation != ctx.owner.view_generation()) {
        return;
      }
      ctx.view.set_profile_loading(false);
      if (!result) {
        if (ctx.ends_expired_session(result.error())) return;
        ctx.view.set_profile_error(zz::api::api_error_text(result.error()));
        return;
      }
      ProfileView shown = read_user_profile(result.value(), own, ctx.now());
      ctx.view.set_profile_name(shown.name.empty() ? name : shown.name);
      ctx.view.set_profile_handle(shown.handle);
      ctx.view.set_profile_status(shown.status);
      ctx.view.set_profile_about(shown.about);
      ctx.view.set_profile_numeric_id(shown.numeric_id);
      ctx.view.set_profile_birthday(shown.birthday);
      ctx.view.set_profile_offers_chat(!own);
      if (!shown.avatar_url.empty()) ctx.shell.show_profile_avatar(shown.avatar_url);
    });
  });
}

void ProfileActions::open_own_profile() {
  std::optional<store::Session> session = ctx_.owner.session();
  if (!session) return;
  open_user_profile(session->user_id, session->user_name);
}

void ProfileActions::close_panel() {
  ctx_.view.set_profile_panel_open(false);
  ctx_.state.viewed_profile_id.reset();
  ctx_.shell.profile_panel_refilled("");
}

void ProfileActions::open_edit_form() {
  window::RootView& view = ctx_.view;
  std::string name = view.profile_name();
  if (name.empty()) {
    std::optional<store::Session> session = ctx_.owner.session();
    if (session) name = session->user_name;
  }
  view.set_edit_form_name(name);
  view.set_edit_form_username(std::string(without_leading_at(view.profile_handle())));
  view.set_edit_form_bio(view.profile_about());
  view.set_edit_form_error("");
  view.set_edit_form_busy(false);
  view.set_edit_form_kind("");
  view.set_edit_form_open(true);
}

void ProfileActions::close_edit_form() { ctx_.view.set_edit_form_open(false); }

void ProfileActions::save_edit_form() {
  window::RootView& view = ctx_.view;
  if (view.edit_form_kind() == "group") {
    ctx_.shell.save_group_info();
    return;
  }
  ProfileEditResult edit = check_profile_edit(view.edit_form_name(), view.edit_form_username(),
                                              view.edit_form_bio(), view.profile_handle());
  if (!edit.body) {
    view.set_edit_form_error(edit.error);
    return;
  }
  view.set_edit_form_busy(true);
  view.set_edit_form_error("");
  std::uint64_t account = ctx_.account_generation();
  ctx_.run(*this, [api = ctx_.api, account, body = *edit.body, name = edit.name](Post post) {
    auto result = api->request("POST", "/users/update", body);
    post([account, name, result](ProfileActions& self) {
      AccountContext& ctx = self.ctx_;
      // A save of an account that has been signed out since must not rename the next one.
      if (!ctx.current(account)) return;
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
  if (name.empty()) name = "avatar.jpg";
  const std::string mime_type = desktop_files::mime_type_for(name);
  std::optional<std::uintmax_t> size;
  std::error_code error;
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
    auto finish = [&](api::ApiResult<std::string> result) {
      post([account, result](ProfileActions& self) {
        AccountContext& ctx = self.ctx_;
        if (!ctx.current(account)) return;
        if (!result) {
          if (ctx.ends_expired_session(result.error())) return;
          ctx.shell.show_toast("Фото не загружено: " + zz::api::api_error_text(result.error()));
          return;
        }
        ctx.state.own_avatar_url = result.value();
        ctx.shell.own_avatar_changed();
        ctx.shell.show_toast("Фото профиля обновлено");
        if (ctx.view.profile_panel_open() && ctx.view.profile_is_own()) ctx.shell.show_profile_avatar(result.value());
      });
    };
    auto uploaded = api->upload("POST", "/upload", "file", file_path, file_name, mime_type);
    if (!uploaded) return finish(uploaded.error());
    std::string url = uploaded_file_url(uploaded.value());
    if (url.empty()) return finish(api::ApiError::transport("сервер не вернул адрес файла"));
    // Signed out or into another account meanwhile: the photo must not land on that account.
    if (live_generation->load() != account) return;
    auto updated = api->request("POST", "/users/update", Json{{"avatar", url}});
    if (!updated) return finish(updated.error());
    finish(url);
  });
}

void ProfileActions::session_ended() {
  // Nothing of the ending account may stay on screen over the sign-in form or reach the next
  // account.
  window::RootView& view = ctx_.view;
  ctx_.state.viewed_profile_id.reset();
  view.set_profile_panel_open(false);
  view.set_profile_loading(false);
  view.set_profile_is_own(false);
  view.set_profile_name("");
  view.set_profile_letter("");
  view.set_profile_handle("");
  view.set_profile_status("");
  view.set_profile_about("");
  view.set_profile_numeric_id("");
  view.set_profile_birthday("");
  view.set_profile_error("");
  view.set_edit_form_open(false);
  view.set_edit_form_busy(false);
  view.set_edit_form_error("");
  ctx_.state.own_avatar_url.clear();
  view.set_own_avatar_shown(false);
  view.set_own_avatar_image("");
  view.set_own_name("");
}

}  // namespace zz::account
