#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/data_protection.h"

// The machinery behind protect_data / unprotect_data, with its choices open so that
// tests can pin a key source, a key file and a machine id.
namespace zz::platform {

using Key = std::vector<std::uint8_t>;  // always kKeySize bytes
inline constexpr std::size_t kKeySize = 32;

enum class KeySource { none, secret_service, key_file };

struct ProtectorOptions {
  // Which key sources may be used; with both, the Secret Service comes first.
  bool use_secret_service = true;
  bool use_key_file = true;
  // The user-only key file used when no Secret Service answers.
  std::filesystem::path key_file;
  // Names the Secret Service item: attribute "application" of the program's schema.
  std::string secret_application = "DuvuvuraZazi";
  // Associated data binding sealed bytes to this machine.
  std::string machine_id;
  // How long one Secret Service call may take before it counts as no answer (an
  // unlock prompt that nobody can see would otherwise block start-up).
  std::chrono::milliseconds secret_service_timeout{5000};
};

// The program's defaults: key file "protection.key" in roaming_data_dir()/"DuvuvuraZazi",
// machine id from /etc/machine-id (or D-Bus's copy).
ProtectorOptions default_protector_options();

// /etc/machine-id, else /var/lib/dbus/machine-id, trimmed; empty when neither is readable.
std::string read_machine_id();

// AES-256-GCM with the form "ZZDP" 0x01, 12-byte nonce, cipher text, 16-byte tag.
std::optional<std::vector<std::uint8_t>> seal(const Key& key, const std::string& associated,
                                              const std::vector<std::uint8_t>& plain);
std::optional<std::vector<std::uint8_t>> open_sealed(const Key& key, const std::string& associated,
                                                     const std::vector<std::uint8_t>& sealed);

class DataProtector {
 public:
  explicit DataProtector(ProtectorOptions options);

  std::optional<std::vector<std::uint8_t>> protect(const std::vector<std::uint8_t>& plain);
  std::optional<std::vector<std::uint8_t>> unprotect(const std::vector<std::uint8_t>& sealed);
  // As unprotect, telling data no key opens from data whose key is out of reach for now.
  Unsealed unprotect_checked(const std::vector<std::uint8_t>& sealed);

  // Where the key for new data comes from (finds or makes it on first use).
  KeySource key_source();

 private:
  // Finds or makes the key for new data; cached once found. Only `sealing` replaces a key file
  // refused as open to others: a mere read (the start's) keeps what it finds for the user.
  bool ensure_primary_key(bool sealing);
  // The key of the source that is not primary, if it already exists (never made here).
  std::optional<Key> secondary_key();

  ProtectorOptions options_;
  std::mutex mutex_;
  std::optional<Key> primary_;
  bool secret_service_failed_ = false;
  // The Secret Service was reachable on the bus but kept its key back (locked, no answer).
  bool secret_service_withheld_ = false;
  // The key file is there but cannot be used (another kind, no access, another size): data
  // sealed under its key may open once it is mended.
  bool key_file_withheld_ = false;
  KeySource primary_source_ = KeySource::none;
};

}  // namespace zz::platform
