// Calls through a TURN relay: coturn on this machine (its user's password holds "@" and ":"),
// one of two of our sessions allowed relayed candidates only. The relayed side gathers nothing
// else, so its connection runs over a relay pair, and both tones must still arrive. A TURN
// server that never answers must not hold a call back.

#include <arpa/inet.h>
#include <fcntl.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <deque>
#include <filesystem>
#include <fstream>

#include "linked_call.h"
#include "session_probe.h"

namespace zz::call {
namespace {

using namespace std::chrono_literals;
using test::SessionProbe;

constexpr const char* kTurnServer = "/usr/bin/turnserver";
constexpr const char* kTurnUser = "zz-user";
constexpr const char* kTurnPassword = "p@ss:w0rd";

// The address the relay servers listen on. libnice pins each host socket to its interface,
// so a server on 127.0.0.1 is out of reach of candidates on any other interface: the first
// IPv4 address of an interface that is up and not loopback, else 127.0.0.1 (a machine with
// loopback only, where the candidates are on it too).
std::string server_address() {
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return "127.0.0.1";
  std::string out = "127.0.0.1";
  for (ifaddrs* i = list; i; i = i->ifa_next) {
    if (!i->ifa_addr || i->ifa_addr->sa_family != AF_INET || !(i->ifa_flags & IFF_UP) || (i->ifa_flags & IFF_LOOPBACK))
      continue;
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(i->ifa_addr)->sin_addr, text, sizeof text);
    out = text;
    break;
  }
  freeifaddrs(list);
  return out;
}

sockaddr_in socket_address(const std::string& host, int port) {
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  inet_pton(AF_INET, host.c_str(), &addr.sin_addr);
  addr.sin_port = htons(static_cast<std::uint16_t>(port));
  return addr;
}

// A port on `host` free for both UDP and TCP at the moment of asking.
int free_port(const std::string& host) {
  for (int attempt = 0; attempt < 20; ++attempt) {
    const int udp = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in addr = socket_address(host, 0);
    socklen_t len = sizeof addr;
    ::bind(udp, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    getsockname(udp, reinterpret_cast<sockaddr*>(&addr), &len);
    const int tcp = ::socket(AF_INET, SOCK_STREAM, 0);
    const bool both = ::bind(tcp, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    close(tcp);
    close(udp);
    if (both) return ntohs(addr.sin_port);
  }
  return 0;
}

// coturn for one test, with a config of its own in a temporary folder.
class Coturn {
 public:
  Coturn(const std::filesystem::path& dir, std::string host) : dir_(dir), host_(std::move(host)) {}
  ~Coturn() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      int status = 0;
      for (int i = 0; i < 100 && waitpid(pid_, &status, WNOHANG) == 0; ++i) std::this_thread::sleep_for(20ms);
      if (waitpid(pid_, &status, WNOHANG) == 0) {
        kill(pid_, SIGKILL);
        waitpid(pid_, &status, 0);
      }
    }
  }

  ::testing::AssertionResult start() {
    port_ = free_port(host_);
    const int relay_base = free_port(host_);
    if (port_ == 0 || relay_base == 0) return ::testing::AssertionFailure() << "no free port";
    const auto conf = dir_ / "turnserver.conf";
    std::ofstream(conf) << "listening-ip=" << host_ << "\n"
                        << "listening-port=" << port_ << "\n"
                        << "relay-ip=" << host_ << "\n"
                        << "min-port=" << std::max(relay_base - 50, 1025) << "\nmax-port=" << relay_base + 50 << "\n"
                        << "fingerprint\nlt-cred-mech\nrealm=zazi.test\n"
                        << "user=" << kTurnUser << ":" << kTurnPassword << "\n"
                        << "allow-loopback-peers\nno-tls\nno-dtls\nno-cli\nno-software-attribute\n"
                        << "userdb=" << (dir_ / "turndb").string() << "\n"
                        << "pidfile=" << (dir_ / "turnserver.pid").string() << "\n"
                        << "log-file=" << (dir_ / "turn.log").string() << "\nsimple-log\nverbose\n";
    pid_ = fork();
    if (pid_ == 0) {
      const int out = open((dir_ / "turn.out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      dup2(out, STDOUT_FILENO);
      dup2(out, STDERR_FILENO);
      execl(kTurnServer, kTurnServer, "-c", conf.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    // Ready once its TCP listener takes a connection.
    for (int i = 0; i < 250; ++i) {
      const int s = ::socket(AF_INET, SOCK_STREAM, 0);
      sockaddr_in addr = socket_address(host_, port_);
      const bool up = ::connect(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
      close(s);
      if (up) return ::testing::AssertionSuccess();
      if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
        pid_ = -1;
        return ::testing::AssertionFailure() << "turnserver ended:\n" << log();
      }
      std::this_thread::sleep_for(20ms);
    }
    return ::testing::AssertionFailure() << "turnserver did not listen:\n" << log();
  }

  int port() const { return port_; }
  std::string log() const {
    std::string out;
    for (const char* name : {"turn.out", "turn.log"}) {
      std::ifstream in(dir_ / name);
      out += std::string(std::istreambuf_iterator<char>(in), {});
    }
    return out;
  }

 private:
  std::filesystem::path dir_;
  std::string host_;
  pid_t pid_ = -1;
  int port_ = 0;
};

// A UDP port that takes every datagram and never answers: a TURN server that
// is down without saying so.
class SilentServer {
 public:
  explicit SilentServer(const std::string& host) {
    fd_ = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in addr = socket_address(host, 0);
    socklen_t len = sizeof addr;
    ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    fcntl(fd_, F_SETFL, O_NONBLOCK);
  }
  ~SilentServer() { close(fd_); }
  int port() const { return port_; }
  // The datagrams waiting, taken.
  int received() {
    int n = 0;
    char buffer[2048];
    while (recv(fd_, buffer, sizeof buffer, 0) >= 0) ++n;
    return n;
  }

 private:
  int fd_ = -1;
  int port_ = 0;
};

class CallTurn : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() / ("zz-turn-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override {
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }
  std::filesystem::path dir_;
};

TEST_F(CallTurn, RelayOnlySideCarriesBothTonesOverTheRelay) {
  if (!std::filesystem::exists(kTurnServer)) GTEST_SKIP() << "coturn is not installed";
  const std::string host = server_address();
  Coturn turn(dir_, host);
  ASSERT_TRUE(turn.start());
  const Json ice = {{"iceServers",
                     {{{"urls", "turn:" + host + ":" + std::to_string(turn.port()) + "?transport=udp"},
                       {"username", kTurnUser},
                       {"credential", kTurnPassword}}}}};
  WebrtcOptions relayed;
  relayed.relay_only = true;
  LinkedCall call(relayed, {}, ice);
  ASSERT_TRUE(call.start());
  ASSERT_TRUE(call.connect(20s)) << testing::PrintToString(call.caller->failures())
                                 << testing::PrintToString(call.callee->failures()) << "\n"
                                 << turn.log();
  // The relayed side gathered relayed candidates and nothing else, and its statistics show
  // it connected over a relay pair; the other side sees the relay as the far end.
  const std::vector<std::string> kinds = call.traced(true, "local candidate: ");
  ASSERT_FALSE(kinds.empty());
  for (const std::string& kind : kinds) EXPECT_EQ(kind, "relay udp");
  // The far end's candidate may be known by its signal or first seen in its checks
  // (peer-reflexive), whichever came first. Each side traces its pair just after it reports
  // the connection.
  for (const auto end = std::chrono::steady_clock::now() + 5s;
       (call.traced(true, "selected pair: ").empty() || call.traced(false, "selected pair: ").empty()) &&
       std::chrono::steady_clock::now() < end;)
    std::this_thread::sleep_for(10ms);
  const std::vector<std::string> caller_pair = call.traced(true, "selected pair: "),
                                  callee_pair = call.traced(false, "selected pair: ");
  ASSERT_EQ(caller_pair.size(), 1u);
  ASSERT_EQ(callee_pair.size(), 1u);
  EXPECT_TRUE(caller_pair[0] == "relay → host" || caller_pair[0] == "relay → prflx") << caller_pair[0];
  EXPECT_TRUE(callee_pair[0] == "host → relay" || callee_pair[0] == "host → prflx") << callee_pair[0];

  std::this_thread::sleep_for(1s);
  const std::size_t skip_a = call.caller->audio.played().size(), skip_b = call.callee->audio.played().size();
  std::this_thread::sleep_for(2s);
  EXPECT_TRUE(test::tone_in_some_half_second(call.callee->heard_since(skip_b), 440, 660));
  EXPECT_TRUE(test::tone_in_some_half_second(call.caller->heard_since(skip_a), 660, 440));
  EXPECT_TRUE(call.caller->failures().empty());
  EXPECT_TRUE(call.callee->failures().empty());
}

TEST_F(CallTurn, SilentTurnServerDoesNotHoldTheCallBack) {
  const std::string host = server_address();
  SilentServer silent(host);
  const Json ice = {{"iceServers",
                     {{{"urls", "turn:" + host + ":" + std::to_string(silent.port())},
                       {"username", kTurnUser},
                       {"credential", kTurnPassword}}}}};
  LinkedCall call({}, {}, ice);
  ASSERT_TRUE(call.start());
  // The allocation requests go unanswered for half a minute and more before the stack gives
  // the server up; the call connects over host candidates long before.
  ASSERT_TRUE(call.connect(10s)) << testing::PrintToString(call.caller->failures())
                                 << testing::PrintToString(call.callee->failures());
  EXPECT_GT(silent.received(), 0) << "the TURN server was never asked";
  std::this_thread::sleep_for(1s);
  const std::size_t skip = call.callee->audio.played().size();
  std::this_thread::sleep_for(1500ms);
  EXPECT_TRUE(test::tone_in_some_half_second(call.callee->heard_since(skip), 440, 660));
}

}  // namespace
}  // namespace zz::call
