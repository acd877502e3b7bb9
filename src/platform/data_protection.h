#pragma once

#include <cstdint>
#include <optional>
#include <vector>

// Seals small secrets (the session and install-key files) for the current user.
//
// The sealed bytes are AES-256-GCM under a random 32-byte key that the desktop's Secret
// Service keeps for the user (through libsecret); where no Secret Service answers, the key
// lives in a user-only (0600) file in the program's folder. The machine id is associated
// data, so a file carried to another machine or another user fails to open.
namespace zz::platform {

// nullopt: no key could be had or the encryption failed.
std::optional<std::vector<std::uint8_t>> protect_data(const std::vector<std::uint8_t>& plain);

// nullopt: damaged, tampered or foreign data, or no key could be had.
std::optional<std::vector<std::uint8_t>> unprotect_data(const std::vector<std::uint8_t>& sealed);

// Why sealed data did not open. key_unreachable: the Secret Service is there but did not hand
// out its key (a locked keyring, no answer in time), or the key file is there but cannot be
// used (a folder or a pipe in its place, no access, another size), so the data may well be sound and open
// later: a caller must neither delete nor replace it. damaged: no key that can be had opens
// it (tampered, foreign, not sealed data at all).
enum class UnsealStatus { opened, damaged, key_unreachable };
struct Unsealed {
  UnsealStatus status = UnsealStatus::damaged;
  std::vector<std::uint8_t> plain;  // only when opened
};
Unsealed unprotect_data_checked(const std::vector<std::uint8_t>& sealed);

}  // namespace zz::platform
