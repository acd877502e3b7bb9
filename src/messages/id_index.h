#pragma once

// Message ids to their places in a list that grows a page at a time, however long. One hash
// table of every id rehashes all of them, and allocates and clears its whole bucket array, in
// the one insertion that fills it (at 170 000 ids that page took 45 ms). The ids are spread
// over many small tables by their hash instead: each grows on its own, by a few hundred ids at
// a hundred thousand, and the tables reach their growth points at different insertions.
// A lookup hashes once more to pick its table. An entry keeps its address while its table
// grows, so a pointer to a place stays good until that id is erased or the index cleared.

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

namespace zz::messages {

class IdIndex {
 public:
  // The place of `id`; nullptr when it is not indexed.
  std::int64_t* find(std::string_view id);
  const std::int64_t* find(std::string_view id) const;
  // Indexes `id` at `place` unless it is indexed already; its entry, and whether it was added.
  std::pair<std::int64_t*, bool> try_emplace(std::string_view id, std::int64_t place);
  void erase(std::string_view id);
  void clear();
  std::size_t size() const { return size_; }

 private:
  struct Hash {
    using is_transparent = void;
    std::size_t operator()(std::string_view id) const { return std::hash<std::string_view>()(id); }
  };
  using Table = std::unordered_map<std::string, std::int64_t, Hash, std::equal_to<>>;
  static constexpr std::size_t kTables = 256;

  // The table of `id`, by the top bits of its hash (a table's buckets use the low ones).
  static std::size_t table_of(std::string_view id);

  std::array<Table, kTables> tables_;
  std::size_t size_ = 0;
};

}  // namespace zz::messages
