#pragma once

// The per-installation key ("install.bin"): 32 random bytes written as 64 hex characters.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/data_protection.h"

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
// A stored key whose keyring key is out of reach for now (a locked keyring), or a file that
// cannot be read (no access, a read error, a folder in its place), is left as it is: this run
// gets a key of its own that is not stored.
InstallKey load_or_create_install_key();
InstallKey load_or_create_install_key_in(const std::optional<std::filesystem::path>& folder);
// With the sealing open, for tests.
using Unseal = std::function<platform::Unsealed(const std::vector<std::uint8_t>&)>;
using Seal = std::function<std::optional<std::vector<std::uint8_t>>(const std::vector<std::uint8_t>&)>;
InstallKey load_or_create_install_key_in(const std::optional<std::filesystem::path>& folder,
                                          const Unseal& unseal, const Seal& seal);

// After data was sealed again (a sign-in saved its session): a key this run took for itself
// while "install.bin" waited for a key out of reach is stored, once that file opens under no
// key any more (its key was replaced: a key file open to others), so that the next start goes
// on with the key this run's session used. A file still waiting for its key is left alone.
void store_install_key_of_this_run();

}  // namespace zz::store
