/*
 * Reduces each version text to a short list of numbers and compares the lists; malformed pieces
 * become 0 instead of raising an error.
 */
#include "updater/version.h"

#include <algorithm>
#include <string>

#include "api/token_refresh.h"

namespace zz::updater {

namespace {

std::uint64_t piece_number(std::string_view piece) {
  if (piece.empty()) return 0;
  std::uint64_t value = 0;
  for (char c : piece) {
    if (c < '0' || c > '9') return 0;
    const auto digit = static_cast<std::uint64_t>(c - '0');
    // Tested before multiplying, because unsigned arithmetic would wrap silently to a small
    // number.
    if (value > (UINT64_MAX - digit) / 10) return 0;  // would overflow
    value = value * 10 + digit;
  }
  return value;
}

}  // namespace

std::vector<std::uint64_t> parse_version(std::string_view text) {
  // Kept in a named local because `rest` is only a view into it.
  const std::string trimmed = api::trim_unicode_whitespace(text);
  std::string_view rest = trimmed;
  while (!rest.empty() && rest.front() == 'v') rest.remove_prefix(1);

  std::vector<std::uint64_t> numbers;
  while (numbers.size() < 3) {
    const std::size_t cut = rest.find_first_of(".-+");
    // Pushed before the end test, so empty text gives {0} and "1." gives {1, 0}.
    numbers.push_back(piece_number(rest.substr(0, cut)));
    if (cut == std::string_view::npos) break;
    rest.remove_prefix(cut + 1);
  }
  return numbers;
}

// The lists are passed swapped, asking whether current sorts before candidate: "0.7.0" is newer
// than "0.7".
bool is_newer_version(std::string_view candidate, std::string_view current) {
  const auto a = parse_version(candidate);
  const auto b = parse_version(current);
  // Lexicographic order: a proper prefix is the smaller list.
  return std::lexicographical_compare(b.begin(), b.end(), a.begin(), a.end());
}

}  // namespace zz::updater
