#pragma once

// A network outage for call tests: every UDP datagram arriving on loopback is dropped
// (nftables, table "zz_drop") until the outage ends. The datagrams are sent and then lost, as
// on a broken path, rather than refused to their sender. Only allowed inside the test's own
// network namespace (tests/call/in_netns.sh sets ZZ_PRIVATE_NETNS), where nothing else runs;
// TCP (the service double's connections) is untouched.

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

extern char** environ;

namespace zz::test {

class UdpBlackout {
 public:
  UdpBlackout() = default;
  UdpBlackout(const UdpBlackout&) = delete;
  UdpBlackout& operator=(const UdpBlackout&) = delete;
  ~UdpBlackout() {
    if (on_) (void)end();
  }

  // Why an outage cannot be made here, or "" when it can.
  static std::string unavailable() {
    const char* private_netns = std::getenv("ZZ_PRIVATE_NETNS");
    if (!private_netns || std::string(private_netns) != "1")
      return "not in a private network namespace (run through tests/call/in_netns.sh): dropping packets would "
             "touch the machine's network";
    if (run({"nft", "list", "tables"}) != 0) return "nft (nftables) is not installed or not allowed here";
    return "";
  }

  ::testing::AssertionResult begin() {
    const int status = run({"nft",
                            "add table inet zz_drop { chain in { type filter hook input priority 0; policy accept; "
                            "iifname \"lo\" meta l4proto udp drop; }; }"});
    if (status != 0) return ::testing::AssertionFailure() << "nft could not add the drop rule (" << status << ")";
    on_ = true;
    return ::testing::AssertionSuccess();
  }

  ::testing::AssertionResult end() {
    on_ = false;
    const int status = run({"nft", "delete table inet zz_drop"});
    if (status != 0) return ::testing::AssertionFailure() << "nft could not remove the drop rule (" << status << ")";
    return ::testing::AssertionSuccess();
  }

 private:
  // Runs a program found on PATH, its output left to the test's; its exit status, or -1.
  static int run(std::vector<std::string> args) {
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  bool on_ = false;
};

}  // namespace zz::test
