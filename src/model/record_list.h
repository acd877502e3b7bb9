#pragma once

// The one rule of every list answer: an element is a record when its reader can make a row of
// it (an object with the id and the fields its row needs); anything else is junk, skipped. A
// list that holds elements, not one of them a record, is no list of records at all: told as an
// answer of the wrong shape («Неверный ответ сервера»), and what is shown stays. An empty list
// is an empty answer.

#include <cstddef>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "model/json_access.h"

namespace zz::model {

// A list's elements and its records, counted as they are read (a list read as it arrives is
// never whole in memory).
struct RecordTally {
  std::size_t elements = 0;
  std::size_t records = 0;

  void add(bool record) {
    ++elements;
    if (record) ++records;
  }
  // Elements came, and none of them was a record.
  bool only_junk() const { return elements != 0 && records == 0; }
};

// What no element is: a record that its reader leaves out on purpose.
struct NoneLeftOut {
  bool operator()(const Json& /*element*/) const { return false; }
};

// The records of `list`, each element read by `read` (an optional record); nothing when `list`
// is missing or no array, or holds only junk. `left_out` tells, of an element that `read` gave
// nothing for, whether it is a record all the same, left out on purpose (the signed-in user
// among the people found): asked only while no record has come, so it costs a list nothing.
template <typename Read, typename LeftOut = NoneLeftOut>
auto read_record_list(const Json* list, const Read& read, const LeftOut& left_out = {})
    -> std::optional<std::vector<typename std::invoke_result_t<const Read&, const Json&>::value_type>> {
  using Record = typename std::invoke_result_t<const Read&, const Json&>::value_type;
  if (list == nullptr || !list->is_array()) return std::nullopt;
  std::vector<Record> out;
  out.reserve(list->size());
  RecordTally tally;
  for (const Json& element : *list) {
    std::optional<Record> record = read(element);
    const bool is_record = record.has_value() || (tally.records == 0 && left_out(element));
    tally.add(is_record);
    if (record) out.push_back(std::move(*record));
  }
  if (tally.only_junk()) return std::nullopt;
  return out;
}

}  // namespace zz::model
