/*
 * Turns REST calls into worker jobs whose results come back through on_worker, and sorts failed
 * results. Both error paths check for an expired session first and hand it to the session owner,
 * so no error text is shown then.
 */
#include "chats/chats_context.h"

#include <utility>

namespace zz::chats {

ChatsContext::ChatsContext(std::shared_ptr<account::AccountApi> api, window::ChatsView& view,
                           account::SessionOwner& owner, account::ShellServices& shell, ChatsHost& host,
                           ChatStore& chats, OpenChatView& open_chat_view, ChatsThreads threads)
    : api(std::move(api)),
      view(view),
      owner(owner),
      shell(shell),
      host(host),
      chats(chats),
      open_chat_view(&open_chat_view),
      threads(std::move(threads)) {}

void ChatsContext::send(api::RestCall call, Apply apply, Shown shown) {
  // Taken before the call is moved into the worker's closure, since a moved-from call could no
  // longer name its kind.
  std::string request = api::request_kind(call);
  on_worker<api::ApiResult<Json>>([call = std::move(call)](account::AccountApi& api) { return api.request(call); },
                                  std::move(apply), std::move(request), std::move(shown));
}

void ChatsContext::run_call(Call call, Apply apply, std::string request) {
  on_worker<api::ApiResult<Json>>(std::move(call), std::move(apply), std::move(request));
}

void ChatsContext::after(std::chrono::milliseconds delay, std::function<void()> fn) {
  if (!threads.single_shot) return;
  // The timer may outlive the context, so the closure holds only a watch on life_ and checks it
  // before running fn.
  threads.single_shot(delay, [alive = life_.watch(), fn = std::move(fn)] {
    if (alive.lock()) fn();
  });
}

void ChatsContext::handle_request_error(const api::ApiError& error) {
  if (error.is_session_expired()) {
    owner.session_expired();
    return;
  }
  // answering_ holds the request's kind only while on_worker runs apply, so call this from within
  // apply, not from a later callback.
  shell.show_connection_status(answering_, api::api_error_text(error));
}

void ChatsContext::show_failure(const api::ApiError& error) {
  if (error.is_session_expired()) {
    owner.session_expired();
    return;
  }
  shell.show_toast("Не получилось: " + api::api_error_text(error));
}

std::string ChatsContext::own_user_id() const {
  // Without a session the id is empty, so callers must not take it for a real user.
  auto session = owner.session();
  return session ? session->user_id : std::string();
}

}  // namespace zz::chats
