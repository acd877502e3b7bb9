#pragma once

// The keyed diff behind every whole-list write: it turns the rows a list holds into the wanted
// rows by single-row operations (remove, move up, insert, change), so that list views keep
// their delegates and scroll position. Rows are matched by key; equal keys on both sides at
// the start and at the end are matched by position without any lookup, so a refill that
// changes a few rows, or one that moves a row to the top, costs a walk over the rows and no
// hashing of the whole list.
//
// The diff never touches rows itself. It asks:
//   held_key(j), wanted_key(i)  the keys of held row j and wanted row i (as they were before
//                               the diff started: j indexes the held rows' original order);
//   same(j, i)                  whether held row j already shows wanted row i;
// and tells `sink` what to do, with positions in the list as it is at that moment:
//   sink.remove(pos), sink.move_up(from, to) (to < from), sink.insert(pos, i),
//   sink.change(pos, i).

#include <cstddef>
#include <functional>
#include <unordered_map>
#include <vector>

namespace zz::ui::row_diff {

template <typename Key, typename Hash = std::hash<Key>, typename HeldKey, typename WantedKey, typename Same,
          typename Sink>
void apply_keyed(std::size_t held_count, std::size_t wanted_count, HeldKey held_key, WantedKey wanted_key,
                 Same same, Sink& sink) {
  const std::size_t common = held_count < wanted_count ? held_count : wanted_count;
  std::size_t prefix = 0;
  while (prefix < common && held_key(prefix) == wanted_key(prefix)) ++prefix;
  std::size_t suffix = 0;
  while (suffix < common - prefix &&
         held_key(held_count - 1 - suffix) == wanted_key(wanted_count - 1 - suffix))
    ++suffix;

  for (std::size_t i = 0; i < prefix; ++i)
    if (!same(i, i)) sink.change(i, i);

  const std::size_t held_end = held_count - suffix;
  const std::size_t wanted_end = wanted_count - suffix;
  // One row moved up and the rest kept their order (a chat with a new message goes to the
  // top): the walk below would find exactly this one move; it is found without hashing.
  bool one_move_up = held_end - prefix >= 2 && held_end - prefix == wanted_end - prefix &&
                     wanted_key(prefix) == held_key(held_end - 1);
  for (std::size_t i = prefix + 1; one_move_up && i < wanted_end; ++i)
    one_move_up = wanted_key(i) == held_key(i - 1);
  if (one_move_up) {
    sink.move_up(held_end - 1, prefix);
    if (!same(held_end - 1, prefix)) sink.change(prefix, prefix);
    for (std::size_t i = prefix + 1; i < wanted_end; ++i)
      if (!same(i - 1, i)) sink.change(i, i);
  } else if (prefix < held_end || prefix < wanted_end) {
    // The middle: held rows by their original index, in their current order.
    std::vector<std::size_t> held;
    held.reserve(held_end - prefix);
    for (std::size_t j = prefix; j < held_end; ++j) held.push_back(j);

    // 1. Drop rows whose key is not wanted any more (and surplus copies of a wanted key).
    std::unordered_map<Key, std::ptrdiff_t, Hash> wanted;
    wanted.reserve(wanted_end - prefix);
    for (std::size_t i = prefix; i < wanted_end; ++i) ++wanted[wanted_key(i)];
    std::vector<std::size_t> surplus;
    for (std::size_t k = 0; k < held.size(); ++k) {
      auto it = wanted.find(held_key(held[k]));
      if (it == wanted.end() || it->second <= 0)
        surplus.push_back(k);
      else
        --it->second;
    }
    for (std::size_t s = surplus.size(); s-- > 0;) {
      sink.remove(prefix + surplus[s]);
      held.erase(held.begin() + static_cast<std::ptrdiff_t>(surplus[s]));
    }

    // 2. Walk the wanted order: keep, move up, or insert each row at its place.
    for (std::size_t i = prefix; i < wanted_end; ++i) {
      const std::size_t local = i - prefix;
      const Key key = wanted_key(i);
      std::size_t found = held.size();
      for (std::size_t k = local; k < held.size(); ++k)
        if (held_key(held[k]) == key) {
          found = k;
          break;
        }
      if (found == held.size()) {
        sink.insert(i, i);
        held.insert(held.begin() + static_cast<std::ptrdiff_t>(local), held_count);  // a new row
        continue;
      }
      if (found > local) {
        sink.move_up(prefix + found, i);
        const std::size_t j = held[found];
        held.erase(held.begin() + static_cast<std::ptrdiff_t>(found));
        held.insert(held.begin() + static_cast<std::ptrdiff_t>(local), j);
      }
      if (!same(held[local], i)) sink.change(i, i);
    }

    // 3. Whatever is left below the wanted rows goes (nothing, once the surplus is gone).
    for (std::size_t k = held.size(); k-- > wanted_end - prefix;) sink.remove(prefix + k);
  }

  for (std::size_t s = 0; s < suffix; ++s)
    if (!same(held_count - suffix + s, wanted_end + s)) sink.change(wanted_end + s, wanted_end + s);
}

}  // namespace zz::ui::row_diff
