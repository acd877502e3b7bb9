#include "store/install_key.h"

#include <sys/random.h>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/data_protection.h"
#include "platform/trace.h"
#include "store/file_io.h"
#include "store/session.h"

namespace zz::store {

namespace {

bool fill_random(std::uint8_t* out, std::size_t n) {
  std::size_t got = 0;
  while (got < n) {
    ssize_t r = ::getrandom(out + got, n - got, 0);
    if (r < 0) {
      if (errno == EINTR) continue;
      break;
    }
    got += static_cast<std::size_t>(r);
  }
  if (got == n) return true;
  // Kernels without the system call still offer the device.
  std::ifstream dev("/dev/urandom", std::ios::binary);
  if (!dev) return false;
  dev.read(reinterpret_cast<char*>(out), static_cast<std::streamsize>(n));
  return dev.gcount() == static_cast<std::streamsize>(n);
}

// The key this run took for itself while "install.bin" waited for its key, with how the file
// is opened and sealed.
struct RunKey {
  std::filesystem::path file;
  InstallKey key;
  Unseal unseal;
  Seal seal;
};
std::mutex g_run_key_mutex;
std::optional<RunKey> g_run_key;

bool write_install_key(const std::filesystem::path& file, const InstallKey& key, const Seal& seal) {
  auto sealed = seal(std::vector<std::uint8_t>(key.begin(), key.end()));
  if (!sealed) return false;
  std::string_view bytes(reinterpret_cast<const char*>(sealed->data()), sealed->size());
  if (store::write_file_replacing(file, bytes, true)) return true;
  platform::trace("install key not saved (" + file_failure_text(file, errno) + ")");
  return false;
}

}  // namespace

bool is_install_key_text(std::string_view text) {
  if (text.size() != 64) return false;
  for (char c : text) {
    bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    if (!hex) return false;
  }
  return true;
}

std::optional<InstallKey> make_install_key() {
  std::uint8_t bytes[32];
  if (!fill_random(bytes, sizeof bytes)) return std::nullopt;
  static const char digits[] = "0123456789abcdef";
  InstallKey key;
  key.reserve(64);
  for (std::uint8_t b : bytes) {
    key.push_back(digits[b >> 4]);
    key.push_back(digits[b & 0x0F]);
  }
  return key;
}

InstallKey load_or_create_install_key_in(const std::optional<std::filesystem::path>& folder,
                                          const Unseal& unseal, const Seal& seal) {
  bool keep_file = false;
  bool key_out_of_reach = false;
  const char* kept_why = "";
  if (folder) {
    const std::filesystem::path file = *folder / "install.bin";
    const FileRead read = store::read_file(file);
    if (read.outcome == FileRead::Outcome::read) {
      platform::Unsealed opened = unseal(std::vector<std::uint8_t>(read.bytes.begin(), read.bytes.end()));
      if (opened.status == platform::UnsealStatus::opened) {
        std::string text(opened.plain.begin(), opened.plain.end());
        if (is_install_key_text(text)) return text;
      }
      // Sealed under a key the keyring holds back for now (locked): the stored key is very
      // likely sound, and replacing it would lose it for good once the keyring opens again.
      keep_file = key_out_of_reach = opened.status == platform::UnsealStatus::key_unreachable;
      kept_why = "its key is out of reach";
    } else if (read.outcome == FileRead::Outcome::unreadable) {
      // A file we may not read, or a folder in its place, is not known to be damaged: it is
      // left for the user to mend, not written over.
      platform::trace("install key not read (" + file_failure_text(file, read.error) + ")");
      keep_file = true;
      kept_why = "its file cannot be read";
    }
  }
  auto key = make_install_key();
  if (!key) {
    std::fputs("fatal: no random bytes for the install key\n", stderr);
    std::abort();
  }
  if (keep_file) {
    platform::trace(std::string("install key: ") + kept_why + "; a key for this run only");
    if (key_out_of_reach) {
      std::lock_guard lock(g_run_key_mutex);
      g_run_key = RunKey{*folder / "install.bin", *key, unseal, seal};
    }
  } else if (folder) {
    write_install_key(*folder / "install.bin", *key, seal);
  }
  return *key;
}

void store_install_key_of_this_run() {
  std::lock_guard lock(g_run_key_mutex);
  if (!g_run_key) return;
  const FileRead read = store::read_file(g_run_key->file);
  if (read.outcome == FileRead::Outcome::unreadable) return;
  if (read.outcome == FileRead::Outcome::read) {
    const platform::Unsealed opened = g_run_key->unseal(
        std::vector<std::uint8_t>(read.bytes.begin(), read.bytes.end()));
    // Its key is still out of reach (a keyring still locked): the stored key may come back.
    if (opened.status == platform::UnsealStatus::key_unreachable) return;
    // Another run stored a key meanwhile: it stays.
    if (opened.status == platform::UnsealStatus::opened &&
        is_install_key_text(
            std::string_view(reinterpret_cast<const char*>(opened.plain.data()), opened.plain.size()))) {
      g_run_key.reset();
      return;
    }
  }
  if (write_install_key(g_run_key->file, g_run_key->key, g_run_key->seal)) g_run_key.reset();
}

InstallKey load_or_create_install_key_in(const std::optional<std::filesystem::path>& folder) {
  return load_or_create_install_key_in(folder, platform::unprotect_data_checked, platform::protect_data);
}

InstallKey load_or_create_install_key() { return load_or_create_install_key_in(data_folder()); }

}  // namespace zz::store
