#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "model/sort.h"

namespace zz::model {
namespace {

MessageEntry message(std::string id, std::string created_at) {
  MessageEntry m;
  m.id = std::move(id);
  m.created_at = std::move(created_at);
  return m;
}

TEST(MessageSortsBefore, TimeTextsThenIdsAsBytes) {
  struct Case {
    MessageEntry a, b;
    bool before;
  };
  const Case cases[] = {
      {message("z", "2024-05-01T10:00:00Z"), message("a", "2024-05-01T10:00:01Z"), true},
      {message("a", "2024-05-01T10:00:01Z"), message("z", "2024-05-01T10:00:00Z"), false},
      {message("a", "T"), message("b", "T"), true},
      {message("b", "T"), message("a", "T"), false},
      {message("a", "T"), message("a", "T"), false},
      {message("z", ""), message("a", "0"), true},
      // The fraction's full stop is smaller than the letter Z.
      {message("z", "2024-05-01T10:00:05.500Z"), message("a", "2024-05-01T10:00:05Z"), true},
      // Shorter prefix first; bytes above 0x7F after ASCII.
      {message("ab", "T"), message("abc", "T"), true},
      {message("\xc3\xa9", "T"), message("z", "T"), false},
      {message("Z", "T"), message("a", "T"), true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(message_sorts_before(c.a, c.b), c.before)
        << c.a.created_at << "/" << c.a.id << " vs " << c.b.created_at << "/" << c.b.id;
}

struct Contact {
  std::string name;
  bool online = false;
  int received = 0;  // position in the service's answer
};

TEST(ContactSortsBefore, OnlineFirstThenNamesWithoutRegardToCase) {
  std::vector<Contact> contacts = {
      {"боря", false, 0}, {"Яна", true, 1},  {"anna", false, 2}, {"Борис", false, 3},
      {"Zoe", false, 4},  {"Ёж", false, 5},  {"ANNA", false, 6}, {"Ärger", false, 7},
      {"bob", true, 8},   {"anna", false, 9}, {"ΣΟΦΙΑ", false, 10}, {"σοφια", false, 11},
  };
  std::stable_sort(contacts.begin(), contacts.end(), contact_sorts_before<Contact>);
  std::vector<int> order;
  for (const Contact& c : contacts) order.push_back(c.received);
  // Online: "bob" < "яна". Offline by lower-cased bytes: "anna" (2, 6, 9 in the order
  // received), "zoe", "ärger", "σοφια" (10 and 11 are equal once lower-cased), then
  // Cyrillic: "борис" < "боря" ('и' U+0438 < 'я' U+044F), "ёж" (U+0451) last.
  EXPECT_EQ(order, (std::vector<int>{8, 1, 2, 6, 9, 4, 7, 10, 11, 3, 0, 5}));
}

}  // namespace
}  // namespace zz::model
