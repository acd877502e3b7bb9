// Calls between our webrtcbin session and a peer of another make (aiortc, run by
// interop_peer.py as a second user), both signalling through the service double's Socket.IO:
// we call it and it calls us, with and without a video section in its offer, and with our
// sound card slow to start (the call connects before it answers). Each side plays
// its tone and must hear the other's. Neither side puts candidates in its description: they
// travel apart with an empty "sdpMid", so the call connects only if both sides place them.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <utility>

#include "session_probe.h"
#include "signalled_side.h"
#include "support/service_double.h"
#include "support/test_paths.h"

namespace zz::call {
namespace {

using namespace std::chrono_literals;
using test::SessionProbe;

constexpr const char* kPython = "/usr/bin/python3";

// Whether the peer's packages are installed (Debian's python3-aiortc, python3-socketio,
// python3-aiohttp).
bool peer_available() {
  const std::string command = std::string(kPython) + " -c 'import aiortc, socketio, aiohttp' >/dev/null 2>&1";
  return std::system(command.c_str()) == 0;
}

// interop_peer.py as a child process; its progress lines are read back from a file.
class PeerProcess {
 public:
  // `prefix` runs the peer through another program (which ends by running the rest); with
  // `piped`, the peer's standard input is a pipe the test writes to.
  PeerProcess(const std::vector<std::string>& args, const std::filesystem::path& dir,
              const std::vector<std::string>& prefix = {}, bool piped = false)
      : log_(dir / "peer.log") {
    std::vector<std::string> all = prefix;
    all.insert(all.end(), {kPython, zz::test::source_dir() + "/tests/call/interop_peer.py"});
    all.insert(all.end(), args.begin(), args.end());
    int in[2] = {-1, -1};
    if (piped && pipe(in) != 0) in[0] = in[1] = -1;
    pid_ = fork();
    if (pid_ == 0) {
      const int out = open(log_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      dup2(out, STDOUT_FILENO);
      dup2(out, STDERR_FILENO);
      if (in[0] >= 0) {
        dup2(in[0], STDIN_FILENO);
        close(in[0]);
        close(in[1]);
      }
      std::vector<char*> argv;
      for (std::string& a : all) argv.push_back(a.data());
      argv.push_back(nullptr);
      execvp(argv[0], argv.data());
      _exit(127);
    }
    if (in[0] >= 0) {
      close(in[0]);
      input_ = in[1];
    }
  }
  pid_t pid() const { return pid_; }
  // One line to the peer's standard input.
  void write_line(const std::string& line) {
    if (input_ < 0) return;
    const std::string text = line + "\n";
    (void)!write(input_, text.data(), text.size());
  }
  void close_input() {
    if (input_ >= 0) close(input_);
    input_ = -1;
  }
  ~PeerProcess() {
    close_input();
    if (pid_ > 0 && !exited_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  // Waits for the peer to end by itself; false when it is still running after `limit`.
  bool wait_exit(std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        exited_ = true;
        return true;
      }
      std::this_thread::sleep_for(20ms);
    }
    return false;
  }
  // Its progress lines with this step, in order.
  std::vector<Json> steps(const std::string& step) const {
    std::vector<Json> out;
    std::ifstream in(log_);
    for (std::string line; std::getline(in, line);) {
      Json j = Json::parse(line, nullptr, false);
      if (j.is_object() && j.value("step", "") == step) out.push_back(std::move(j));
    }
    return out;
  }
  std::string log_text() const {
    std::ifstream in(log_);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

 private:
  std::filesystem::path log_;
  pid_t pid_ = -1;
  int input_ = -1;
  bool exited_ = false;
};

std::vector<float> read_floats(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<float> out;
  float x = 0;
  while (in.read(reinterpret_cast<char*>(&x), sizeof x)) out.push_back(x);
  return out;
}

struct Scenario {
  const char* name;
  bool we_call;
  bool peer_video;
  // Our sound card takes this long to start (a sound server's source may take seconds): the
  // call connects and sends before the devices answer, and the sound joins when they do.
  std::chrono::milliseconds device_start{0};
};
void PrintTo(const Scenario& scenario, std::ostream* out) { *out << scenario.name; }

class CallInterop : public ::testing::TestWithParam<Scenario> {
 protected:
  void SetUp() override {
    if (!peer_available()) GTEST_SKIP() << "python3-aiortc, python3-socketio or python3-aiohttp is not installed";
    dir_ = std::filesystem::temp_directory_path() / ("zz-interop-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir_);
    double_ = test::ServiceDouble::start();
    ASSERT_NE(double_, nullptr);
    setenv("DUVUVURA_ZAZI_CA_FILE", double_->ca_file().c_str(), 1);
    auto theirs = double_->control("/__control/issue-tokens", {{"email", "anna@zazi.test"}});
    ASSERT_EQ(theirs.status, 200) << theirs.error;
    peer_id_ = theirs.body["user"].value("_id", "");
    peer_token_ = theirs.body.value("accessToken", "");
    ASSERT_EQ(side_.start(*double_, "demo@zazi.test"), "");
  }
  void TearDown() override {
    side_.stop();
    std::error_code ignored;
    if (!dir_.empty()) std::filesystem::remove_all(dir_, ignored);
  }

  std::filesystem::path dir_;
  std::unique_ptr<test::ServiceDouble> double_;
  std::string peer_id_, peer_token_;
  test::SignalledSide side_;
};

TEST_P(CallInterop, ToneBothWaysWithCandidatesApart) {
  const Scenario& scenario = GetParam();
  SessionProbe we(440);
  we.audio.set_start_delay(scenario.device_start);
  side_.send_signals_of(we);
  const CallSetup setup{peer_id_, "interop-chat", "interop-session", nullptr, false};

  std::vector<std::string> args = {"--url", "https://" + double_->host(), "--ca", double_->ca_file(), "--token",
                                   peer_token_, "--record", (dir_ / "heard.f32").string(), "--seconds", "2.5",
                                   "--tone", "660"};
  if (scenario.we_call) {
    args.insert(args.end(), {"--mode", "answer"});
  } else {
    args.insert(args.end(), {"--mode", "offer", "--to", side_.user_id()});
  }
  if (scenario.peer_video) args.push_back("--video");
  PeerProcess peer(args, dir_);

  if (scenario.we_call) {
    // The peer is ready once its socket is up; the double then relays our offer to it. Its
    // interpreter and libraries load slowly on a busy machine.
    for (int i = 0; i < 1200 && peer.steps("connected").empty(); ++i) std::this_thread::sleep_for(50ms);
    ASSERT_FALSE(peer.steps("connected").empty()) << peer.log_text();
    ASSERT_TRUE(we.start(setup));
  }
  // Route the peer's signals to our session until both sides are connected.
  const auto routed = side_.route_until_connected(we, peer_id_, scenario.we_call, setup);
  ASSERT_EQ(routed.failure, "") << peer.log_text();
  const std::string& their_description = routed.their_description;
  const std::vector<Json>& peer_candidates = routed.their_candidates;

  // Our description and theirs held no candidates: each side connected through the other's
  // separate ones, sent with an empty "sdpMid".
  const std::string ours = test::our_description(we, scenario.we_call);
  ASSERT_NO_FATAL_FAILURE(test::expect_candidates_apart(we, ours, their_description));
  ASSERT_FALSE(peer_candidates.empty());
  for (const Json& c : peer_candidates) EXPECT_EQ(c.value("sdpMid", "?"), "") << c.dump();
  EXPECT_FALSE(peer.steps("added_candidate").empty()) << peer.log_text();

  if (scenario.peer_video) {
    ASSERT_NO_FATAL_FAILURE(test::expect_video_refused(ours));
  }

  // Each side hears the other's tone: the peer records 2.5 s once it hears us; we listen
  // meanwhile, from a moment after connecting.
  std::this_thread::sleep_for(500ms);
  const std::size_t skip = we.audio.played().size();
  ASSERT_TRUE(peer.wait_exit(20s)) << peer.log_text();
  ASSERT_FALSE(peer.steps("recorded").empty()) << peer.log_text();
  EXPECT_TRUE(we.failures().empty());
  const std::vector<float> at_us = we.heard_since(skip);
  ASSERT_GT(at_us.size(), 48'000u);
  // Judged on the cleanest half second, as the other call tests are: a starved peer's
  // recording has gaps that smear a whole-recording measure.
  EXPECT_TRUE(test::tone_in_some_half_second(at_us, 660, 440));
  std::vector<float> at_peer = read_floats(dir_ / "heard.f32");
  ASSERT_GT(at_peer.size(), 72'000u) << peer.log_text();
  // The first half second is the far end's start.
  at_peer.erase(at_peer.begin(), at_peer.begin() + 24'000);
  EXPECT_TRUE(test::tone_in_some_half_second(at_peer, 440, 660));
}

INSTANTIATE_TEST_SUITE_P(Aiortc, CallInterop,
                         ::testing::Values(Scenario{"WeCall", true, false}, Scenario{"PeerCalls", false, false},
                                           Scenario{"PeerCallsWithVideo", false, true},
                                           Scenario{"WeCallWithSlowDevices", true, false, 1000ms},
                                           Scenario{"PeerCallsWithSlowDevices", false, false, 1000ms}),
                         [](const auto& info) { return std::string(info.param.name); });

// Runs a program found on PATH; its exit status, or -1.
int run_tool(std::vector<std::string> args) {
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    execvp(argv[0], argv.data());
    _exit(127);
  }
  int status = 0;
  if (pid < 0 || waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// aiortc in a network namespace of its own (10.213.9.2, joined to ours by a veth pair) behind
// a firewall that drops every UDP datagram it did not ask for (conntrack state new), as a home
// router does. It learns where to send only from our candidates, which it places by their
// "sdpMid" alone, as aiortc does by itself: a candidate that names no section it drops, and
// our checks towards it are dropped too, so the call connects only if our candidates name
// their section. Both directions; signalling through the peer's standard streams.
// Whether process `pid` runs in a network namespace other than ours, waited for.
bool wait_own_netns(pid_t pid, std::chrono::milliseconds limit) {
  std::error_code error;
  const auto ours = std::filesystem::read_symlink("/proc/self/ns/net", error);
  const auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end) {
    const auto theirs = std::filesystem::read_symlink("/proc/" + std::to_string(pid) + "/ns/net", error);
    if (!error && theirs != ours) return true;
    std::this_thread::sleep_for(10ms);
  }
  return false;
}

class CallFirewalledPeer : public ::testing::TestWithParam<bool> {};

TEST_P(CallFirewalledPeer, ConnectsThroughOurCandidatesNamingTheirSection) {
  const bool we_call = GetParam();
  if (!peer_available()) GTEST_SKIP() << "python3-aiortc is not installed";
  const char* private_netns = std::getenv("ZZ_PRIVATE_NETNS");
  if (!private_netns || std::string(private_netns) != "1") GTEST_SKIP() << "not in the tests' own network namespace";
  if (run_tool({"nft", "list", "tables"}) != 0) GTEST_SKIP() << "nft is not usable here";
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("zz-firewalled-" + std::to_string(getpid()) + (we_call ? "a" : "b"));
  std::filesystem::create_directories(dir);

  const std::string inside =
      "for i in $(seq 200); do ip link show zzp1 >/dev/null 2>&1 && break; sleep 0.05; done; "
      "ip link set lo up && ip addr add 10.213.9.2/24 dev zzp1 && ip link set zzp1 up && "
      "ip route add default via 10.213.9.1 && "
      "nft add table inet zz_fw '{ chain in { type filter hook input priority 0; policy accept; "
      "meta l4proto udp ct state new drop; }; }' || exit 98; exec \"$@\"";
  std::vector<std::string> args = {"--pipe", "--strict-candidates", "--record", (dir / "heard.f32").string(),
                                   "--seconds", "1.0", "--tone", "660", "--timeout", "30"};
  if (we_call) {
    args.insert(args.end(), {"--mode", "answer"});
  } else {
    args.insert(args.end(), {"--mode", "offer", "--to", "us"});
  }
  PeerProcess peer(args, dir, {"unshare", "-n", "sh", "-c", inside, "peer-netns"}, true);
  // The link's far end goes to the peer's namespace by its pid: only once unshare has made
  // that namespace, else it stays in ours and the peer never sees it.
  ASSERT_TRUE(wait_own_netns(peer.pid(), 20s));
  ASSERT_EQ(run_tool({"ip", "link", "add", "zzp0", "type", "veth", "peer", "name", "zzp1", "netns",
                      std::to_string(peer.pid())}),
            0);
  ASSERT_EQ(run_tool({"ip", "addr", "add", "10.213.9.1/24", "dev", "zzp0"}), 0);
  ASSERT_EQ(run_tool({"ip", "link", "set", "zzp0", "up"}), 0);

  SessionProbe we(440);
  std::mutex out_mutex;
  we.on_signal([&](const CallEvent::Signal& sig) {
    std::lock_guard lock(out_mutex);
    Json payload = sig.payload;
    payload["from"] = "us";
    peer.write_line(Json{{"event", sig.name}, {"payload", payload}}.dump());
  });
  const CallSetup setup{"peer", "fw-chat", "fw-session", nullptr, false};
  if (we_call) {
    ASSERT_TRUE(we.start(setup));
  }

  // Route the peer's signals to our session until it is connected.
  std::size_t routed = 0;
  bool started = we_call;
  std::vector<Json> early, theirs;
  const auto end = std::chrono::steady_clock::now() + 30s;
  while (std::chrono::steady_clock::now() < end && we.failures().empty() &&
         !we.wait_for<CallEvent::Connected>(0ms)) {
    const std::vector<Json> signals = peer.steps("signal");
    for (; routed < signals.size(); ++routed) {
      const Json& sig = signals[routed];
      const std::string event = sig.value("event", "");
      const Json& payload = sig["payload"];
      if (event == "call_offer" && !started) {
        ASSERT_TRUE(we.start(setup, payload["offer"]["sdp"].get<std::string>(), std::exchange(early, {})));
        started = true;
      } else if (event == "call_answer") {
        we.send({CallCommand::RemoteAnswer{payload["answer"]["sdp"].get<std::string>()}});
      } else if (event == "ice_candidate") {
        theirs.push_back(payload["candidate"]);
        if (started) {
          we.send({CallCommand::RemoteCandidate{payload["candidate"]}});
        } else {
          early.push_back(payload["candidate"]);
        }
      }
    }
    std::this_thread::sleep_for(20ms);
  }
  ASSERT_TRUE(we.wait_for<CallEvent::Connected>(0ms)) << peer.log_text();
  EXPECT_TRUE(we.failures().empty());
  ASSERT_FALSE(theirs.empty());
  // The peer placed every one of ours by its mid, and hears us.
  EXPECT_FALSE(peer.steps("added_candidate").empty()) << peer.log_text();
  for (int i = 0; i < 1500 && peer.steps("recorded").empty(); ++i) std::this_thread::sleep_for(20ms);
  EXPECT_FALSE(peer.steps("recorded").empty()) << peer.log_text();
  peer.close_input();
  ASSERT_TRUE(peer.wait_exit(20s)) << peer.log_text();
  std::error_code ignored;
  std::filesystem::remove_all(dir, ignored);
}

INSTANTIATE_TEST_SUITE_P(Aiortc, CallFirewalledPeer, ::testing::Values(true, false),
                         [](const auto& info) { return std::string(info.param ? "WeCall" : "PeerCalls"); });

}  // namespace
}  // namespace zz::call
