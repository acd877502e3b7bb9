#pragma once

// The own profile, the profile of any user (shown in the chats feature's panel), the edit form
// (the own profile's, and a group's for the group info panel) and the photo. The rules live in
// profile.h.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "account/account_context.h"
#include "account/profile_panel.h"

namespace zz::account {

class PrivacyActions;

// The edit form's typed fields.
enum class EditFormField { name, username, bio };

class ProfileActions final : public GroupEditForm {
 public:
  ProfileActions(AccountContext& ctx, PrivacyActions& privacy, ProfilePanel& panel)
      : ctx_(ctx), privacy_(privacy), panel_(panel) {}

  // GET "/auth/me": the privacy settings, the avatar address and the session's name and id.
  void load_own_profile();
  // The panel of a user: its header at once with the name and the avatar URL the caller has
  // (a list row's), its details when "/users/profile" answers.
  void open_user_profile(const std::string& user_id, const std::string& name, const std::string& avatar_url = {});
  void open_own_profile();
  void close_panel();

  void open_edit_form();
  void close_edit_form();
  void save_edit_form();
  // The user typed in a field of the form: the form shows it and a save sends it.
  void edit_form_edited(EditFormField field, const std::string& text);

  // GroupEditForm: the group info panel's use of the form.
  void open_group_form(const std::string& name, std::shared_ptr<const std::string> description) override;
  std::string typed_group_name() const override;
  std::string typed_group_description() const override;
  void set_group_form_busy(bool busy) override;
  void show_group_form_error(const std::string& text) override;
  void close_group_form() override;

  // The photo file dialog after the current event; the chosen file is uploaded.
  void pick_photo();
  // A file chosen as the own photo: checked by its type and size (a refusal is a toast and
  // sends nothing), then uploaded under its file name ("avatar.jpg" when it has none).
  void upload_chosen_photo(const std::filesystem::path& path);
  // Shows "Загрузка фото…", uploads the file, then sets it as the avatar.
  void upload_own_avatar(const std::string& file_path, const std::string& file_name, const std::string& mime_type);

  // A session began for this user: the header shows its name until the own profile answers.
  void session_entered(const std::string& user_name);
  // The session ended: the panel and the form close and the account's profile is forgotten.
  void session_ended();
  // The header's own avatar: the picture's image-store key, or the letter without one.
  void show_own_avatar(const std::optional<std::string>& image_key);

 private:
  using Post = Poster<ProfileActions>;

  // The form's bio or description field is given its beginning (edit_field_text); the whole
  // text stays here until the user edits that field, and a save takes it.
  void start_bio_field(std::shared_ptr<const std::string> whole);
  std::string typed_bio() const;

  AccountContext& ctx_;
  PrivacyActions& privacy_;
  ProfilePanel& panel_;
  // The whole bio or description while the field shows only its beginning and is not edited:
  // the text the caller holds, shared (it may be megabytes).
  std::shared_ptr<const std::string> whole_bio_;
};

}  // namespace zz::account
