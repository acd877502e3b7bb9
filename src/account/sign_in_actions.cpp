/*
 * Runs the sign-in form. Each request goes through ctx_.run, and its answer is posted back to a
 * matching result method, which acts on it only after answer_usable accepts it. login, submit_code
 * and register_account can all end in apply_login_reply, which either starts a session or moves
 * the form to a further step kept in pending_login. Three values in ctx_.state hold this together:
 * auth_busy keeps a second form request out, pending_login says which step may be answered, and
 * sign_in_generation marks older answers as stale.
 */
#include "account/sign_in_actions.h"

#include <variant>
#include <vector>

#include "account/profile_actions.h"
#include "model/json_access.h"
#include "model/text.h"

namespace zz::account {

// The state's flag is what the methods check before sending; the view's is only its display. Both
// change here so that they cannot disagree.
void SignInActions::set_busy(bool busy) {
  ctx_.state.auth_busy = busy;
  ctx_.view.set_auth_busy(busy);
}

void SignInActions::login(const std::string& email, const std::string& password) {
  if (ctx_.state.auth_busy) return;  // a second click must not send a second sign-in
  set_busy(true);
  ctx_.view.set_auth_message("");
  // Taken before sending and compared when the answer lands. If this is 4 and back() makes it 5
  // meanwhile, the answer carrying 4 is dropped.
  std::uint64_t generation = ctx_.state.sign_in_generation;
  ctx_.run(*this, [api = ctx_.api, generation, body = login_body(email, password)](Post post) {
    auto result = api->post_public(api::rest::sign_in(body));
    post([generation, result](SignInActions& self) { self.login_result(generation, result); });
  });
}

// A sign-in answer counts only for the step it was sent for; a transport failure ends the
// busy state with its text on the message line.
bool SignInActions::answer_usable(std::uint64_t generation, const PublicResult& result) {
  // A stale answer leaves the busy state alone: whoever raised the generation has dealt with it,
  // and a newer request may be running under it by now.
  if (generation != ctx_.state.sign_in_generation) return false;
  if (result) return true;
  set_busy(false);
  ctx_.view.set_auth_message(zz::api::api_error_text(result.error()));
  return false;
}

void SignInActions::login_result(std::uint64_t generation, const PublicResult& result) {
  if (!answer_usable(generation, result)) return;
  apply_login_reply(parse_login_reply(result.value().status, result.value().body));
}

// Expects an answer that has already passed answer_usable. It ends the busy state for every kind
// of reply, so its callers need not do it first.
void SignInActions::apply_login_reply(const LoginReply& reply) {
  set_busy(false);
  window::AccountView& view = ctx_.view;
  if (const auto* success = std::get_if<LoginSuccess>(&reply)) {
    store::Session session;
    session.access_token = success->access_token;
    session.refresh_token = success->refresh_token;
    session.user_id = login_user_id(success->user);
    session.user_name = zz::model::display_name(success->user);
    // The client carries the tokens before the owner starts what needs them (the socket).
    ctx_.api->set_tokens(session.access_token, session.refresh_token);
    ctx_.state.pending_login = {};
    // Raised before the owner is told, so an answer still carrying the old count cannot act on the
    // form of a finished sign-in.
    ++ctx_.state.sign_in_generation;
    ctx_.raise_account_generation();
    ctx_.owner.sign_in(session);
    // Signed in first: the sign-in screens are set back to their first form once they are
    // gone, never while they still show (that form would be made and take the focus).
    view.set_auth_message("");
    view.set_auth_screen("");
    profile_.load_own_profile();
  } else if (const auto* two_factor = std::get_if<LoginTwoFactor>(&reply)) {
    // The user id has to be kept: submit_code builds its request from pending_login and the typed
    // code alone.
    ctx_.state.pending_login = {PendingLogin::Kind::TwoFactor, two_factor->user_id};
    view.set_auth_screen("2fa");
    // back() does not touch the hint, so one left from an abandoned step is wiped here.
    view.set_auth_code_hint("");
    view.set_auth_message("");
  } else if (const auto* challenge = std::get_if<LoginChallenge>(&reply)) {
    auto methods = login_method_rows(challenge->methods);
    // Checked before anything is changed: with no method to offer, the present step and screen
    // stay and only the message line tells why.
    if (methods.empty()) {
      view.set_auth_message(std::string(kUnsupportedChallengeText));
      return;
    }
    ctx_.state.pending_login = {PendingLogin::Kind::ChallengeOffered, challenge->challenge_id};
    std::vector<window::ListRow> rows;
    for (const auto& m : methods) {
      window::ListRow row;
      row.id = m.id;
      row.title = m.label;
      rows.push_back(std::move(row));
    }
    view.set_auth_methods(rows);
    view.set_auth_screen("challenge-select");
    view.set_auth_message("");
  } else if (std::holds_alternative<LoginNeedsVerification>(reply)) {
    // Here and for an error below, pending_login and the screen stay as they are, so after a wrong
    // code another one can be submitted for the same step.
    view.set_auth_message(std::string(kNeedsVerificationText));
  } else if (const auto* error = std::get_if<LoginError>(&reply)) {
    view.set_auth_message(error->text);
  }
}

void SignInActions::select_method(const std::string& method_id) {
  // Once a method is accepted the kind becomes ChallengeCode, so a late click on the list is
  // ignored, as is one made while a request runs.
  if (ctx_.state.pending_login.kind != PendingLogin::Kind::ChallengeOffered || ctx_.state.auth_busy) return;
  set_busy(true);
  std::uint64_t generation = ctx_.state.sign_in_generation;
  std::string challenge_id = ctx_.state.pending_login.id;
  ctx_.run(*this, [api = ctx_.api, generation, challenge_id,
                   call = api::rest::select_sign_in_method(challenge_id, method_id)](Post post) {
    auto result = api->post_public(call);
    post([generation, challenge_id, result](SignInActions& self) {
      self.select_method_result(generation, challenge_id, result);
    });
  });
}

void SignInActions::select_method_result(std::uint64_t generation, const std::string& challenge_id,
                                         const PublicResult& result) {
  if (!answer_usable(generation, result)) return;
  set_busy(false);
  const auto& reply = result.value();
  // Only a 2xx moves on to the code step. After any other status the kind is still
  // ChallengeOffered, and another method can be picked.
  if (reply.status >= 200 && reply.status <= 299) {
    ctx_.state.pending_login = {PendingLogin::Kind::ChallengeCode, challenge_id};
    const Json* message = zz::model::json_member(reply.body, "message");
    // A missing "message", or one that is not a string, gives an empty hint, which also clears an
    // older one.
    ctx_.view.set_auth_code_hint(message && message->is_string() ? message->get<std::string>() : "");
    ctx_.view.set_auth_screen("challenge-code");
    ctx_.view.set_auth_message("");
  } else {
    ctx_.view.set_auth_message(http_error_text(reply.status, reply.body));
  }
}

void SignInActions::submit_code(const std::string& code) {
  // An empty result means the pending step and this code make no request, so nothing is sent and
  // the form does not turn busy.
  auto request = code_request(ctx_.state.pending_login, code);
  if (!request || ctx_.state.auth_busy) return;
  set_busy(true);
  ctx_.view.set_auth_message("");
  std::uint64_t generation = ctx_.state.sign_in_generation;
  ctx_.run(*this, [api = ctx_.api, generation, request = *request](Post post) {
    auto result = api->post_public(request);
    post([generation, result](SignInActions& self) { self.code_result(generation, result); });
  });
}

void SignInActions::code_result(std::uint64_t generation, const PublicResult& result) {
  if (!answer_usable(generation, result)) return;
  const auto& reply = result.value();
  // The body alone picks the branch. The status counts only for SignIn, where parse_login_reply
  // gets it and may still find an error or a further step.
  switch (classify_code_reply(reply.body)) {
    case CodeReplyKind::Waiting:
      // pending_login is kept while waiting, so the same step can be submitted again.
      set_busy(false);
      ctx_.view.set_auth_code_hint(std::string(kWaitingHint));
      break;
    case CodeReplyKind::RecoveryGrant:
      set_busy(false);
      ctx_.view.set_auth_message(std::string(kRecoveryGrantText));
      break;
    case CodeReplyKind::SignIn:
      apply_login_reply(parse_login_reply(reply.status, reply.body));
      break;
  }
}

// Works while busy too, since it is the way out of a running request. The request is not stopped;
// its answer just no longer matches the generation.
void SignInActions::back() {
  ctx_.state.pending_login = {};
  ++ctx_.state.sign_in_generation;  // whatever is still on its way belongs to the step left behind
  ctx_.view.set_auth_screen("");
  ctx_.view.set_auth_message("");
  set_busy(false);
}

void SignInActions::register_account(const std::string& name, const std::string& email, const std::string& password) {
  if (ctx_.state.auth_busy) return;
  set_busy(true);
  ctx_.view.set_auth_message("");
  std::uint64_t generation = ctx_.state.sign_in_generation;
  // The email travels with the request, so the answer is judged against the address that was sent,
  // whatever the form holds by then.
  ctx_.run(*this, [api = ctx_.api, generation, email, body = register_body(name, email, password)](Post post) {
    auto result = api->post_public(api::rest::register_account(body));
    post([generation, email, result](SignInActions& self) { self.register_result(generation, email, result); });
  });
}

void SignInActions::register_result(std::uint64_t generation, const std::string& typed_email,
                                    const PublicResult& result) {
  if (!answer_usable(generation, result)) return;
  set_busy(false);
  const auto& reply = result.value();
  RegisterReply outcome = classify_register_reply(reply.status, reply.body, typed_email);
  if (outcome.kind == RegisterReply::Kind::SignIn) {
    // This body is read as a login reply, so a registration may also lead to a code step instead
    // of straight to a session.
    apply_login_reply(parse_login_reply(reply.status, reply.body));
  } else {
    ctx_.view.set_auth_message(outcome.text);
  }
}

// Uses neither the busy state nor the generation: the toast appears even if the form has moved on.
// Any HTTP status counts as sent; only a transport failure shows an error text.
void SignInActions::forgot_password(const std::string& email) {
  ctx_.run(*this, [api = ctx_.api, body = forgot_password_body(email)](Post post) {
    auto result = api->post_public(api::rest::forgot_password(body));
    post([result](SignInActions& self) {
      self.ctx_.shell.show_toast(result ? std::string(kRecoverySentText) : zz::api::api_error_text(result.error()));
    });
  });
}

void SignInActions::logout() {
  std::optional<store::Session> session = ctx_.owner.session();
  // Without an owner's session the client's token is used, and the request then carries no refresh
  // token. With no token at all, no request is sent.
  std::string access = session ? session->access_token : ctx_.api->access_token().value_or("");
  if (!access.empty()) {
    // The ending session's own token travels with the request, so the owner clearing the
    // client's tokens right after cannot strip it or start a renewal.
    ctx_.run(*this,
             [api = ctx_.api, access, call = api::rest::sign_out(session ? session->refresh_token : std::nullopt)](
                 Post) { api->request_with_token(call.method, call.path, call.body, access); });
  }
  // Reached in every case and without waiting for the answer, so signing out works offline too.
  ctx_.owner.sign_out("");
}

void SignInActions::session_entered() {
  set_busy(false);
  ctx_.view.set_auth_message("");
  ctx_.view.set_auth_screen("");
}

void SignInActions::show_notice(const std::string& notice) { ctx_.view.set_auth_message(notice); }

// The message line is left untouched, so a text set by show_notice survives whether it comes
// before or after this call.
void SignInActions::session_ended() {
  ctx_.state.pending_login = {};
  ++ctx_.state.sign_in_generation;
  set_busy(false);
  ctx_.view.set_auth_screen("");
  ctx_.view.set_auth_code_hint("");
}

}  // namespace zz::account
