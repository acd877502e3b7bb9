/*
 * Every operation picks one table from the id's hash and touches only that one, while size_ is
 * kept in step beside each insertion and removal so that the total needs no walk over the tables.
 */
#include "messages/id_index.h"

#include <climits>

namespace zz::messages {

std::size_t IdIndex::table_of(std::string_view id) {
  // With a 64-bit size_t the shift is 56, which leaves a value from 0 to 255, exactly the indexes
  // of tables_.
  constexpr int kShift = static_cast<int>(sizeof(std::size_t) * CHAR_BIT) - 8;
  static_assert(std::size_t{1} << 8 == kTables);
  return Hash()(id) >> kShift;
}

std::int64_t* IdIndex::find(std::string_view id) { return const_cast<std::int64_t*>(std::as_const(*this).find(id)); }

const std::int64_t* IdIndex::find(std::string_view id) const {
  const Table& table = tables_[table_of(id)];
  auto at = table.find(id);
  return at == table.end() ? nullptr : &at->second;
}

std::pair<std::int64_t*, bool> IdIndex::try_emplace(std::string_view id, std::int64_t place) {
  Table& table = tables_[table_of(id)];
  // Looking up by view first means a std::string is built only for a new id; an existing place is
  // left as it is.
  if (auto at = table.find(id); at != table.end()) return {&at->second, false};
  auto at = table.try_emplace(std::string(id), place).first;
  ++size_;
  return {&at->second, true};
}

void IdIndex::erase(std::string_view id) {
  Table& table = tables_[table_of(id)];
  if (auto at = table.find(id); at != table.end()) {
    table.erase(at);
    --size_;
  }
}

void IdIndex::clear() {
  for (Table& table : tables_) table.clear();
  size_ = 0;
}

}  // namespace zz::messages
