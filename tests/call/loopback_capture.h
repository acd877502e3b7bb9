#pragma once

// What leaves on loopback, seen as a packet capture sees it: the send time (the kernel's stamp)
// and the RTP header of each UDP datagram (IPv4 or IPv6) that carries an RTP packet of a given
// payload type. Loopback carries the datagrams between two addresses of the namespace, but not
// all of them: from the link-local address of one end of the namespace's veth pair to that of
// the other (a pair the sessions may choose) a datagram crosses the pair instead. So every
// interface is watched, and each datagram counts once, as it leaves.
// SRTP leaves the header in the clear, so each stream is told by its SSRC. Needs a raw socket,
// which the test's own network namespace allows (tests/call/in_netns.sh: root there).

#include <arpa/inet.h>
#include <linux/if_packet.h>
#include <net/ethernet.h>
#include <netinet/ip.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace zz::test {

class LoopbackCapture {
 public:
  // One RTP packet as it left: the kernel's send stamp (ns of CLOCK_REALTIME) and its header's
  // sequence number and timestamp.
  struct Sent {
    std::int64_t at;
    std::uint16_t seq;
    std::uint32_t timestamp;
  };

  // Why packets cannot be seen here, or "" when they can.
  static std::string unavailable() {
    const char* private_netns = std::getenv("ZZ_PRIVATE_NETNS");
    if (!private_netns || std::string(private_netns) != "1")
      return "not in a private network namespace (run through tests/call/in_netns.sh)";
    const int fd = ::socket(AF_PACKET, SOCK_DGRAM, htons(ETH_P_ALL));
    if (fd < 0) return "no raw socket allowed here";
    ::close(fd);
    return "";
  }

  explicit LoopbackCapture(int payload_type) : payload_type_(payload_type) {
    fd_ = ::socket(AF_PACKET, SOCK_DGRAM, htons(ETH_P_ALL));
    if (fd_ < 0) return;
    sockaddr_ll where{};
    where.sll_family = AF_PACKET;
    // Leaving packets reach only the taps of every protocol; on every interface (index 0).
    where.sll_protocol = htons(ETH_P_ALL);
    where.sll_ifindex = 0;
    const int on = 1;
    // Room for seconds of both directions' copies: a reader thread that a busy machine leaves
    // without a CPU for a while must not lose packets, which would read as holes on the wire.
    const int room = 8 << 20;
    if (::setsockopt(fd_, SOL_SOCKET, SO_RCVBUFFORCE, &room, sizeof room) != 0)
      ::setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &room, sizeof room);
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&where), sizeof where) != 0 ||
        ::setsockopt(fd_, SOL_SOCKET, SO_TIMESTAMPNS, &on, sizeof on) != 0) {
      ::close(fd_);
      fd_ = -1;
      return;
    }
    thread_ = std::thread([this] { read_all(); });
  }
  ~LoopbackCapture() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    if (fd_ >= 0) ::close(fd_);
  }
  LoopbackCapture(const LoopbackCapture&) = delete;
  LoopbackCapture& operator=(const LoopbackCapture&) = delete;

  bool open() const { return fd_ >= 0; }

  // Datagrams the kernel dropped because the reader was behind, since the last call: any
  // makes the packets seen fewer than those sent.
  unsigned drops() const {
    tpacket_stats stats{};
    socklen_t size = sizeof stats;
    if (fd_ < 0 || ::getsockopt(fd_, SOL_PACKET, PACKET_STATISTICS, &stats, &size) != 0) return 0;
    return stats.tp_drops;
  }

  // Each SSRC's packets seen so far, in the order they left.
  std::map<std::uint32_t, std::vector<Sent>> sent() const {
    std::lock_guard lock(mutex_);
    return sent_;
  }

 private:
  void read_all() {
    std::uint8_t data[2048];
    alignas(cmsghdr) char control[256];
    while (!stop_) {
      pollfd p{fd_, POLLIN, 0};
      if (::poll(&p, 1, 50) <= 0) continue;
      sockaddr_ll from{};
      iovec io{data, sizeof data};
      msghdr message{};
      message.msg_name = &from;
      message.msg_namelen = sizeof from;
      message.msg_iov = &io;
      message.msg_iovlen = 1;
      message.msg_control = control;
      message.msg_controllen = sizeof control;
      const ssize_t got = ::recvmsg(fd_, &message, 0);
      // Each datagram shows twice, leaving (on loopback, or one end of the pair) and arriving
      // (on loopback again, or the other end): the leaving copy is its send.
      if (got <= 0 || from.sll_pkttype != PACKET_OUTGOING) continue;
      std::int64_t at = -1;
      for (cmsghdr* c = CMSG_FIRSTHDR(&message); c; c = CMSG_NXTHDR(&message, c)) {
        if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SO_TIMESTAMPNS) {
          timespec t{};
          std::memcpy(&t, CMSG_DATA(c), sizeof t);
          at = std::int64_t(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
        }
      }
      record(data, static_cast<std::size_t>(got), at);
    }
  }

  // An IPv4 or IPv6 datagram (the sessions' candidates may be either, link-local included).
  void record(const std::uint8_t* ip, std::size_t size, std::int64_t at) {
    if (at < 0 || size < 40) return;
    std::size_t rtp_at = 0;
    if ((ip[0] >> 4) == 4 && ip[9] == IPPROTO_UDP) {
      rtp_at = std::size_t(ip[0] & 0x0f) * 4 + 8;
    } else if ((ip[0] >> 4) == 6 && ip[6] == IPPROTO_UDP) {
      rtp_at = 40 + 8;
    } else {
      return;
    }
    if (size < rtp_at + 12) return;
    const std::uint8_t* rtp = ip + rtp_at;
    // Version 2, the payload type asked for (the marker bit aside): not STUN, DTLS or RTCP.
    if ((rtp[0] >> 6) != 2 || (rtp[1] & 0x7f) != payload_type_) return;
    const std::uint32_t ssrc = (std::uint32_t(rtp[8]) << 24) | (std::uint32_t(rtp[9]) << 16) |
                               (std::uint32_t(rtp[10]) << 8) | std::uint32_t(rtp[11]);
    const auto seq = static_cast<std::uint16_t>((rtp[2] << 8) | rtp[3]);
    const std::uint32_t timestamp = (std::uint32_t(rtp[4]) << 24) | (std::uint32_t(rtp[5]) << 16) |
                                    (std::uint32_t(rtp[6]) << 8) | std::uint32_t(rtp[7]);
    std::lock_guard lock(mutex_);
    sent_[ssrc].push_back({at, seq, timestamp});
  }

  int payload_type_;
  int fd_ = -1;
  std::atomic<bool> stop_{false};
  std::thread thread_;
  mutable std::mutex mutex_;
  std::map<std::uint32_t, std::vector<Sent>> sent_;
};

}  // namespace zz::test
