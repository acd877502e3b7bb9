#pragma once

// What every part of the messages feature works with: the service, the shell's services, the
// threads, what media lends, and the open chat. The open chat's id is the feature's own:
// the parts read it here, and only MessagesFeature opens and closes chats.
//
// UI thread only; requests run on a worker and their results apply on the UI thread while the
// feature exists and no sign-out happened since.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "api/rest_calls.h"
#include "messages/message_row.h"
#include "messages/messages_host.h"
#include "model/chat.h"
#include "platform/owner_results.h"

namespace zz::messages {

// The wait after rows are put into the open chat's list before it is moved to its end: the
// list has laid out the new rows by then.
inline constexpr std::chrono::milliseconds kListSettle{30};

// The request `build` (an api::rest builder) makes about a message, chat or scheduled id, and
// nothing for an unconfirmed "local:" id, which the service does not know.
template <typename Build>
std::optional<api::RestCall> about_id(std::string_view id, Build build) {
  if (is_local_id(id)) return std::nullopt;
  return build(id);
}

// Whole milliseconds since `started` on the steady clock (0 if it went backwards), for the
// trace lines of a page and a send.
std::int64_t elapsed_ms(std::chrono::steady_clock::time_point started);

// The quote form of a text: line feeds and carriage returns as spaces, the first 90
// characters.
std::string quote_form(std::string_view text);

class MessagesContext {
 public:
  using Outcome = api::ApiResult<Json>;

  MessagesContext(std::shared_ptr<MessagesApi> api, MessagesHost& host, MessagesThreads threads,
                  const std::optional<std::string>& open_chat_id);
  MessagesContext(const MessagesContext&) = delete;
  MessagesContext& operator=(const MessagesContext&) = delete;

  // Runs the request on a worker and `apply` with its outcome on the UI thread, while the
  // feature exists and no sign-out happened since. Its success ends the failure the status
  // line tells for its family (api::request_family).
  void call_service(api::RestCall call, std::function<void(const Outcome&)> apply);
  // The kind of the request whose outcome is being applied (empty outside one): what a
  // failure handed to MessagesHost::handle_request_error is told under.
  std::string_view answered_request() const { return answering_; }
  // `fn` after `delay` on the UI thread, while the feature exists.
  void after(std::chrono::milliseconds delay, std::function<void()> fn);

  const std::optional<std::string>& open_chat_id() const { return open_chat_id_; }
  bool is_open(std::string_view chat_id) const { return open_chat_id_ && *open_chat_id_ == chat_id; }
  // The open chat's record; nothing while no chat is open or it is not listed.
  const model::ChatEntry* open_chat_entry() const;

  std::shared_ptr<MessagesApi> api;
  MessagesHost& host;
  MessagesThreads threads;
  MessagesMedia media;  // set by the shell after start-up

 private:
  const std::optional<std::string>& open_chat_id_;
  std::string answering_;
  platform::OwnerLife life_;
};

}  // namespace zz::messages
