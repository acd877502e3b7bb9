#include "chats/list_head_start.h"

#include <utility>

#include "api/rest_calls.h"
#include "chats/chat_rows.h"
#include "chats/chats_context.h"
#include "chats/lists.h"
#include "platform/trace.h"

namespace zz::chats {

namespace {

long long ms_from(std::chrono::steady_clock::time_point from, std::chrono::steady_clock::time_point to) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(to - from).count();
}

}  // namespace

api::ApiResult<ReadChatList> read_chat_list_text(model::TextFeed& text, std::string_view own_user_id,
                                                 std::chrono::steady_clock::time_point requested) {
  // The rows are made as the chats are read, while the rest of the text is on its way.
  ReadChatList read;
  auto chats = read_chat_list_answer(text, own_user_id, read.rows);
  if (!chats.ok()) return chats.error();
  // A row names its chat's picture, which the window thread looks up in its cache (only rows
  // with one: it does not read the records again for the others).
  if (read.rows.size() == chats.value().size())
    for (std::size_t k = 0; k < read.rows.size(); ++k) read.rows[k].avatar = chats.value()[k].avatar;
  read.marks.reserve(read.rows.size());
  for (const window::ChatRow& row : read.rows) read.marks.push_back(chat_row_mark(row));
  read.chats.reserve(chats.value().size());
  for (model::ChatEntry& chat : chats.value())
    read.chats.push_back(std::make_unique<model::ChatEntry>(std::move(chat)));
  chats.value() = {};
  read.index.reserve(read.chats.size());
  for (std::size_t slot = 0; slot < read.chats.size(); ++slot)
    read.index.emplace(read.chats[slot]->id, static_cast<std::uint32_t>(slot));
  // Where a large list's time goes: the service and the transfer, the reading as the text
  // arrives, and what is left of it after the last byte.
  const auto now = std::chrono::steady_clock::now();
  platform::trace("chat list answer: " + std::to_string(text.size()) + " bytes read into " +
                  std::to_string(read.chats.size()) + " chats and their rows " +
                  std::to_string(ms_from(requested, now)) + " ms after the request (its first byte " +
                  std::to_string(ms_from(requested, text.first_at())) + " ms after it), " +
                  std::to_string(ms_from(text.ended_at(), now)) + " ms after its last byte");
  return read;
}

void ChatListHeadStart::begin(std::string access_token) {
  std::lock_guard<std::mutex> lock(mutex_);
  token_ = std::move(access_token);
  begun_ = true;
}

void ChatListHeadStart::run(account::AccountApi& api, const std::string& own_user_id) {
  std::string token;
  const auto requested = std::chrono::steady_clock::now();
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!begun_) return;
    token = token_;
    requested_ = requested;
  }
  platform::trace("chat list requested before the window is made");
  const api::RestCall call = api::rest::chat_list();
  api::ApiResult<ReadChatList> result = read_as_it_arrives<ReadChatList>(
      [&api, &call, &token](const account::AccountApi::Pieces& pieces) {
        return api.request_pieces_with_token(call, token, pieces);
      },
      [&own_user_id, requested](model::TextFeed& text) { return read_chat_list_text(text, own_user_id, requested); });
  Delivery deliver;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!claimed_) {
      result_.emplace(std::move(result));
      return;
    }
    deliver = std::move(deliver_);
  }
  // A claim with another token left nobody to deliver to: the result is dropped here.
  if (deliver) deliver(std::move(result));
}

bool ChatListHeadStart::claim(const std::string& access_token, Delivery deliver) {
  std::optional<api::ApiResult<ReadChatList>> ready;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (claimed_) return false;
    claimed_ = true;
    if (!begun_ || token_ != access_token) {
      // Nobody takes what it reads.
      result_.reset();
      return false;
    }
    if (!result_) {
      deliver_ = std::move(deliver);
      return true;
    }
    ready = std::move(result_);
    result_.reset();
  }
  deliver(std::move(*ready));
  return true;
}

std::chrono::steady_clock::time_point ChatListHeadStart::requested_at() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return requested_;
}

}  // namespace zz::chats
