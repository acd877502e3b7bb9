#pragma once

// The chat list's request sent as soon as the stored session is known, while the window is
// still being made: the service takes most of a second to make a large account's answer, and
// that time then passes beside the window's making instead of after it. The request carries
// the stored access token as it is, is never renewed and changes no token: only a list read
// whole is handed on. Anything else (a refused token included) leaves the chat list to send
// its request as it always does, with the renewal, and the session's end, that follow a
// refusal.

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "account/account_api.h"
#include "api/api_error.h"
#include "chats/chat_store.h"
#include "model/chat.h"
#include "model/json_stream.h"
#include "window/chats_rows.h"

namespace zz::chats {

// A list answer as the thread that read it leaves it: the records in order and a row for each,
// made there so that a load of tens of thousands of chats builds none on the window thread.
struct ReadChatList {
  // Each record made here, on the reading worker, where the store keeps it, and their index.
  ChatStore::Records chats;
  ChatStore::Index index;
  // Their rows, `avatar` the picture's address as the record has it: the lookup in the cache
  // belongs to the window thread.
  std::vector<window::ChatRow> rows;
  // Each row's mark (chat_row_mark), made here: the window compares the list with the rows it
  // shows by them.
  std::vector<std::uint64_t> marks;
};

// The chat list answer of `text`, read as it arrives, for `own_user_id`; `requested` is when
// its request left (for the trace of where a large list's time goes).
api::ApiResult<ReadChatList> read_chat_list_text(model::TextFeed& text, std::string_view own_user_id,
                                                 std::chrono::steady_clock::time_point requested);

class ChatListHeadStart {
 public:
  using Delivery = std::function<void(api::ApiResult<ReadChatList>)>;

  // Any thread, once, before the session is handed to the window thread: the request will
  // carry `access_token`.
  void begin(std::string access_token);
  // The thread that called begin: sends the request and reads its answer as it arrives (it
  // returns once the answer is read), then hands the result to the claim, now or when it comes.
  void run(account::AccountApi& api, const std::string& own_user_id);

  // Window thread, the chat list's first load of a session: true when the request was begun
  // with `access_token`; `deliver` then gets its result, on the thread that read it, or here
  // when it is already in. One claim only: a later one, or one with another token, is refused
  // and the result (when it comes) is dropped.
  bool claim(const std::string& access_token, Delivery deliver);
  // When the request left (the clock's zero before).
  std::chrono::steady_clock::time_point requested_at() const;

 private:
  mutable std::mutex mutex_;
  std::string token_;
  bool begun_ = false;
  bool claimed_ = false;
  Delivery deliver_;
  std::optional<api::ApiResult<ReadChatList>> result_;
  std::chrono::steady_clock::time_point requested_;
};

}  // namespace zz::chats
