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
  // With unavailable: the key file holds a key of this user, but others may read it. It may
  // have leaked, so it opens nothing; a new key takes its place when data is next sealed.
  bool exposed = false;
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
// permissions, judged on the opened file. A link in the (private) folder counts as the file it
// leads to (a dotfile manager's); a dangling one, or one to what is not a regular file, is
// there but cannot be used. A file that others may read is refused (the key may have leaked:
// exposed). A file that is there but cannot be used (another kind, no access, another size)
// is unavailable and withheld; only a missing one is absent.
SecretResult key_file_read(const std::filesystem::path& path);
// Creates the file with mode 0600 (and its folder with 0700); never replaces one.
bool key_file_create(const std::filesystem::path& path, const Key& key);
// Puts a new key with mode 0600 in the place of an exposed one; a link to it stays a link and
// the file it leads to is replaced.
bool key_file_replace(const std::filesystem::path& path, const Key& key);

}  // namespace zz::platform
