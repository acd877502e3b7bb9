/*
 * Encrypts small byte strings with AES-256-GCM and looks after the one 32-byte key they need. The
 * free functions at the end share a single DataProtector, whose protect and unprotect take its
 * mutex, let ensure_primary_key settle a key, and pass that key to seal or open_sealed. The Secret
 * Service is asked before the key file; when the service supplied the key, the file's key is a
 * second chance on opening. Failures come back as nullopt, and flags left behind by the key search
 * let unprotect_checked tell an unreachable key from damaged data.
 */
#include "platform/data_protection.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <memory>

#include "platform/data_protector.h"
#include "platform/file_read.h"
#include "platform/folders.h"
#include "platform/key_store.h"
#include "platform/trace.h"

namespace zz::platform {
namespace {

// Every sealed buffer starts with these five bytes, so the shortest valid one, for an empty plain
// text, is 5 + 12 + 16 = 33 bytes.
constexpr std::uint8_t magic[] = {'Z', 'Z', 'D', 'P', 0x01};
constexpr std::size_t magic_size = sizeof(magic);
constexpr std::size_t nonce_size = 12;
constexpr std::size_t tag_size = 16;

// Binds the sealed bytes to this purpose and this machine.
std::string associated_text(const std::string& machine_id) {
  // Sealing and opening must build exactly the same text: a change in the wording or the id makes
  // the tag check fail for data sealed before.
  return "DuvuvuraZazi data protection\n" + machine_id;
}

// RAND_bytes signals success only with 1, so on any other answer the buffer is dropped rather than
// used as a key.
std::optional<Key> random_key() {
  Key key(kKeySize);
  if (RAND_bytes(key.data(), static_cast<int>(key.size())) != 1) return std::nullopt;
  return key;
}

// Frees the cipher context on every early return of seal and open_sealed.
struct CtxFree {
  void operator()(EVP_CIPHER_CTX* c) const { EVP_CIPHER_CTX_free(c); }
};
using CtxPtr = std::unique_ptr<EVP_CIPHER_CTX, CtxFree>;

// Strips line ends, blanks and tabs from the back, but only blanks and tabs from the front: " ab
// \r" gives "ab". Text of nothing but blanks is emptied by the loop, and the npos check then keeps
// substr from throwing.
std::string trim(std::string s) {
  while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == ' ' || s.back() == '\t'))
    s.pop_back();
  std::size_t start = s.find_first_not_of(" \t");
  return start == std::string::npos ? std::string() : s.substr(start);
}

}  // namespace

std::string read_machine_id() {
  for (const char* path : {"/etc/machine-id", "/var/lib/dbus/machine-id"}) {
    // One line of 32 hex digits: more is no machine id.
    const FileRead read = read_regular_file(path, 4096);
    // The second path is tried when the first cannot be read, and also when its first line is
    // blank.
    if (read.outcome != FileRead::Outcome::read) continue;
    std::string line = trim(read.bytes.substr(0, read.bytes.find('\n')));
    if (!line.empty()) return line;
  }
  // An empty id does not stop sealing; the associated text is then just the purpose line.
  return {};
}

ProtectorOptions default_protector_options() {
  ProtectorOptions o;
  o.key_file = roaming_data_dir() / "DuvuvuraZazi" / "protection.key";
  o.machine_id = read_machine_id();
  return o;
}

std::optional<std::vector<std::uint8_t>> seal(const Key& key, const std::string& associated,
                                              const std::vector<std::uint8_t>& plain) {
  // OpenSSL is given only a pointer and reads 32 bytes from it, so a key of another size must be
  // stopped here.
  if (key.size() != kKeySize) return std::nullopt;
  // The buffer gets its final size at once, so the pointers taken into it below stay valid. For 10
  // plain bytes it holds 43: nonce at offset 5, cipher text at 17, tag at 27.
  std::vector<std::uint8_t> out(magic_size + nonce_size + plain.size() + tag_size);
  std::copy(std::begin(magic), std::end(magic), out.begin());
  std::uint8_t* nonce = out.data() + magic_size;
  // Each call needs a fresh nonce, because GCM loses both secrecy and authenticity when one
  // repeats under the same key.
  if (RAND_bytes(nonce, static_cast<int>(nonce_size)) != 1) return std::nullopt;
  CtxPtr ctx(EVP_CIPHER_CTX_new());
  int len = 0;
  // The cipher is chosen first, without a key, because the nonce length has to be set before the
  // nonce itself is handed over.
  if (!ctx || EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1 ||
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, static_cast<int>(nonce_size),
                          nullptr) != 1 ||
      EVP_EncryptInit_ex(ctx.get(), nullptr, nullptr, key.data(), nonce) != 1)
    return std::nullopt;
  // The header is authenticated too, so the version byte cannot be swapped.
  if (EVP_EncryptUpdate(ctx.get(), nullptr, &len, out.data(), static_cast<int>(magic_size)) != 1 ||
      EVP_EncryptUpdate(ctx.get(), nullptr, &len,
                        reinterpret_cast<const unsigned char*>(associated.data()),
                        static_cast<int>(associated.size())) != 1)
    return std::nullopt;
  std::uint8_t* cipher = nonce + nonce_size;
  int written = 0;
  // An empty vector may have a null data pointer, so the call is skipped and written stays 0.
  if (!plain.empty()) {
    if (EVP_EncryptUpdate(ctx.get(), cipher, &len, plain.data(), static_cast<int>(plain.size())) !=
        1)
      return std::nullopt;
    written = len;
  }
  // GCM adds no padding, so this yields no further bytes, but it completes the tag and must run
  // before the tag is fetched.
  if (EVP_EncryptFinal_ex(ctx.get(), cipher + written, &len) != 1) return std::nullopt;
  written += len;
  if (static_cast<std::size_t>(written) != plain.size()) return std::nullopt;
  if (EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, static_cast<int>(tag_size),
                          cipher + written) != 1)
    return std::nullopt;
  return out;
}

std::optional<std::vector<std::uint8_t>> open_sealed(const Key& key, const std::string& associated,
                                                     const std::vector<std::uint8_t>& sealed) {
  // The size test comes first: it keeps the comparison within the buffer and the subtraction below
  // from wrapping around.
  if (key.size() != kKeySize || sealed.size() < magic_size + nonce_size + tag_size ||
      !std::equal(std::begin(magic), std::end(magic), sealed.begin()))
    return std::nullopt;
  const std::uint8_t* nonce = sealed.data() + magic_size;
  const std::uint8_t* cipher = nonce + nonce_size;
  // What remains between nonce and tag: a buffer of 43 bytes gives 43 - 5 - 12 - 16 = 10.
  std::size_t cipher_size = sealed.size() - magic_size - nonce_size - tag_size;
  std::vector<std::uint8_t> tag(cipher + cipher_size, cipher + cipher_size + tag_size);
  std::vector<std::uint8_t> plain(cipher_size);
  CtxPtr ctx(EVP_CIPHER_CTX_new());
  int len = 0;
  if (!ctx || EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1 ||
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, static_cast<int>(nonce_size),
                          nullptr) != 1 ||
      EVP_DecryptInit_ex(ctx.get(), nullptr, nullptr, key.data(), nonce) != 1)
    return std::nullopt;
  if (EVP_DecryptUpdate(ctx.get(), nullptr, &len, sealed.data(), static_cast<int>(magic_size)) !=
          1 ||
      EVP_DecryptUpdate(ctx.get(), nullptr, &len,
                        reinterpret_cast<const unsigned char*>(associated.data()),
                        static_cast<int>(associated.size())) != 1)
    return std::nullopt;
  int written = 0;
  if (cipher_size > 0) {
    if (EVP_DecryptUpdate(ctx.get(), plain.data(), &len, cipher, static_cast<int>(cipher_size)) !=
        1)
      return std::nullopt;
    written = len;
  }
  // The expected tag has to be in place before the final call, which compares against it.
  if (EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, static_cast<int>(tag_size),
                          tag.data()) != 1)
    return std::nullopt;
  // Gives the final call a valid output pointer when there is no plain text.
  std::uint8_t scratch[16];
  // Until this returns 1 the decrypted bytes are unverified, so plain is handed out only
  // afterwards. A wrong key, another machine id or a changed byte all end here.
  if (EVP_DecryptFinal_ex(ctx.get(), plain.empty() ? scratch : plain.data() + written, &len) != 1)
    return std::nullopt;
  return plain;
}

// No key is looked for yet; the first operation does that.
DataProtector::DataProtector(ProtectorOptions options) : options_(std::move(options)) {}

// The caller must hold mutex_. A failed Secret Service is remembered and not asked again by this
// object, while the key file is tried anew on each call until a key is cached.
bool DataProtector::ensure_primary_key(bool sealing) {
  if (primary_) return true;
  if (options_.use_secret_service && !secret_service_failed_) {
    SecretResult found = secret_service_lookup(options_.secret_application,
                                               options_.secret_service_timeout);
    // Only a definite "absent" leads to a new key. Any other failure must not, since the service
    // may hold a key that existing data depends on.
    if (found.status == KeyLookup::absent) {
      std::optional<Key> fresh = random_key();
      if (fresh && secret_service_store(options_.secret_application, *fresh,
                                        options_.secret_service_timeout)) {
        // Read back what the service holds: if another instance stored its key at the same
        // moment, both must use the one that was kept.
        found = secret_service_lookup(options_.secret_application,
                                      options_.secret_service_timeout);
      } else {
        // A key that could not be made or stored counts as no service, which leads on to the key
        // file.
        found.status = KeyLookup::unavailable;
      }
    }
    if (found.status == KeyLookup::found) {
      primary_ = std::move(found.key);
      primary_source_ = KeySource::secret_service;
      return true;
    }
    secret_service_failed_ = true;
    // Kept even if the key file supplies a key below, because unprotect_checked needs it to
    // explain data that still does not open.
    secret_service_withheld_ = found.withheld;
    if (options_.use_key_file) {
      trace("data protection: no Secret Service answered; the key is kept in the user-only file " +
            options_.key_file.string());
    }
  }
  if (options_.use_key_file && !options_.key_file.empty()) {
    SecretResult found = key_file_read(options_.key_file);
    if (found.status == KeyLookup::absent) {
      std::optional<Key> fresh = random_key();
      if (fresh && key_file_create(options_.key_file, *fresh)) {
        found.status = KeyLookup::found;
        found.key = std::move(*fresh);
      } else {
        // Another instance may have made it in between.
        found = key_file_read(options_.key_file);
      }
    }
    if (found.exposed && sealing) {
      // A key others may have read opens nothing, and would leave the user signing in at every
      // start: new data gets a new key in its place. What the old one sealed opens no more.
      std::optional<Key> fresh = random_key();
      // If the replacement fails, found keeps the earlier result, whose exposed flag selects the
      // trace text further down.
      if (fresh && key_file_replace(options_.key_file, *fresh)) {
        trace("data protection: the key file " + options_.key_file.string() +
              " was open to other users; a new key (mode 0600) took its place");
        // Read back: the new key is used only as it is on disk.
        found = key_file_read(options_.key_file);
      }
    }
    if (found.status == KeyLookup::found) {
      primary_ = std::move(found.key);
      primary_source_ = KeySource::key_file;
      // Clears what an earlier failed attempt may have left, now that the file is usable.
      key_file_withheld_ = false;
      return true;
    }
    key_file_withheld_ = found.withheld;
    trace("data protection: the key file " + options_.key_file.string() +
          (!found.exposed ? " cannot be used (unreadable, not 32 bytes, or not the user's own)"
           : sealing      ? " is open to other users, and no new key could take its place"
                          : " is open to other users: refused, and replaced by a new key when data is next sealed"));
  }
  return false;
}

// The caller must hold mutex_ and have run ensure_primary_key, as the choice rests on
// primary_source_; with no primary source the result is nullopt.
std::optional<Key> DataProtector::secondary_key() {
  if (primary_source_ == KeySource::secret_service && options_.use_key_file) {
    SecretResult found = key_file_read(options_.key_file);
    if (found.status == KeyLookup::found) return found.key;
    // Noted for unprotect_checked: data sealed under the file's key is then reported as
    // key_unreachable instead of damaged.
    key_file_withheld_ = found.withheld;
  } else if (primary_source_ == KeySource::key_file && options_.use_secret_service &&
             !secret_service_failed_) {
    SecretResult found = secret_service_lookup(options_.secret_application,
                                               options_.secret_service_timeout);
    if (found.status == KeyLookup::found) return found.key;
  }
  return std::nullopt;
}

std::optional<std::vector<std::uint8_t>> DataProtector::protect(
    const std::vector<std::uint8_t>& plain) {
  std::lock_guard lock(mutex_);
  // Passing true allows an exposed key file to be replaced, which unprotect and key_source do not.
  if (!ensure_primary_key(true)) return std::nullopt;
  return seal(*primary_, associated_text(options_.machine_id), plain);
}

std::optional<std::vector<std::uint8_t>> DataProtector::unprotect(
    const std::vector<std::uint8_t>& sealed) {
  std::lock_guard lock(mutex_);
  const std::string associated = associated_text(options_.machine_id);
  if (ensure_primary_key(false)) {
    // A failure here is not final, as the data may have been sealed under the other source's key.
    if (auto plain = open_sealed(*primary_, associated, sealed)) return plain;
  }
  // Data sealed while the other key source was in use (the Secret Service was away, or
  // has come up since) still opens.
  if (std::optional<Key> other = secondary_key()) return open_sealed(*other, associated, sealed);
  return std::nullopt;
}

Unsealed DataProtector::unprotect_checked(const std::vector<std::uint8_t>& sealed) {
  Unsealed result;
  // unprotect locks mutex_ itself and std::mutex is not recursive, so the lock below may be taken
  // only after it returns.
  if (auto plain = unprotect(sealed)) {
    result.status = UnsealStatus::opened;
    result.plain = std::move(*plain);
    return result;
  }
  std::lock_guard lock(mutex_);
  // Bytes in the sealed form may belong to the key the service holds back; anything else is
  // damaged whatever the keys.
  const bool sealed_form = sealed.size() >= magic_size + nonce_size + tag_size &&
                           std::equal(std::begin(magic), std::end(magic), sealed.begin());
  // With a withheld key, 33 bytes starting with the magic give key_unreachable, while 32 bytes
  // give damaged.
  result.status = sealed_form && (secret_service_withheld_ || key_file_withheld_) ? UnsealStatus::key_unreachable
                                                                                  : UnsealStatus::damaged;
  return result;
}

KeySource DataProtector::key_source() {
  std::lock_guard lock(mutex_);
  // The result can be ignored: without a key, primary_source_ is still none.
  ensure_primary_key(false);
  return primary_source_;
}

namespace {
// Built on the first call, once even with several threads, so the key file path and machine id are
// fixed from then on and all callers share one cached key.
DataProtector& process_protector() {
  static DataProtector protector(default_protector_options());
  return protector;
}
}  // namespace

std::optional<std::vector<std::uint8_t>> protect_data(const std::vector<std::uint8_t>& plain) {
  return process_protector().protect(plain);
}

std::optional<std::vector<std::uint8_t>> unprotect_data(const std::vector<std::uint8_t>& sealed) {
  return process_protector().unprotect(sealed);
}

Unsealed unprotect_data_checked(const std::vector<std::uint8_t>& sealed) {
  return process_protector().unprotect_checked(sealed);
}

}  // namespace zz::platform
