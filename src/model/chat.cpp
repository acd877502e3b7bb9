#include "model/chat.h"

#include <algorithm>
#include <array>
#include <limits>
#include <memory>
#include <nlohmann/json.hpp>

#include "model/format.h"
#include "model/message.h"
#include "model/system_text.h"
#include "model/text.h"

namespace zz::model {

namespace {

const Json kMissing;

// "unreadCount" as a JSON integer; any other type counts as 0. A count beyond the 32-bit
// range holds at its end rather than wrapping into an unrelated number.
std::int32_t read_unread_count(const Json* member) {
  if (!member) return 0;
  std::int64_t value = 0;
  if (member->is_number_integer() && !member->is_number_unsigned())
    value = member->get<std::int64_t>();
  else if (member->is_number_unsigned() &&
           member->get<std::uint64_t>() <=
               static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
    value = static_cast<std::int64_t>(member->get<std::uint64_t>());
  else
    return 0;
  constexpr std::int64_t lo = std::numeric_limits<std::int32_t>::min();
  constexpr std::int64_t hi = std::numeric_limits<std::int32_t>::max();
  return static_cast<std::int32_t>(value < lo ? lo : value > hi ? hi : value);
}

}  // namespace

std::optional<ChatParticipant> read_chat_participant(const Json& element) {
  ChatParticipant p;
  p.id = json_id(element);
  if (p.id.empty()) return std::nullopt;
  if (element.is_object()) {
    p.name = display_name(element);
    p.avatar = first_text_of_keys(element, {"avatar"});
  }
  return p;
}

std::optional<PinnedMessage> read_pinned_message(const Json& element) {
  // The service sends the message itself, or a wrapper whose "messageId" is the message
  // or its bare id.
  const Json* wrapped = json_member(element, "messageId");
  const Json& target = wrapped ? *wrapped : element;
  PinnedMessage pinned;
  pinned.message_id = json_id(target);
  if (pinned.message_id.empty()) return std::nullopt;
  if (target.is_object()) {
    append_preview_line(pinned.text, target, PreviewMembers(target), kShownLineLength);
    if (const Json* sender = json_member(target, "sender"); sender && sender->is_object()) {
      const std::string name = display_name(*sender);
      if (!name.empty()) pinned.text = shown_name(name) + ": " + pinned.text;
    }
  } else {
    pinned.text = "Закреплённое сообщение";
  }
  return pinned;
}

std::vector<PinnedMessage> read_pinned_messages(const Json& value) {
  std::vector<PinnedMessage> list;
  if (!value.is_array()) return list;
  for (const Json& element : value)
    if (auto pinned = read_pinned_message(element)) list.push_back(std::move(*pinned));
  return list;
}

namespace {

// The members of a chat object that the reader uses, found in one walk over the object
// (a chat list answer holds thousands of chats; looking each name up costs more than the rest
// of reading), or given one by one in the order of kChatMemberNames.
struct ChatMembers {
  const Json* underscore_id = nullptr;  // "_id"
  const Json* id = nullptr;
  const Json* type = nullptr;
  const Json* participants = nullptr;
  const Json* name = nullptr;
  const Json* avatar = nullptr;
  const Json* last_message = nullptr;
  const Json* updated_at = nullptr;
  const Json* created_at = nullptr;
  const Json* unread_count = nullptr;
  const Json* is_pinned = nullptr;
  const Json* pinned_by = nullptr;
  const Json* owner = nullptr;
  const Json* creator = nullptr;
  const Json* pinned_messages = nullptr;
  const Json* is_muted = nullptr;
  const Json* blocked_by_me = nullptr;

  // The fields in the order of kChatMemberNames.
  std::array<const Json**, kChatMemberNames.size()> fields() {
    return {&underscore_id,   &id,         &type,         &participants, &name,      &avatar, &last_message,
            &updated_at,      &created_at, &unread_count, &is_pinned,    &pinned_by, &owner,  &creator,
            &pinned_messages, &is_muted,   &blocked_by_me};
  }

  explicit ChatMembers(const Json* const* values) {
    const auto all = fields();
    for (std::size_t i = 0; i < all.size(); ++i) *all[i] = values[i];
  }

  explicit ChatMembers(const Json& chat) {
    const auto all = fields();
    // The object's map itself: its iterators cost a fraction of the JSON iterator's. The names
    // are told apart by their length first.
    for (const auto& [key, member] : chat.get_ref<const Json::object_t&>()) {
      for (std::size_t i = 0; i < all.size(); ++i) {
        if (kChatMemberNames[i].size() == key.size() && kChatMemberNames[i] == key) {
          *all[i] = &member;
          break;
        }
      }
    }
  }
};

const Json& or_null(const Json* member) { return member ? *member : kMissing; }

// The first non-empty text of the members, as first_text_of_keys gives it: a view of a JSON
// text itself, or of `storage` holding a printed value.
std::string_view first_text(std::initializer_list<const Json*> members, std::string& storage) {
  for (const Json* member : members) {
    if (!member) continue;
    const std::string_view text = json_text_view(*member, storage);
    if (!text.empty()) return text;
  }
  return {};
}

// Whether the element's id (json_id) is `id`, without copying it.
bool id_is(const Json& element, std::string_view id) {
  std::string storage;
  return json_id_view(element, storage) == id;
}

bool is_true(const Json* member) { return member && member->is_boolean() && member->get<bool>(); }

}  // namespace

namespace {

bool read_entry(ChatEntry& c, const ChatMembers& m, std::string_view own_user_id, LocalTimeFormatter* times,
                std::shared_ptr<const ChatParticipant>* own) {
  std::string storage;
  c.id.assign(first_text({m.underscore_id, m.id}, storage));
  if (c.id.empty()) return false;

  const std::string_view type = first_text({m.type}, storage);
  const bool direct = type.empty() || type == "private" || type == "bot";
  c.kind.assign(type.empty() ? std::string_view("private") : type);

  const Json& participants_value = or_null(m.participants);
  const bool has_participants = participants_value.is_array();
  c.participants_count = has_participants ? participants_value.size() : 0;

  const Json* partner = nullptr;
  if (has_participants) {
    for (const Json& element : participants_value) {
      if (!id_is(element, own_user_id)) {
        partner = &element;
        break;
      }
    }
  }

  const std::string_view name = first_text({m.name}, storage);
  if (name.find('&') == std::string_view::npos)
    c.title.assign(name);
  else
    c.title = html_unescape(name);
  if (c.title.empty() && direct) {
    if (partner) c.title = display_name(*partner);
    if (c.title.empty()) c.title = c.participants_count == 1 ? "Избранное" : "Собеседник";
  } else if (c.title.empty()) {
    if (has_participants) {
      for (const Json& element : participants_value) {
        if (id_is(element, own_user_id)) continue;
        const std::string name = display_name(element);
        if (name.empty()) continue;
        if (!c.title.empty()) c.title += ", ";
        c.title += name;
      }
    }
    if (c.title.empty()) c.title = "Избранное";
  }

  if (const std::string_view avatar = first_text({m.avatar}, storage); !avatar.empty()) c.avatar.assign(avatar);
  if (direct && partner) {
    c.partner_id.assign(json_id_view(*partner, storage));
    if (c.avatar.empty() && partner->is_object())
      c.avatar = first_text_of_keys(*partner, {"avatar"});
  }

  const Json& last = or_null(m.last_message);
  if (last.is_object()) {
    const PreviewMembers message(last);
    // "Вы: " marks the signed-in user's own last message; the text follows it in place.
    if (!own_user_id.empty() && !message.system && message.sender && id_is(*message.sender, own_user_id))
      c.preview.assign("Вы: ");
    append_preview_line(c.preview, last, message);
    c.last_message_id.assign(json_id_view(last, storage));
    if (const std::string_view time = first_text({message.created_at}, storage); !time.empty())
      c.time_source.assign(time);
  }
  if (c.time_source.empty()) {
    if (const std::string_view time = first_text({m.updated_at, m.created_at}, storage); !time.empty())
      c.time_source.assign(time);
  }
  c.time_text = times ? times->format(c.time_source, true) : format_local_time(c.time_source, true);

  c.unread_count = read_unread_count(m.unread_count);

  c.is_pinned = is_true(m.is_pinned);
  if (!c.is_pinned) {
    const Json& pinned_by = or_null(m.pinned_by);
    if (pinned_by.is_array()) {
      for (const Json& element : pinned_by) {
        if (id_is(element, own_user_id)) {
          c.is_pinned = true;
          break;
        }
      }
    }
  }

  if (has_participants) {
    // The signed-in user's first element is kept apart; the others are reserved for exactly.
    const bool own_listed = !own_user_id.empty() &&
                            std::any_of(participants_value.begin(), participants_value.end(),
                                        [own_user_id](const Json& element) { return id_is(element, own_user_id); });
    std::vector<ChatParticipant> participants;
    participants.reserve(participants_value.size() - (own_listed ? 1 : 0));
    std::uint32_t at = 0;
    for (const Json& element : participants_value) {
      auto participant = read_chat_participant(element);
      if (!participant) continue;
      if (own_listed && !c.own_participant && participant->id == own_user_id) {
        if (own == nullptr || !*own || !(**own == *participant))
          c.own_participant = std::make_shared<const ChatParticipant>(std::move(*participant));
        else
          c.own_participant = *own;
        if (own != nullptr) *own = c.own_participant;
        c.own_participant_at = at;
      } else {
        participants.push_back(std::move(*participant));
      }
      ++at;
    }
    if (!participants.empty()) c.participants = ParticipantList(std::move(participants));
  }
  if (m.owner)
    c.owner_id.assign(json_id_view(*m.owner, storage));
  else if (m.creator)
    c.owner_id.assign(json_id_view(*m.creator, storage));
  if (m.pinned_messages) c.pinned_messages = read_pinned_messages(*m.pinned_messages);
  c.is_muted = is_true(m.is_muted);
  c.blocked_by_me = is_true(m.blocked_by_me);
  return true;
}

}  // namespace

std::optional<ChatEntry> read_chat_entry(const Json& chat, std::string_view own_user_id) {
  if (!chat.is_object()) return std::nullopt;
  std::optional<ChatEntry> c(std::in_place);
  if (!read_entry(*c, ChatMembers(chat), own_user_id, nullptr, nullptr)) return std::nullopt;
  return c;
}

bool read_chat_entry_into(ChatEntry& out, const Json& chat, std::string_view own_user_id, LocalTimeFormatter& times,
                          std::shared_ptr<const ChatParticipant>& own) {
  return chat.is_object() && read_entry(out, ChatMembers(chat), own_user_id, &times, &own);
}

bool read_chat_entry_into(ChatEntry& out, const Json* const* members, std::string_view own_user_id,
                          LocalTimeFormatter& times, std::shared_ptr<const ChatParticipant>& own) {
  return members != nullptr && read_entry(out, ChatMembers(members), own_user_id, &times, &own);
}

ParticipantList::ParticipantList(std::vector<ChatParticipant> list)
    : list_(std::make_shared<const std::vector<ChatParticipant>>(std::move(list))) {}

const std::vector<ChatParticipant>& ParticipantList::all() const {
  static const std::vector<ChatParticipant> none;
  return list_ ? *list_ : none;
}

std::size_t listed_participant_count(const ChatEntry& chat) {
  return chat.participants.size() + (chat.own_participant ? 1 : 0);
}

const ChatParticipant& listed_participant(const ChatEntry& chat, std::size_t i) {
  if (!chat.own_participant) return chat.participants[i];
  const std::size_t own_at = std::min<std::size_t>(chat.own_participant_at, chat.participants.size());
  if (i == own_at) return *chat.own_participant;
  return chat.participants[i > own_at ? i - 1 : i];
}

std::vector<ChatParticipant> listed_participants(const ChatEntry& chat) {
  std::vector<ChatParticipant> all;
  const std::size_t count = listed_participant_count(chat);
  all.reserve(count);
  for (std::size_t i = 0; i < count; ++i) all.push_back(listed_participant(chat, i));
  return all;
}

bool has_participant(const ChatEntry& chat, std::string_view user_id) {
  if (chat.own_participant && chat.own_participant->id == user_id) return true;
  return std::any_of(chat.participants.begin(), chat.participants.end(),
                     [user_id](const ChatParticipant& p) { return p.id == user_id; });
}

std::uint32_t shown_unread_count(std::int32_t count) {
  return count < 0 ? 0u : static_cast<std::uint32_t>(count);
}

std::uint32_t add_unread(std::uint32_t total, std::int32_t count) {
  const std::uint32_t add = shown_unread_count(count);
  const std::uint32_t room = std::numeric_limits<std::uint32_t>::max() - total;
  return add > room ? std::numeric_limits<std::uint32_t>::max() : total + add;
}

std::uint32_t unread_total(ChatRange chats) {
  std::uint32_t total = 0;
  for (const ChatEntry& chat : chats) total = add_unread(total, chat.unread_count);
  return total;
}

std::int32_t unread_plus_one(std::int32_t count) {
  if (count < 0) return 1;
  if (count == std::numeric_limits<std::int32_t>::max()) return count;
  return count + 1;
}

}  // namespace zz::model
