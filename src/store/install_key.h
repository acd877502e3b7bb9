#pragma once

// The per-installation key ("install.bin"): 32 random bytes written as 64 hex characters.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace zz::store {

using InstallKey = std::string;

// Exactly 64 characters, each 0-9, a-f or A-F.
bool is_install_key_text(std::string_view text);

// 32 bytes from the system's secure random source as 64 lower-case hex characters; nothing
// when the source yields no bytes.
std::optional<InstallKey> make_install_key();

// Reads "install.bin" from the data folder, or makes a new key and stores it (encrypted,
// replaced through "install.tmp" so a torn write can never change the key). Without a data
// folder a new key serves this run only. The program ends with a fatal error only when no
// random bytes can be had.
InstallKey load_or_create_install_key();
InstallKey load_or_create_install_key_in(const std::optional<std::filesystem::path>& folder);

}  // namespace zz::store
