#include "account/account_context.h"

namespace zz::account {

AccountContext::AccountContext(std::shared_ptr<AccountApi> api_in, window::AccountView& view_in, SessionOwner& owner_in,
                               ShellServices& shell_in, platform::Desktop& desktop_in, AccountThreads threads_in)
    : api(std::move(api_in)),
      view(view_in),
      owner(owner_in),
      shell(shell_in),
      desktop(desktop_in),
      threads(std::move(threads_in)),
      now([] { return std::time(nullptr); }),
      account_generation_(std::make_shared<std::atomic<std::uint64_t>>(0)) {}

bool AccountContext::ends_expired_session(const api::ApiError& error) {
  if (!error.is_session_expired()) return false;
  owner.session_expired();
  return true;
}

void AccountContext::handle_request_error(const api::ApiError& error) {
  if (ends_expired_session(error)) return;
  shell.show_connection_status(zz::api::api_error_text(error));
}

void AccountContext::handle_silent_read_error(const api::ApiError& error) {
  if (error.is_session_expired() || error.is_malformed_answer()) handle_request_error(error);
}

}  // namespace zz::account
