// Which chats a list shows: the search needle every side list and picker matches (a chat's
// lower-cased title and preview kept with its record), the folders' tests, the positions a
// filtered chat list shows, and the one chat of an id.

#include "chats/list_entries.h"

#include <algorithm>
#include <array>
#include <functional>
#include <numeric>
#include <unordered_set>

#include "model/text.h"

namespace zz::chats {

std::string search_needle(std::string_view text) { return model::unicode_lower(model::trim_white_space(text)); }

bool matches_needle(std::string_view text, std::string_view needle) {
  if (needle.empty()) return true;
  return model::unicode_lower(text).find(needle) != std::string::npos;
}

namespace {

const std::string& lower_case_of(const std::string& text, model::DerivedText& lowered) {
  return lowered.of(text, [](const std::string& t) { return model::unicode_lower(t); });
}

}  // namespace

bool matches_needle(const std::string& text, model::DerivedText& lowered, std::string_view needle) {
  if (needle.empty()) return true;
  return lower_case_of(text, lowered).find(needle) != std::string::npos;
}

namespace {

using model::ChatDerivedTexts;

bool chat_matches(const model::ChatEntry& chat, std::string_view needle) {
  ChatDerivedTexts& made = chat.derived.get();
  return matches_needle(chat.title, made.search_title, needle) ||
         matches_needle(chat.preview, made.search_preview, needle);
}

// What a folder asks of a chat, worked out once per filter rather than once per chat.
struct FolderTest {
  enum Kind { kAll, kUnread, kChatKind, kCustom } kind = kAll;
  std::string_view chat_kind;  // kChatKind: the chat kind the folder shows

  explicit FolderTest(const ChatFolder& folder) {
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 4> kByChatKind = {
        {{"personal", "private"}, {"groups", "group"}, {"channels", "channel"}, {"bots", "bot"}}};
    if (folder.kind == "unread") {
      kind = kUnread;
    } else if (folder.kind == "custom") {
      kind = kCustom;
    } else {
      for (const auto& [folder_kind, shown] : kByChatKind)
        if (folder.kind == folder_kind) {
          kind = kChatKind;
          chat_kind = shown;
        }
    }
  }
};

}  // namespace

bool chat_in_folder(const model::ChatEntry& chat, const ChatFolder& folder) {
  const FolderTest test(folder);
  switch (test.kind) {
    case FolderTest::kUnread:
      return chat.unread_count > 0;
    case FolderTest::kChatKind:
      return chat.kind == test.chat_kind;
    case FolderTest::kCustom:
      return std::find(folder.chat_ids.begin(), folder.chat_ids.end(), chat.id) != folder.chat_ids.end();
    case FolderTest::kAll:
      break;
  }
  return true;
}

bool chat_visible(const model::ChatEntry& chat, std::string_view needle, const std::vector<ChatFolder>& folders,
                  int selected_folder) {
  if (!needle.empty()) return chat_matches(chat, needle);
  if (selected_folder < 0 || static_cast<std::size_t>(selected_folder) >= folders.size()) return true;
  return chat_in_folder(chat, folders[static_cast<std::size_t>(selected_folder)]);
}

std::vector<std::size_t> visible_chat_indices(model::ChatRange chats, std::string_view needle,
                                              const std::vector<ChatFolder>& folders, int selected_folder) {
  std::vector<std::size_t> out;
  out.reserve(chats.size());
  if (!needle.empty()) {
    // One searcher for the whole list: Cyrillic texts share their lead bytes, so a search
    // that starts at each occurrence of the needle's first byte tries nearly every position.
    const std::boyer_moore_horspool_searcher searcher(needle.begin(), needle.end());
    const auto contains = [&](const std::string& lower) {
      return std::search(lower.begin(), lower.end(), searcher) != lower.end();
    };
    for (std::size_t i = 0; i < chats.size(); ++i) {
      model::ChatDerivedTexts& made = chats[i].derived.get();
      if (contains(lower_case_of(chats[i].title, made.search_title)) ||
          contains(lower_case_of(chats[i].preview, made.search_preview)))
        out.push_back(i);
    }
    return out;
  }
  const bool in_range = selected_folder >= 0 && static_cast<std::size_t>(selected_folder) < folders.size();
  const ChatFolder* folder = in_range ? &folders[static_cast<std::size_t>(selected_folder)] : nullptr;
  const FolderTest test = folder ? FolderTest(*folder) : FolderTest(ChatFolder{});
  switch (test.kind) {
    case FolderTest::kAll:
      out.resize(chats.size());
      std::iota(out.begin(), out.end(), std::size_t{0});
      break;
    case FolderTest::kUnread:
      for (std::size_t i = 0; i < chats.size(); ++i)
        if (chats[i].unread_count > 0) out.push_back(i);
      break;
    case FolderTest::kChatKind:
      for (std::size_t i = 0; i < chats.size(); ++i)
        if (chats[i].kind == test.chat_kind) out.push_back(i);
      break;
    case FolderTest::kCustom: {
      const std::unordered_set<std::string_view> ids(folder->chat_ids.begin(), folder->chat_ids.end());
      for (std::size_t i = 0; i < chats.size(); ++i)
        if (ids.count(chats[i].id) > 0) out.push_back(i);
      break;
    }
  }
  return out;
}

std::optional<std::size_t> find_chat(model::ChatRange chats, std::string_view id) {
  for (std::size_t i = 0; i < chats.size(); ++i) {
    if (chats[i].id == id) return i;
  }
  return std::nullopt;
}

}  // namespace zz::chats
