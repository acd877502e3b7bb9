#pragma once

// Two-step verification (the switch and its code dialog) and the active sessions with their
// ending. The rules live in security.h.

#include <cstdint>
#include <ctime>
#include <memory>
#include <string>

#include "account/account_context.h"
#include "account/security.h"

namespace zz::account {

class SecurityActions {
 public:
  explicit SecurityActions(AccountContext& ctx) : ctx_(ctx) {}

  // The switch was flipped: asks the service for a code and opens the dialog.
  void request_two_factor_change(bool enable);
  void confirm_two_factor_change(const std::string& code);
  void cancel_two_factor_dialog();
  // The security status and the sessions list.
  void load_overview();
  void revoke_session(const std::string& session_id);
  void revoke_other_sessions();

  // The session ended: the switch, the dialog and the list are emptied.
  void session_ended();
  // The local day changed (`now` is in the new one): the sessions listed tell when they were
  // last active against it.
  void local_day_changed(std::time_t now);

 private:
  using Post = Poster<SecurityActions>;

  void revoke(api::RestCall call, std::string done_text);

  AccountContext& ctx_;
  // The sessions the list shows, with what their detail lines are made of.
  std::shared_ptr<const SessionList> sessions_;
  // The overview's loads, counted as they are asked, and the count of the one whose status
  // and whose sessions were shown last: the loads run side by side, and an answer asked before
  // it is older than what it showed (a session ended in between would come back). A failed
  // load shows nothing, so an older answer landing after it still shows. Never reset.
  std::uint64_t overview_asks_ = 0;
  std::uint64_t status_shown_ = 0;
  std::uint64_t sessions_shown_ = 0;
};

}  // namespace zz::account
