#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>

#include "platform/data_protector.h"

// Where the data-protection key is kept.
namespace zz::platform {

enum class KeyLookup { found, absent, unavailable };

struct SecretResult {
  KeyLookup status = KeyLookup::unavailable;
  Key key;
  // With unavailable: the service is there and may well hold the key, but kept it back (the
  // item is locked, or no answer came in time). Data sealed under it must be kept for later.
  bool withheld = false;
};

// True when a session bus address is known; libsecret is not asked otherwise, so that
// it never tries to launch a bus of its own.
bool session_bus_known();

// The Secret Service item of the program's schema with attribute application=<app>.
// Never prompts: a locked keyring is not unlocked. unavailable: no Secret Service answered
// within the timeout, the item is locked, or the stored value is not a key.
SecretResult secret_service_lookup(const std::string& application,
                                   std::chrono::milliseconds timeout);
// Stores into the default collection only when it exists and is unlocked (no prompt to
// create or unlock a keyring); false otherwise.
bool secret_service_store(const std::string& application, const Key& key,
                          std::chrono::milliseconds timeout);
bool secret_service_clear(const std::string& application, std::chrono::milliseconds timeout);

// The key file: exactly 32 bytes, a regular file of this user with no group or other
// permissions. A file that others may read is refused (the key may have leaked). A file that
// is there but cannot be used (another kind, no access, another size) is unavailable and
// withheld; only a missing one is absent.
SecretResult key_file_read(const std::filesystem::path& path);
// Creates the file with mode 0600 (and its folder with 0700); never replaces one.
bool key_file_create(const std::filesystem::path& path, const Key& key);

}  // namespace zz::platform
