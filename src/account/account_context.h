#pragma once

// What the parts of the account share: the service, the window, the hosts, the threads, the
// account's state and the generations that keep stale answers out.
//
// Everything here runs on the UI thread. Workers are started and their results handed back
// through AccountThreads; a result reaches its part only while the account exists.
//
// Stale results: every request carries the generation it started under. Sign-in steps carry
// the sign-in generation (raised by "Назад", a finished sign-in and the end of a session);
// settings and own-profile requests carry the account generation (raised by every sign-in
// and every session end); the user profile view carries the session owner's view generation
// and the viewed id. A result whose generation moved on is dropped.

#include <atomic>
#include <ctime>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "account/account_api.h"
#include "account/account_host.h"
#include "account/account_threads.h"
#include "account/login.h"
#include "api/api_error.h"
#include "platform/desktop.h"
#include "platform/owner_results.h"
#include "window/account_view.h"

namespace zz::account {

// What the account keeps between events.
struct AccountState {
  PendingLogin pending_login;
  bool auth_busy = false;
  std::uint64_t sign_in_generation = 0;
  bool two_factor_enabled = false;
  std::optional<std::string> pending_two_factor_mode;  // "2fa-on" or "2fa-off"
  // Counts the code dialog's openings, so that a confirmation answered after its dialog was
  // cancelled, or replaced by a new one, never touches the dialog shown since.
  std::uint64_t two_factor_dialog_opening = 0;
  Json privacy_settings;                               // null until the own profile is loaded
  std::string own_avatar_url;
  std::optional<std::string> viewed_profile_id;
  std::vector<model::PickerItem> blocked_rows;
};

// A member call of a part, handed back to the UI thread.
template <typename Actions>
using UiCall = std::function<void(Actions&)>;
template <typename Actions>
using Poster = std::function<void(UiCall<Actions>)>;

class AccountContext {
 public:
  AccountContext(std::shared_ptr<AccountApi> api, window::AccountView& view, SessionOwner& owner,
                 ShellServices& shell, platform::Desktop& desktop, AccountThreads threads);
  AccountContext(const AccountContext&) = delete;
  AccountContext& operator=(const AccountContext&) = delete;

  std::shared_ptr<AccountApi> api;
  // The same service without the tell of each answer: for a load whose answer may be dropped
  // (a newer one shows already), which tells `shell.request_answered` itself once it shows it.
  std::shared_ptr<AccountApi> untold_api;
  window::AccountView& view;
  SessionOwner& owner;
  ShellServices& shell;
  platform::Desktop& desktop;
  AccountThreads threads;
  AccountState state;
  // The clock of "today" in times shown; tests fix it.
  std::function<std::time_t()> now;

  std::uint64_t account_generation() const { return account_generation_->load(); }
  bool current(std::uint64_t account_generation) const { return account_generation == account_generation_->load(); }
  // Every sign-in and session end: whatever is still on its way belongs to the account left.
  void raise_account_generation() { ++*account_generation_; }
  // Read by workers between their requests, so that a photo uploaded for one account is
  // never put on the next one.
  std::shared_ptr<const std::atomic<std::uint64_t>> live_account_generation() const { return account_generation_; }

  // True when the error was an expired session, which has then been handed to the owner.
  bool ends_expired_session(const api::ApiError& error);
  // The common error step of signed-in requests: an expired session ends it, anything else
  // goes to the status line, told until a request of the failed one's family (`request`,
  // api::request_kind, api::request_family) succeeds.
  void handle_request_error(const api::ApiError& error, std::string_view request);
  // The error step of reads whose failures pass silently: an expired session ends it, an
  // answer that cannot be read goes to the status line, anything else is dropped.
  void handle_silent_read_error(const api::ApiError& error, std::string_view request);

  // Runs `work` on a worker; `work` gets a poster that hands a call of `part` back to the UI
  // thread, where it is dropped when the account is gone.
  template <typename Actions>
  void run(Actions& part, std::type_identity_t<std::function<void(Poster<Actions>)>> work) {
    platform::run_for_owner(threads.run_worker, threads.post_to_ui, life_,
                            [self = &part, work = std::move(work)](const platform::PostToUi& post) {
                              work([self, post](UiCall<Actions> call) {
                                post([self, call = std::move(call)] { call(*self); });
                              });
                            });
  }

  // Runs `fn` on `part` after the current event, unless the account is gone by then.
  template <typename Actions>
  void defer(Actions& part, std::type_identity_t<UiCall<Actions>> fn) {
    if (!threads.defer) return;
    threads.defer([alive = life_.watch(), self = &part, fn = std::move(fn)] {
      if (alive.lock()) fn(*self);
    });
  }

  // Wraps a callback that may come after the account is gone (a dialog's answer).
  template <typename Actions, typename... Args>
  std::function<void(Args...)> guarded(Actions& part, std::type_identity_t<std::function<void(Actions&, Args...)>> fn) {
    return [alive = life_.watch(), self = &part, fn = std::move(fn)](Args... args) {
      if (alive.lock()) fn(*self, std::move(args)...);
    };
  }

 private:
  std::shared_ptr<std::atomic<std::uint64_t>> account_generation_;
  platform::OwnerLife life_;
};

// Reads the kept settings, lets `change` edit them and stores them when it reports a change.
template <typename Change>
void change_settings(ShellServices& shell, Change change) {
  store::Settings settings = shell.settings();
  if (change(settings)) shell.store_settings(settings);
}

}  // namespace zz::account
