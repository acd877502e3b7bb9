#pragma once

// Sign-in with its challenge and two-step branches, registration, password recovery and the
// sign-out request. The rules live in login.h.

#include <cstdint>
#include <string>

#include "account/account_context.h"

namespace zz::account {

class ProfileActions;

class SignInActions {
 public:
  SignInActions(AccountContext& ctx, ProfileActions& profile) : ctx_(ctx), profile_(profile) {}

  void login(const std::string& email, const std::string& password);
  void select_method(const std::string& method_id);
  void submit_code(const std::string& code);
  // "Назад": the step left behind is abandoned with whatever of it is still on its way.
  void back();
  void register_account(const std::string& name, const std::string& email, const std::string& password);
  void forgot_password(const std::string& email);
  // Sends the sign-out with the ending session's own token, then asks the owner to end it.
  void logout();

  // The session ended: the unfinished sign-in is forgotten and the form is idle.
  void session_ended();
  // A session began (signed in or resumed): the form is idle and empty.
  void session_entered();
  // The sign-in form's line says why the last session ended (empty for a plain sign-out).
  void show_notice(const std::string& notice);

 private:
  using PublicResult = api::ApiResult<AccountApi::PublicReply>;
  using Post = Poster<SignInActions>;

  void set_busy(bool busy);
  bool answer_usable(std::uint64_t generation, const PublicResult& result);
  void login_result(std::uint64_t generation, const PublicResult& result);
  void apply_login_reply(const LoginReply& reply);
  void select_method_result(std::uint64_t generation, const std::string& challenge_id, const PublicResult& result);
  void code_result(std::uint64_t generation, const PublicResult& result);
  void register_result(std::uint64_t generation, const std::string& typed_email, const PublicResult& result);

  AccountContext& ctx_;
  ProfileActions& profile_;
};

}  // namespace zz::account
