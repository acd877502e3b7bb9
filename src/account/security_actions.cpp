/*
 * Runs the two-step verification switch with its code dialog, and the list of active sessions. A
 * change takes two requests: the first has the service send a code and opens the dialog, the
 * second confirms the code, and pending_two_factor_mode holds the chosen direction between them.
 * Requests run on captured values and post their outcome back, where it is dropped if the account
 * has changed. Confirmed changes and session endings finish by calling load_overview, which reads
 * the status and the sessions again.
 */
#include "account/security_actions.h"

#include <memory>
#include <optional>
#include <vector>

#include "account/security.h"
#include "model/json_access.h"
#include "model/text.h"

namespace zz::account {

void SecurityActions::request_two_factor_change(bool enable) {
  std::uint64_t account = ctx_.account_generation();
  ctx_.run(*this, [api = ctx_.api, account, enable](Post post) {
    auto result = api->request(api::rest::request_two_factor(enable));
    post([account, enable, result](SecurityActions& self) {
      AccountContext& ctx = self.ctx_;
      if (!ctx.current(account)) return;
      if (!result) {
        if (ctx.ends_expired_session(result.error())) return;
        // The switch goes back to the last known state, since the refused request changed nothing.
        ctx.view.set_two_factor_switch_on(ctx.state.two_factor_enabled);
        ctx.shell.show_toast(zz::api::api_error_text(result.error()));
        return;
      }
      // Set only once the service has accepted the request, so confirm_two_factor_change has
      // nothing to confirm before that.
      ctx.state.pending_two_factor_mode = enable ? "2fa-on" : "2fa-off";
      // Gives each opening its own number, by which a late confirmation can tell its dialog from a
      // newer one.
      ++ctx.state.two_factor_dialog_opening;
      ctx.view.set_two_factor_dialog_title(enable ? "Включить двухэтапную проверку" : "Выключить двухэтапную проверку");
      ctx.view.set_two_factor_dialog_message(two_factor_request_message(result.value()));
      ctx.view.set_two_factor_code_label("Код из письма");
      ctx.view.set_two_factor_dialog_error("");
      ctx.view.set_two_factor_dialog_open(true);
    });
  });
}

void SecurityActions::confirm_two_factor_change(const std::string& code) {
  // No change is waiting for a code, so the dialog is just closed and nothing is sent.
  if (!ctx_.state.pending_two_factor_mode) {
    ctx_.view.set_two_factor_dialog_open(false);
    return;
  }
  std::string trimmed(zz::model::trim_white_space(code));
  if (trimmed.empty()) {
    ctx_.view.set_two_factor_dialog_error("Введите код");
    return;
  }
  // The answer belongs to this state and this opening of the dialog: a confirmation answered
  // after a cancel (or after a new dialog opened) still reports a change the service made, but
  // never closes or writes into the dialog shown since, and a late refusal changes nothing.
  bool enable = *ctx_.state.pending_two_factor_mode == "2fa-on";
  std::uint64_t opening = ctx_.state.two_factor_dialog_opening;
  std::uint64_t account = ctx_.account_generation();
  ctx_.run(*this, [api = ctx_.api, account, enable, opening, trimmed](Post post) {
    auto result = api->request(api::rest::confirm_two_factor(enable, trimmed));
    post([account, enable, opening, result](SecurityActions& self) {
      AccountContext& ctx = self.ctx_;
      if (!ctx.current(account)) return;
      // Both tests are needed. After a cancel the number is still the same, say 3, but the mode is
      // empty; after a cancel and a new request the mode is set again, but the number is 4.
      const bool own_dialog =
          ctx.state.pending_two_factor_mode && ctx.state.two_factor_dialog_opening == opening;
      if (!result) {
        if (ctx.ends_expired_session(result.error())) return;
        if (own_dialog) ctx.view.set_two_factor_dialog_error(zz::api::api_error_text(result.error()));
        return;
      }
      TwoFactorConfirmReply reply = read_two_factor_confirm(result.value());
      if (!reply.accepted) {
        if (own_dialog) ctx.view.set_two_factor_dialog_error(reply.error);
        return;
      }
      if (own_dialog) {
        ctx.state.pending_two_factor_mode.reset();
        ctx.view.set_two_factor_dialog_open(false);
      }
      // Done even when the dialog is no longer this one's, because the service has made the
      // change. The value is the `enable` captured with the code, not the mode pending now.
      ctx.state.two_factor_enabled = enable;
      ctx.view.set_two_factor_switch_on(enable);
      ctx.shell.show_toast(enable ? "Двухэтапная проверка включена" : "Двухэтапная проверка выключена");
      self.load_overview();
    });
  });
}

void SecurityActions::cancel_two_factor_dialog() {
  // The switch is put back only while a change is pending. After a confirmed change the mode is
  // already empty, and closing the dialog leaves the new position alone.
  if (ctx_.state.pending_two_factor_mode) {
    ctx_.state.pending_two_factor_mode.reset();
    ctx_.view.set_two_factor_switch_on(ctx_.state.two_factor_enabled);
  }
  ctx_.view.set_two_factor_dialog_open(false);
}

void SecurityActions::load_overview() {
  std::uint64_t account = ctx_.account_generation();
  // Numbers the loads so that an older answer cannot replace a newer one. If loads 1 and 2 are
  // under way and 2 is shown first, both marks become 2 and load 1 is ignored.
  const std::uint64_t asked = ++overview_asks_;
  ctx_.run(*this, [api = ctx_.api, untold = ctx_.untold_api, account, asked, now = ctx_.now()](Post post) {
    auto status = api->request(api::rest::security_status());
    // Its answer is told to the shell only if it is shown.
    auto answer = untold->request(api::rest::user_sessions());
    // The rows are made here: an account may list thousands of sessions, and reading them
    // would hold the UI thread for a tenth of a second. The UI thread only writes them.
    auto sessions = [&]() -> api::ApiResult<std::shared_ptr<const SessionList>> {
      // Anything but a list of session records (or a list of nothing but junk) is a failure:
      // the sessions shown stay.
      auto list = api::answer_records(answer, [now](const Json& list) { return session_list(list, now); });
      if (!list) return list.error();
      return std::make_shared<const SessionList>(std::move(list.value()));
    }();
    post([account, asked, status, sessions](SecurityActions& self) {
      AccountContext& ctx = self.ctx_;
      if (!ctx.current(account)) return;
      // Status and sessions are judged separately. If load 2 brought a status but no list, only
      // status_shown_ is 2, and the list of load 1 may still be shown when it arrives.
      const bool status_stale = asked < self.status_shown_;
      const bool sessions_stale = asked < self.sessions_shown_;
      if (status_stale && sessions_stale) return;
      if (status && !status_stale) {
        // Moved on only by a status that is shown; a failed one leaves the mark, so an earlier
        // load can still supply it.
        self.status_shown_ = asked;
        SecurityStatus s = read_security_status(status.value());
        ctx.state.two_factor_enabled = s.two_factor_enabled;
        ctx.view.set_two_factor_switch_on(s.two_factor_enabled);
        ctx.view.set_two_factor_caption(s.caption);
      }
      const std::string kind = api::request_kind(api::rest::user_sessions());
      if (sessions && !sessions_stale) {
        self.sessions_shown_ = asked;
        ctx.view.set_session_rows(sessions.value()->rows);
        // Kept beside the rows on screen for local_day_changed, which remakes their subtitles from
        // it.
        self.sessions_ = sessions.value();
        ctx.shell.request_answered(kind);
      }
      // Checked after a good session list has been shown. When this ends the session, the return
      // keeps a failure of the second request from being handled as well.
      if (!status && ctx.ends_expired_session(status.error())) return;
      // A failed list that is already out of date is passed over, because a newer one is on
      // screen.
      if (!sessions && !sessions_stale) ctx.handle_silent_read_error(sessions.error(), kind);
    });
  });
}

void SecurityActions::revoke_session(const std::string& session_id) {
  auto call = api::rest::end_user_session(session_id);
  // An id from which no request can be made sends nothing and shows no toast.
  if (!call) return;
  revoke(std::move(*call), "Сеанс завершён");
}

void SecurityActions::revoke_other_sessions() {
  revoke(api::rest::end_other_sessions(), "Все другие сеансы завершены");
}

// Ends one or all other sessions; either way the list is reloaded so it shows what the service
// now holds.
void SecurityActions::revoke(api::RestCall call, std::string done_text) {
  std::uint64_t account = ctx_.account_generation();
  ctx_.run(*this, [api = ctx_.api, account, call = std::move(call), done_text = std::move(done_text)](Post post) {
    auto result = api->request(call);
    post([account, result, done_text](SecurityActions& self) {
      AccountContext& ctx = self.ctx_;
      if (!ctx.current(account)) return;
      if (!result) {
        // The one failure that skips the reload: the session has ended, and there is no list left
        // to read.
        if (ctx.ends_expired_session(result.error())) return;
        ctx.shell.show_toast("Не удалось: " + zz::api::api_error_text(result.error()));
      } else {
        ctx.shell.show_toast(done_text);
      }
      self.load_overview();
    });
  });
}

// Puts the dialog, the switch and the list back to their empty state for the next account. The
// load counter and the shown marks are not reset: they only grow, so the next load still gets a
// number above both marks.
void SecurityActions::session_ended() {
  ctx_.state.pending_two_factor_mode.reset();
  ctx_.state.two_factor_enabled = false;
  ctx_.view.set_two_factor_dialog_open(false);
  ctx_.view.set_two_factor_dialog_error("");
  ctx_.view.set_two_factor_switch_on(false);
  ctx_.view.set_two_factor_caption("");
  ctx_.view.set_session_rows({});
  // Without this, a change of day would write the ended account's sessions back into the list.
  sessions_.reset();
}

void SecurityActions::local_day_changed(std::time_t now) {
  if (!sessions_) return;
  zz::model::LocalTimeFormatter times(now);
  // Works on a copy, because the kept list is shared as const and cannot be changed in place.
  auto remade = std::make_shared<SessionList>(*sessions_);
  bool changed = false;
  // Bounded by both lengths, so a row without details is left as it is.
  for (std::size_t i = 0; i < remade->rows.size() && i < remade->details.size(); ++i) {
    std::string subtitle = session_subtitle(remade->details[i], times);
    if (subtitle == remade->rows[i].subtitle) continue;
    remade->rows[i].subtitle = std::move(subtitle);
    changed = true;
  }
  // When no subtitle differs, the view is not written and the kept list stays.
  if (!changed) return;
  ctx_.view.set_session_rows(remade->rows);
  sessions_ = std::move(remade);
}

}  // namespace zz::account
