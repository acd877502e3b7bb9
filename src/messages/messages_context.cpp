/*
 * Carries requests and delayed calls for the parts of the messages feature and drops their results
 * when they are no longer wanted. call_service moves a call to a worker and brings the outcome
 * back to the UI thread, and after does the same for a timer. Both are bound to life_, and a
 * request also to the sign-in it was made under.
 */
#include "messages/messages_context.h"

#include <utility>

#include "chats/chat_store.h"
#include "messages/message_row.h"
#include "model/text.h"
#include "window/messages_view.h"

namespace zz::messages {

std::int64_t elapsed_ms(std::chrono::steady_clock::time_point started) {
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
  return ms.count() < 0 ? 0 : ms.count();
}

std::string quote_form(std::string_view text) {
  const std::string line = model::line_breaks_to_spaces(text);
  return std::string(model::utf8_prefix(line, 90));
}

// The open chat's id is bound by reference, so a chat opened later is seen here at once.
MessagesContext::MessagesContext(std::shared_ptr<MessagesApi> api, MessagesHost& host, MessagesThreads threads,
                                 const std::optional<std::string>& open_chat_id)
    : api(std::move(api)), host(host), threads(std::move(threads)), open_chat_id_(open_chat_id) {}

void MessagesContext::call_service(api::RestCall call, std::function<void(const Outcome&)> apply) {
  // Taken when the request starts: if it was 4 then and is 5 when the answer comes, the answer is
  // dropped and `apply` does not run.
  const std::uint64_t view_generation = host.view_generation();
  // Has to be read before `call` is moved into the worker's function below.
  std::string request = api::request_kind(call);
  platform::run_then_apply(
      threads.run_worker, threads.post_to_ui, life_,
      [api = api, call = std::move(call)] { return api->request(call.method, call.path, call.body); },
      [apply = std::move(apply), view_generation, request = std::move(request), this](Outcome outcome) {
        if (host.view_generation() != view_generation) return;  // signed out (or in again) since
        // First, so that an answer the caller cannot read is told after it.
        if (outcome.ok()) host.request_answered(request);
        // The former value is put back afterwards, so an outcome applied inside another leaves the
        // outer one's kind in place.
        const std::string outer = std::exchange(answering_, request);
        apply(outcome);
        answering_ = outer;
      });
}

void MessagesContext::after(std::chrono::milliseconds delay, std::function<void()> fn) {
  threads.single_shot(delay, [alive = life_.watch(), fn = std::move(fn)] {
    if (alive.lock()) fn();
  });
}

const model::ChatEntry* MessagesContext::open_chat_entry() const {
  if (!open_chat_id_) return nullptr;
  return host.chats().find(*open_chat_id_);
}

}  // namespace zz::messages
