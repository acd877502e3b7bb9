// The SRTP library's counter mode on OpenSSL (call/srtp_cipher.h): what the library makes of
// a stream's packets with it, against what it made with its own cipher in the same process,
// and what protecting a packet allocates.

#include <gtest/gtest.h>
#include <srtp2/srtp.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "call/srtp_cipher.h"

// Every allocation of the process while a thread counts, the crypto libraries' included:
// they allocate through malloc, not operator new.
namespace srtp_cipher_test_allocations {
thread_local bool counting = false;
thread_local long long made = 0;
}  // namespace srtp_cipher_test_allocations

extern "C" {
void* __libc_malloc(std::size_t);
void* __libc_calloc(std::size_t, std::size_t);
void* __libc_realloc(void*, std::size_t);
void* malloc(std::size_t n) {
  if (srtp_cipher_test_allocations::counting) ++srtp_cipher_test_allocations::made;
  return __libc_malloc(n);
}
void* calloc(std::size_t n, std::size_t size) {
  if (srtp_cipher_test_allocations::counting) ++srtp_cipher_test_allocations::made;
  return __libc_calloc(n, size);
}
void* realloc(void* p, std::size_t n) {
  if (srtp_cipher_test_allocations::counting) ++srtp_cipher_test_allocations::made;
  return __libc_realloc(p, n);
}
}

namespace zz::call {
namespace {

struct Protected {
  std::vector<std::vector<std::uint8_t>> packets;
  long long allocations = 0;  // while protecting all but the first (which makes the stream)
};

constexpr int kPackets = 50;

// A voice packet: RTP header (sequence number i, SSRC 0x1234abcd), 80 octets of payload.
std::vector<std::uint8_t> rtp_packet(int i) {
  std::vector<std::uint8_t> p = {
      0x80, 111, std::uint8_t(i >> 8), std::uint8_t(i), 0, 0, std::uint8_t(i >> 2), std::uint8_t(i * 192), 0x12, 0x34,
      0xab, 0xcd};
  for (int b = 0; b < 80; ++b) p.push_back(std::uint8_t(b * 7 + i));
  return p;
}

srtp_policy_t policy(std::uint8_t* key, srtp_ssrc_type_t direction) {
  srtp_policy_t p;
  std::memset(&p, 0, sizeof p);
  srtp_crypto_policy_set_rtp_default(&p.rtp);  // AES-128 counter mode, HMAC-SHA1 80 bits
  srtp_crypto_policy_set_rtcp_default(&p.rtcp);
  p.ssrc.type = direction;
  p.key = key;
  p.window_size = 128;
  return p;
}

Protected protect_stream(std::uint8_t* key) {
  Protected out;
  srtp_policy_t p = policy(key, ssrc_any_outbound);
  srtp_t session = nullptr;
  EXPECT_EQ(srtp_create(&session, &p), srtp_err_status_ok);
  if (!session) return out;
  for (int i = 0; i < kPackets; ++i) {
    std::vector<std::uint8_t> packet = rtp_packet(i);
    packet.resize(packet.size() + SRTP_MAX_TRAILER_LEN);
    int length = int(packet.size()) - SRTP_MAX_TRAILER_LEN;
    srtp_cipher_test_allocations::made = 0;
    srtp_cipher_test_allocations::counting = i > 0;
    const srtp_err_status_t status = srtp_protect(session, packet.data(), &length);
    srtp_cipher_test_allocations::counting = false;
    out.allocations += srtp_cipher_test_allocations::made;
    EXPECT_EQ(status, srtp_err_status_ok) << i;
    packet.resize(std::size_t(length));
    out.packets.push_back(std::move(packet));
  }
  srtp_dealloc(session);
  return out;
}

// The library's own cipher first, then ours in its place, in one process: the same packets
// with the same authentication tags, each readable again, and no allocation a packet.
TEST(CallSrtp, TheCounterModeKeepsTheLibrarysPacketsAndAllocatesNothingAPacket) {
  ASSERT_EQ(srtp_init(), srtp_err_status_ok);
  std::uint8_t key[SRTP_AES_ICM_128_KEY_LEN_WSALT];
  for (int i = 0; i < SRTP_AES_ICM_128_KEY_LEN_WSALT; ++i) key[i] = std::uint8_t(0x31 * i + 5);
  const Protected library = protect_stream(key);
  ASSERT_EQ(library.packets.size(), std::size_t(kPackets));

  ASSERT_TRUE(use_reused_srtp_counter_mode());
  const Protected ours = protect_stream(key);
  EXPECT_EQ(ours.packets, library.packets);
  EXPECT_EQ(ours.allocations, 0) << "the library's own: " << library.allocations;

  srtp_policy_t p = policy(key, ssrc_any_inbound);
  srtp_t reader = nullptr;
  ASSERT_EQ(srtp_create(&reader, &p), srtp_err_status_ok);
  for (int i = 0; i < kPackets; ++i) {
    std::vector<std::uint8_t> packet = ours.packets[std::size_t(i)];
    int length = int(packet.size());
    ASSERT_EQ(srtp_unprotect(reader, packet.data(), &length), srtp_err_status_ok) << i;
    packet.resize(std::size_t(length));
    EXPECT_EQ(packet, rtp_packet(i)) << i;
  }
  srtp_dealloc(reader);
}

}  // namespace
}  // namespace zz::call
