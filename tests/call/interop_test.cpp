// Calls between our webrtcbin session and a peer of another make (aiortc, run by
// interop_peer.py as a second user), both signalling through the service double's Socket.IO:
// we call it and it calls us, with and without a video section in its offer. Each side plays
// its tone and must hear the other's. Neither side puts candidates in its description: they
// travel apart with an empty "sdpMid", so the call connects only if both sides place them.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <deque>
#include <filesystem>
#include <fstream>

#include "sdp_lines.h"
#include "session_probe.h"
#include "socket/socket_thread.h"
#include "support/service_double.h"

namespace zz::call {
namespace {

using namespace std::chrono_literals;
using test::lines_with;
using test::sdp_parts;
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
  PeerProcess(const std::vector<std::string>& args, const std::filesystem::path& dir) : log_(dir / "peer.log") {
    std::vector<std::string> all = {kPython, std::string(ZZ_SOURCE_DIR) + "/tests/call/interop_peer.py"};
    all.insert(all.end(), args.begin(), args.end());
    pid_ = fork();
    if (pid_ == 0) {
      const int out = open(log_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      dup2(out, STDOUT_FILENO);
      dup2(out, STDERR_FILENO);
      std::vector<char*> argv;
      for (std::string& a : all) argv.push_back(a.data());
      argv.push_back(nullptr);
      execv(kPython, argv.data());
      _exit(127);
    }
  }
  ~PeerProcess() {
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
    auto ours = double_->control("/__control/issue-tokens", {{"email", "demo@zazi.test"}});
    auto theirs = double_->control("/__control/issue-tokens", {{"email", "anna@zazi.test"}});
    ASSERT_EQ(ours.status, 200) << ours.error;
    ASSERT_EQ(theirs.status, 200) << theirs.error;
    our_id_ = ours.body["user"].value("_id", "");
    peer_id_ = theirs.body["user"].value("_id", "");
    peer_token_ = theirs.body.value("accessToken", "");
    ASSERT_TRUE(socket_.start(ours.body.value("accessToken", ""), double_->host(), 1, [this](socket::SocketMessage m) {
      std::lock_guard lock(mutex_);
      inbox_.push_back(std::move(m));
      cv_.notify_all();
    }));
    ASSERT_TRUE(next_event([](const socket::SocketMessage& m) {
      return std::holds_alternative<socket::SocketMessage::Connected>(m.body);
    }, 10s));
  }
  void TearDown() override {
    socket_.stop_and_join(2000ms);
    std::error_code ignored;
    if (!dir_.empty()) std::filesystem::remove_all(dir_, ignored);
  }

  // Waits for the next socket message that `match` takes, routing call events to `probe`.
  std::optional<socket::SocketMessage> next_event(const std::function<bool(const socket::SocketMessage&)>& match,
                                                  std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    std::unique_lock lock(mutex_);
    while (true) {
      while (!inbox_.empty()) {
        socket::SocketMessage m = std::move(inbox_.front());
        inbox_.pop_front();
        if (match(m)) return m;
      }
      if (cv_.wait_until(lock, end) == std::cv_status::timeout && inbox_.empty()) return std::nullopt;
    }
  }

  std::filesystem::path dir_;
  std::unique_ptr<test::ServiceDouble> double_;
  std::string our_id_, peer_id_, peer_token_;
  socket::SocketThread socket_;
  std::mutex mutex_;
  std::condition_variable cv_;
  std::deque<socket::SocketMessage> inbox_;
};

const socket::SocketMessage::Event* event_of(const socket::SocketMessage& m) {
  return std::get_if<socket::SocketMessage::Event>(&m.body);
}

TEST_P(CallInterop, ToneBothWaysWithCandidatesApart) {
  const Scenario& scenario = GetParam();
  SessionProbe we(440);
  // Our signals go out on the socket as the call feature sends them.
  const socket::SocketCommandSender out = socket_.sender();
  we.on_signal([out](const CallEvent::Signal& s) { out.send({socket::SocketCommand::Emit{s.name, s.payload}}); });
  const CallSetup setup{peer_id_, "interop-chat", "interop-session", nullptr, false};

  std::vector<std::string> args = {"--url", "https://" + double_->host(), "--ca", double_->ca_file(), "--token",
                                   peer_token_, "--record", (dir_ / "heard.f32").string(), "--seconds", "2.5",
                                   "--tone", "660"};
  if (scenario.we_call) {
    args.insert(args.end(), {"--mode", "answer"});
  } else {
    args.insert(args.end(), {"--mode", "offer", "--to", our_id_});
  }
  if (scenario.peer_video) args.push_back("--video");
  PeerProcess peer(args, dir_);

  bool started = false;
  std::vector<Json> early;  // the peer's candidates before our session runs
  std::vector<Json> peer_candidates;
  std::string their_description;
  if (scenario.we_call) {
    // The peer is ready once its socket is up; the double then relays our offer to it.
    for (int i = 0; i < 200 && peer.steps("connected").empty(); ++i) std::this_thread::sleep_for(50ms);
    ASSERT_FALSE(peer.steps("connected").empty()) << peer.log_text();
    ASSERT_TRUE(we.start(setup));
    started = true;
  }
  // Route the peer's signals to our session until both sides are connected.
  const auto end = std::chrono::steady_clock::now() + 30s;
  while (std::chrono::steady_clock::now() < end && !we.wait_for<CallEvent::Connected>(0ms)) {
    ASSERT_TRUE(we.failures().empty()) << we.failures().front() << "\n" << peer.log_text();
    auto m = next_event([](const socket::SocketMessage& m) { return event_of(m) != nullptr; }, 100ms);
    if (!m) continue;
    const auto& e = *event_of(*m);
    if (e.payload.value("from", "") != peer_id_) continue;
    if (e.name == "call_offer" && !scenario.we_call && !started) {
      their_description = e.payload["offer"]["sdp"].get<std::string>();
      ASSERT_TRUE(we.start(setup, their_description, std::move(early)));
      started = true;
    } else if (e.name == "call_answer" && scenario.we_call) {
      their_description = e.payload["answer"]["sdp"].get<std::string>();
      we.send({CallCommand::RemoteAnswer{their_description}});
    } else if (e.name == "ice_candidate") {
      peer_candidates.push_back(e.payload["candidate"]);
      if (started) {
        we.send({CallCommand::RemoteCandidate{e.payload["candidate"]}});
      } else {
        early.push_back(e.payload["candidate"]);
      }
    }
  }
  ASSERT_TRUE(we.wait_for<CallEvent::Connected>(0ms)) << "no connection\n" << peer.log_text();

  // Our description and theirs held no candidates: each side connected through the other's
  // separate ones, sent with an empty "sdpMid".
  const std::string ours = we.signals(scenario.we_call ? "call_offer" : "call_answer")
                               .front()[scenario.we_call ? "offer" : "answer"]["sdp"]
                               .get<std::string>();
  for (const std::string* sdp : {&ours, static_cast<const std::string*>(&their_description)}) {
    for (const auto& part : sdp_parts(*sdp)) EXPECT_TRUE(lines_with(part, "a=candidate:").empty()) << *sdp;
  }
  ASSERT_FALSE(peer_candidates.empty());
  for (const Json& c : peer_candidates) EXPECT_EQ(c.value("sdpMid", "?"), "") << c.dump();
  const std::vector<Json> ours_sent = we.signals("ice_candidate");
  ASSERT_FALSE(ours_sent.empty());
  for (const Json& c : ours_sent) EXPECT_EQ(c["candidate"].value("sdpMid", "?"), "") << c.dump();
  EXPECT_FALSE(peer.steps("added_candidate").empty()) << peer.log_text();

  if (scenario.peer_video) {
    // Our answer keeps the peer's two sections, the video one refused.
    const auto parts = sdp_parts(ours);
    ASSERT_EQ(parts.size(), 3u) << ours;
    EXPECT_TRUE(parts[1].front().starts_with("m=audio 9 ")) << ours;
    EXPECT_TRUE(parts[2].front().starts_with("m=video 0 ")) << ours;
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
  EXPECT_TRUE(test::tone_heard(at_us, 660, 440));
  std::vector<float> at_peer = read_floats(dir_ / "heard.f32");
  ASSERT_GT(at_peer.size(), 72'000u) << peer.log_text();
  // The first half second is the far end's start.
  at_peer.erase(at_peer.begin(), at_peer.begin() + 24'000);
  EXPECT_TRUE(test::tone_heard(at_peer, 440, 660));
}

INSTANTIATE_TEST_SUITE_P(Aiortc, CallInterop,
                         ::testing::Values(Scenario{"WeCall", true, false}, Scenario{"PeerCalls", false, false},
                                           Scenario{"PeerCallsWithVideo", false, true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zz::call
