/*
 * Holds the comparison rules for messages and contacts, and sorts messages in place by theirs.
 */
#include "model/sort.h"

#include <algorithm>

#include "model/text.h"

namespace zz::model {

bool message_sorts_before(const MessageEntry& a, const MessageEntry& b) {
  if (a.created_at != b.created_at) return a.created_at < b.created_at;
  return a.id < b.id;
}

void sort_messages(std::vector<MessageEntry>& messages) {
  std::stable_sort(messages.begin(), messages.end(), message_sorts_before);
}

bool contact_order_before(bool a_online, std::string_view a_name, bool b_online,
                          std::string_view b_name) {
  if (a_online != b_online) return a_online;
  // Names that differ only in letter case, such as "Anna" and "anna", put neither contact first.
  return unicode_lower(a_name) < unicode_lower(b_name);
}

}  // namespace zz::model
