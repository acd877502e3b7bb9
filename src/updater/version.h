#pragma once

// The program's own version and the order of release versions.

#include <cstdint>
#include <string_view>
#include <vector>

namespace zz::updater {

// The running program's version: shown in the settings page, compared with the release
// manifest and with the stored what's-new version.
inline constexpr const char* kRunningVersion = "0.7.0";

// Up to three numbers of a version text. White space around it and any leading lowercase
// "v" are dropped; the text is split at ".", "-" and "+"; only the first three pieces count.
// A piece that is not all ASCII digits (empty, a letter, an uppercase "V") or does not fit
// in 64 bits counts as 0.
std::vector<std::uint64_t> parse_version(std::string_view text);

// True when candidate is a later release than current: the numbers compared in order, and
// when one list is a prefix of the other the longer one is later. Equal lists are not newer.
bool is_newer_version(std::string_view candidate, std::string_view current = kRunningVersion);

}  // namespace zz::updater
