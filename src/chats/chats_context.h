#pragma once

// What every part of the chats feature works with: the service, the window, the session owner,
// the shell's services, the chat records and the open chat's view (whose id it reads), and the one worker path
// (a request on a worker, its result applied on the UI thread while the feature exists).

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "account/account_api.h"
#include "account/account_host.h"
#include "account/account_threads.h"
#include "chats/chat_store.h"
#include "chats/chats_host.h"
#include "chats/list_entries.h"
#include "chats/open_chat_view.h"
#include "model/json_stream.h"
#include "platform/owner_results.h"
#include "platform/threads.h"

namespace zz::window {
class ChatsView;
}  // namespace zz::window

namespace zz::chats {

struct ChatsThreads {
  account::AccountThreads base;  // workers, hand-back, zero-delay single-shot
  std::function<void(std::chrono::milliseconds, std::function<void()>)> single_shot;
};

class ChatsContext {
 public:
  ChatsContext(std::shared_ptr<account::AccountApi> api, window::ChatsView& view, account::SessionOwner& owner,
               account::ShellServices& shell, ChatsHost& host, ChatStore& chats, OpenChatView& open_chat_view,
               ChatsThreads threads);
  ChatsContext(const ChatsContext&) = delete;
  ChatsContext& operator=(const ChatsContext&) = delete;

  // `call` on a worker; `apply` gets what it returned on the UI thread while the context
  // (and the feature that owns it) exists. A request's result names its kind (`request`,
  // api::request_kind): its success ends the failure told for that kind's family, unless
  // `shown` says the answer is dropped (a newer one shows already: what it says of the
  // service is older than the failure), and a failure `apply` hands to handle_request_error is
  // told under it.
  using Shown = std::function<bool()>;  // nothing: every answer is shown
  template <typename Result>
  void on_worker(std::function<Result(account::AccountApi&)> call, std::function<void(Result)> apply,
                 std::string request = {}, Shown shown = {});
  using Apply = std::function<void(api::ApiResult<Json>)>;
  void send(api::RestCall call, Apply apply, Shown shown = {});
  using Call = std::function<api::ApiResult<Json>(account::AccountApi&)>;
  void run_call(Call call, Apply apply, std::string request = {});
  // Sends `call` on a worker and `read`s its answer's text on a thread of its own as it
  // arrives (a long list is a second of reading, which then goes on while the rest of the
  // text is still on its way, and is read as it goes, not as one tree). A failed request's
  // error wins over what the reading made of the text.
  template <typename Records>
  void get_and_read(api::RestCall call, std::function<api::ApiResult<Records>(model::TextFeed&)> read,
                    std::function<void(api::ApiResult<Records>)> apply, Shown shown = {});
  // What any thread may call once with a result: `apply` gets it on the UI thread while the
  // context exists.
  template <typename Result>
  std::function<void(Result)> handed_back(std::function<void(Result)> apply);
  // `fn` after `delay` on the UI thread, while the context exists; nothing without a timer.
  void after(std::chrono::milliseconds delay, std::function<void()> fn);

  // A failed list load: an expired session ends it, anything else goes to the status line,
  // under the kind of the request whose answer is being applied (on_worker), until a request
  // of that kind succeeds.
  void handle_request_error(const api::ApiError& error);
  // A failed action: an expired session ends it; anything else is "Не получилось: …".
  void show_failure(const api::ApiError& error);
  std::string own_user_id() const;
  // The open chat's id, as the open chat's view has it (nothing while none is open).
  std::optional<std::string> open_chat_id() const { return open_chat_view->open_chat_id(); }

  std::shared_ptr<account::AccountApi> api;
  window::ChatsView& view;
  account::SessionOwner& owner;
  account::ShellServices& shell;
  ChatsHost& host;
  ChatStore& chats;
  OpenChatView* open_chat_view;  // the messages feature replaces the one given at start
  ChatsThreads threads;
  AvatarLookup avatars;         // the picture's key, or nothing and its load starts
  AvatarLookup cached_avatars;  // the picture's key when it is in memory; never loads

 private:
  std::string answering_;  // the kind of the request whose result is being applied
  platform::OwnerLife life_;
};

template <typename Result>
void ChatsContext::on_worker(std::function<Result(account::AccountApi&)> call, std::function<void(Result)> apply,
                             std::string request, Shown shown) {
  platform::run_then_apply(
      threads.base.run_worker, threads.base.post_to_ui, life_,
      [api = api, call = std::move(call)] { return call(*api); },
      [this, apply = std::move(apply), request = std::move(request), shown = std::move(shown)](Result result) {
        // First, so that an answer the caller cannot read is told after it.
        if constexpr (requires { result.ok(); }) {
          if (result.ok() && (!shown || shown())) shell.request_answered(request);
        }
        const std::string outer = std::exchange(answering_, request);
        apply(std::move(result));
        answering_ = outer;
      });
}

// The answer `send` gets (it hands the body's pieces on as they come), read by `read` while it
// arrives: on a thread of its own, or here once the text is in when that thread could not start.
template <typename Records>
api::ApiResult<Records> read_as_it_arrives(
    const std::function<api::ApiResult<bool>(const account::AccountApi::Pieces&)>& send,
    const std::function<api::ApiResult<Records>(model::TextFeed&)>& read) {
  struct Reading {
    model::TextFeed text;
    std::mutex mutex;
    std::condition_variable done;
    bool taken = false;
    std::optional<api::ApiResult<Records>> result;
  };
  auto reading = std::make_shared<Reading>();
  const auto run = [reading, read] {
    {
      std::lock_guard<std::mutex> lock(reading->mutex);
      if (std::exchange(reading->taken, true)) return;
    }
    api::ApiResult<Records> result = read(reading->text);
    std::lock_guard<std::mutex> lock(reading->mutex);
    reading->result.emplace(std::move(result));
    reading->done.notify_all();
  };
  platform::start_detached_thread("list reading", run);
  const api::ApiResult<bool> answer = send([&reading](std::string_view piece) {
    reading->text.add(piece);
    return !reading->text.abandoned();
  });
  reading->text.end(answer.ok() && answer.value());
  run();
  std::unique_lock<std::mutex> lock(reading->mutex);
  reading->done.wait(lock, [&reading] { return reading->result.has_value(); });
  if (!answer.ok()) return answer.error();
  return std::move(*reading->result);
}

// `call`'s answer through the client's authenticated request, read by `read` while it arrives.
template <typename Records>
api::ApiResult<Records> read_as_it_arrives(account::AccountApi& api, const api::RestCall& call,
                                           const std::function<api::ApiResult<Records>(model::TextFeed&)>& read) {
  return read_as_it_arrives<Records>(
      [&api, &call](const account::AccountApi::Pieces& pieces) { return api.request_pieces(call, pieces); }, read);
}

template <typename Result>
std::function<void(Result)> ChatsContext::handed_back(std::function<void(Result)> apply) {
  return [post = life_.poster(threads.base.post_to_ui), apply = std::move(apply)](Result result) {
    // Shared, so that the closure stays copyable for a move-only result too.
    auto kept = std::make_shared<Result>(std::move(result));
    post([apply, kept] { apply(std::move(*kept)); });
  };
}

template <typename Records>
void ChatsContext::get_and_read(api::RestCall call, std::function<api::ApiResult<Records>(model::TextFeed&)> read,
                                std::function<void(api::ApiResult<Records>)> apply, Shown shown) {
  std::string request = api::request_kind(call);
  on_worker<api::ApiResult<Records>>(
      [call = std::move(call), read = std::move(read)](account::AccountApi& api) {
        return read_as_it_arrives<Records>(api, call, read);
      },
      std::move(apply), std::move(request), std::move(shown));
}

}  // namespace zz::chats
