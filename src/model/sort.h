#pragma once

// Fixed orders of the lists that are shown sorted. Texts compare as byte sequences; the
// sorts are stable, so equal records keep the order the service sent them in.

#include <string_view>
#include <vector>

#include "model/message.h"

namespace zz::model {

// Older first: by created_at, then by id.
bool message_sorts_before(const MessageEntry& a, const MessageEntry& b);
void sort_messages(std::vector<MessageEntry>& messages);

// Online contacts first, then by lower-cased display name.
bool contact_order_before(bool a_online, std::string_view a_name, bool b_online,
                          std::string_view b_name);

// For any contact record with `online` and `name` members.
template <typename Contact>
bool contact_sorts_before(const Contact& a, const Contact& b) {
  return contact_order_before(a.online, a.name, b.online, b.name);
}

}  // namespace zz::model
