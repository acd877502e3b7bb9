#include "call/srtp_cipher.h"

// SHA-1's plain state (see MacState): deprecated in OpenSSL 3, not removed.
#define OPENSSL_SUPPRESS_DEPRECATED

#include <openssl/evp.h>
#include <openssl/sha.h>
#include <srtp2/auth.h>
#include <srtp2/cipher.h>
#include <srtp2/srtp.h>

#include <cstring>
#include <mutex>
#include <new>


namespace zz::call {

namespace {

constexpr int kKeyBytes = 16;
constexpr int kSaltBytes = 14;

struct CounterState {
  EVP_CIPHER_CTX* context = nullptr;
  unsigned char offset[16] = {};   // the salt, as the counter block's base
  unsigned char counter[16] = {};  // the packet's block: offset XOR its IV
};

extern const srtp_cipher_type_t kCounterMode;

srtp_err_status_t allocate(srtp_cipher_pointer_t* made, int key_len, int) {
  if (key_len != SRTP_AES_ICM_128_KEY_LEN_WSALT) return srtp_err_status_bad_param;
  auto* cipher = new (std::nothrow) srtp_cipher_t{};
  auto* state = new (std::nothrow) CounterState{};
  if (state) state->context = EVP_CIPHER_CTX_new();
  if (!cipher || !state || !state->context) {
    if (state && state->context) EVP_CIPHER_CTX_free(state->context);
    delete state;
    delete cipher;
    return srtp_err_status_alloc_fail;
  }
  cipher->type = &kCounterMode;
  cipher->state = state;
  cipher->key_len = key_len;
  cipher->algorithm = SRTP_AES_ICM_128;
  *made = cipher;
  return srtp_err_status_ok;
}

srtp_err_status_t deallocate(srtp_cipher_pointer_t cipher) {
  auto* state = static_cast<CounterState*>(cipher->state);
  EVP_CIPHER_CTX_free(state->context);
  OPENSSL_cleanse(state, sizeof *state);
  delete state;
  delete cipher;
  return srtp_err_status_ok;
}

// The key, then the salt, whose 14 octets are the counter block's first; its last two count
// the blocks of a packet (RFC 3711, 4.1.1).
srtp_err_status_t init(void* state_ptr, const std::uint8_t* key) {
  auto* state = static_cast<CounterState*>(state_ptr);
  std::memset(state->offset, 0, sizeof state->offset);
  std::memcpy(state->offset, key + kKeyBytes, kSaltBytes);
  std::memcpy(state->counter, state->offset, sizeof state->counter);
  // Fetched once for the process: a cipher named by its old-style object is fetched again at
  // every (re)start of a context, an allocation each.
  static EVP_CIPHER* const aes_ctr = EVP_CIPHER_fetch(nullptr, "AES-128-CTR", nullptr);
  if (!aes_ctr || EVP_EncryptInit_ex2(state->context, aes_ctr, key, nullptr, nullptr) != 1)
    return srtp_err_status_init_fail;
  return srtp_err_status_ok;
}

srtp_err_status_t set_iv(void* state_ptr, std::uint8_t* iv, srtp_cipher_direction_t) {
  auto* state = static_cast<CounterState*>(state_ptr);
  for (int i = 0; i < 16; ++i) state->counter[i] = state->offset[i] ^ iv[i];
  // The key schedule stays: only the counter block is set.
  if (EVP_EncryptInit_ex2(state->context, nullptr, nullptr, state->counter, nullptr) != 1)
    return srtp_err_status_cipher_fail;
  return srtp_err_status_ok;
}

// Counter mode: both ways add the key stream.
srtp_err_status_t crypt(void* state_ptr, std::uint8_t* buffer, unsigned int* octets) {
  auto* state = static_cast<CounterState*>(state_ptr);
  int written = 0;
  if (EVP_EncryptUpdate(state->context, buffer, &written, buffer, static_cast<int>(*octets)) != 1 ||
      written != static_cast<int>(*octets))
    return srtp_err_status_cipher_fail;
  return srtp_err_status_ok;
}

// RFC 3711, B.2: the first two blocks of key stream for this key and salt at index 0.
const std::uint8_t kTestKey[SRTP_AES_ICM_128_KEY_LEN_WSALT] = {
    0x2b, 0x7e, 0x15, 0x16, 0x28, 0xae, 0xd2, 0xa6, 0xab, 0xf7, 0x15, 0x88, 0x09, 0xcf, 0x4f,
    0x3c, 0xf0, 0xf1, 0xf2, 0xf3, 0xf4, 0xf5, 0xf6, 0xf7, 0xf8, 0xf9, 0xfa, 0xfb, 0xfc, 0xfd};
std::uint8_t test_index[16] = {};
const std::uint8_t kTestPlain[32] = {};
const std::uint8_t kTestStream[32] = {0xe0, 0x3e, 0xad, 0x09, 0x35, 0xc9, 0x5e, 0x80, 0xe1, 0x66, 0xb1,
                                      0x6d, 0xd9, 0x2b, 0x4e, 0xb4, 0xd2, 0x35, 0x13, 0x16, 0x2b, 0x02,
                                      0xd0, 0xf7, 0x2a, 0x43, 0xa2, 0xfe, 0x4a, 0x5f, 0x97, 0xab};
const srtp_cipher_test_case_t kKnownAnswer = {
    SRTP_AES_ICM_128_KEY_LEN_WSALT, kTestKey, test_index, 32, kTestPlain, 32, kTestStream, 0, nullptr, 0, nullptr};

const srtp_cipher_type_t kCounterMode = {
    &allocate,     &deallocate,     &init,
    nullptr,       &crypt,          &crypt,
    &set_iv,       nullptr,         "AES-128 counter mode, one OpenSSL context a stream",
    &kKnownAnswer, SRTP_AES_ICM_128};

// HMAC-SHA1 (RFC 2104) from the SHA-1 states after the key's inner and outer blocks, kept
// once a stream and copied by value for each packet. OpenSSL 3.0's digest contexts free and
// make their state again at every start, two allocations a packet; its plain SHA-1 state is a
// struct (a call deprecated in OpenSSL 3, kept here for that reason alone).
struct MacState {
  SHA_CTX inner_start, outer_start;  // after the key XOR 0x36, and XOR 0x5c
  SHA_CTX running;
};

extern const srtp_auth_type_t kHmacSha1;

srtp_err_status_t allocate_mac(srtp_auth_pointer_t* made, int key_len, int out_len) {
  if (key_len > SHA_CBLOCK || out_len > SHA_DIGEST_LENGTH) return srtp_err_status_bad_param;
  auto* auth = new (std::nothrow) srtp_auth_t{};
  auto* state = new (std::nothrow) MacState{};
  if (!auth || !state) {
    delete state;
    delete auth;
    return srtp_err_status_alloc_fail;
  }
  auth->type = &kHmacSha1;
  auth->state = state;
  auth->out_len = out_len;
  auth->key_len = key_len;
  auth->prefix_len = 0;
  *made = auth;
  return srtp_err_status_ok;
}

srtp_err_status_t deallocate_mac(srtp_auth_pointer_t auth) {
  auto* state = static_cast<MacState*>(auth->state);
  OPENSSL_cleanse(state, sizeof *state);
  delete state;
  delete auth;
  return srtp_err_status_ok;
}

srtp_err_status_t init_mac(void* state_ptr, const std::uint8_t* key, int key_len) {
  auto* state = static_cast<MacState*>(state_ptr);
  unsigned char inner[SHA_CBLOCK], outer[SHA_CBLOCK];
  std::memset(inner, 0x36, sizeof inner);
  std::memset(outer, 0x5c, sizeof outer);
  for (int i = 0; i < key_len; ++i) {
    inner[i] ^= key[i];
    outer[i] ^= key[i];
  }
  SHA1_Init(&state->inner_start);
  SHA1_Update(&state->inner_start, inner, sizeof inner);
  SHA1_Init(&state->outer_start);
  SHA1_Update(&state->outer_start, outer, sizeof outer);
  state->running = state->inner_start;
  OPENSSL_cleanse(inner, sizeof inner);
  OPENSSL_cleanse(outer, sizeof outer);
  return srtp_err_status_ok;
}

srtp_err_status_t start_mac(void* state_ptr) {
  auto* state = static_cast<MacState*>(state_ptr);
  state->running = state->inner_start;
  return srtp_err_status_ok;
}

srtp_err_status_t update_mac(void* state_ptr, const std::uint8_t* buffer, int octets) {
  SHA1_Update(&static_cast<MacState*>(state_ptr)->running, buffer, std::size_t(octets));
  return srtp_err_status_ok;
}

srtp_err_status_t compute_mac(void* state_ptr, const std::uint8_t* buffer, int octets, int tag_len, std::uint8_t* tag) {
  auto* state = static_cast<MacState*>(state_ptr);
  if (tag_len > SHA_DIGEST_LENGTH) return srtp_err_status_auth_fail;
  unsigned char inner[SHA_DIGEST_LENGTH], full[SHA_DIGEST_LENGTH];
  SHA1_Update(&state->running, buffer, std::size_t(octets));
  SHA1_Final(inner, &state->running);
  SHA_CTX outer = state->outer_start;
  SHA1_Update(&outer, inner, sizeof inner);
  SHA1_Final(full, &outer);
  std::memcpy(tag, full, std::size_t(tag_len));
  return srtp_err_status_ok;
}

// RFC 2202, test case 1.
const std::uint8_t kMacKey[20] = {0x0b, 0x0b, 0x0b, 0x0b, 0x0b, 0x0b, 0x0b, 0x0b, 0x0b, 0x0b,
                                  0x0b, 0x0b, 0x0b, 0x0b, 0x0b, 0x0b, 0x0b, 0x0b, 0x0b, 0x0b};
const std::uint8_t kMacData[8] = {'H', 'i', ' ', 'T', 'h', 'e', 'r', 'e'};
const std::uint8_t kMacTag[20] = {0xb6, 0x17, 0x31, 0x86, 0x55, 0x05, 0x72, 0x64, 0xe2, 0x8b,
                                  0xc0, 0xb6, 0xfb, 0x37, 0x8c, 0x8e, 0xf1, 0x46, 0xbe, 0x00};
const srtp_auth_test_case_t kMacKnownAnswer = {20, kMacKey, 8, kMacData, 20, kMacTag, nullptr};

const srtp_auth_type_t kHmacSha1 = {&allocate_mac,
                                    &deallocate_mac,
                                    &init_mac,
                                    &compute_mac,
                                    &update_mac,
                                    &start_mac,
                                    "HMAC-SHA1, one OpenSSL context a stream",
                                    &kMacKnownAnswer,
                                    SRTP_HMAC_SHA1};

}  // namespace

bool use_reused_srtp_counter_mode() {
  static const bool in_place = [] {
    // The SRTP elements' plugin starts the library when it loads; started here first, the
    // plugin's start finds it started. A start once started answers an error (the library's
    // own), so its answer tells nothing: the replacement fails where nothing was started.
    (void)srtp_init();
    return srtp_replace_cipher_type(&kCounterMode, SRTP_AES_ICM_128) == srtp_err_status_ok &&
           srtp_replace_auth_type(&kHmacSha1, SRTP_HMAC_SHA1) == srtp_err_status_ok;
  }();
  return in_place;
}

}  // namespace zz::call
