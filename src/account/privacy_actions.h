#pragma once

// The privacy settings (page rows, the picker of one setting, read receipts) and the blocked
// users with their unblocking. The rules live in privacy.h and security.h.

#include <cstdint>
#include <string>

#include "account/account_context.h"

namespace zz::account {

class PrivacyActions {
 public:
  explicit PrivacyActions(AccountContext& ctx) : ctx_(ctx) {}

  // The page's rows and switch from the kept settings.
  void refresh_view();
  // The picker of one setting, after the current event (the row's click must end first).
  void open_setting(const std::string& key);
  void open_picker(const std::string& key);
  // A row of the "privacy" picker: `key` is the picker's context.
  void picker_choice(const std::string& key, const std::string& value);
  void set_read_receipts(bool on);
  void save_setting(const std::string& key, const Json& value);

  void open_blocked_users();
  // A row of the "blocked" picker: asks for the confirmation.
  void blocked_choice(const std::string& user_id);
  // The confirmed "unblock".
  void confirm_unblock(const std::string& user_id);

  // The session ended: the kept settings and lists are forgotten.
  void session_ended();

 private:
  using Post = Poster<PrivacyActions>;

  AccountContext& ctx_;
  // The blocked list's openings: an answer fills only the opening that asked for it (one
  // asked before a user was unblocked and the list opened again would show him still blocked).
  std::uint64_t blocked_openings_ = 0;
};

}  // namespace zz::account
