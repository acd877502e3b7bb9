// Calls between our webrtcbin session and a browser: headless Chromium on the service double's
// peer page, signed in as a second user and signalling through the double's Socket.IO. We call
// the page and the page calls us, its offer once with a video section; each side plays its
// tone and must hear the other's (the page records what it hears and posts it to the double).
// Candidates travel apart from the descriptions: ours always with an empty "sdpMid", the
// page's as the browser makes them or rewritten the same way, and each side must place them.

#include <gtest/gtest.h>

#include <filesystem>
#include <iostream>

#include "browser_page.h"
#include "sdp_lines.h"
#include "session_probe.h"
#include "signalled_side.h"
#include "support/service_double.h"

namespace zz::call {
namespace {

using namespace std::chrono_literals;
using test::sdp_parts;
using test::SessionProbe;

constexpr double kOurTone = 440;
constexpr double kPageTone = 660;
constexpr int kRecordSeconds = 3;

struct Scenario {
  const char* name;
  bool we_call;
  bool page_video;
  bool bare_candidates;  // the page sends its candidates with an empty "sdpMid" and no index
};
void PrintTo(const Scenario& scenario, std::ostream* out) { *out << scenario.name; }

class BrowserInterop : public ::testing::TestWithParam<Scenario> {
 protected:
  void SetUp() override {
    ASSERT_FALSE(test::chromium_path().empty()) << test::kNoChromium;
    dir_ = std::filesystem::temp_directory_path() / ("zz-browser-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir_);
    double_ = test::ServiceDouble::start();
    ASSERT_NE(double_, nullptr);
    setenv("DUVUVURA_ZAZI_CA_FILE", double_->ca_file().c_str(), 1);
    ASSERT_EQ(side_.start(*double_, "demo@zazi.test"), "");
  }
  void TearDown() override {
    page_.reset();
    side_.stop();
    std::error_code ignored;
    if (!dir_.empty()) std::filesystem::remove_all(dir_, ignored);
  }

  // Opens the page in the browser, signed in as the seeded second user.
  void open_page(const Scenario& scenario) {
    std::string query = "user=anna%40zazi.test&password=anna-pass-2026&tone=" + std::to_string(int(kPageTone)) +
                        "&record=" + std::to_string(kRecordSeconds) + "&answer=auto";
    if (!scenario.we_call) query += "&call=" + side_.user_id();
    if (scenario.page_video) query += "&video=1";
    if (scenario.bare_candidates) query += "&bare=1";
    page_ = std::make_unique<test::BrowserPage>(*double_, scenario.name, query, dir_);
  }
  // Waits for the page's step while the page gets on: each report it makes (a file served to
  // it, a step of its own) gives it `idle` more, so a starved page has the time it needs and one
  // that stopped fails `idle` after its last report, which the log then names.
  std::optional<Json> wait_page_step(const std::string& step, std::chrono::milliseconds idle) const {
    std::size_t reports = 0;
    auto end = std::chrono::steady_clock::now() + idle;
    while (std::chrono::steady_clock::now() < end) {
      if (auto found = page_->find(step)) return found;
      if (const std::size_t now = page_->report_count(); now > reports) {
        reports = now;
        end = std::chrono::steady_clock::now() + idle;
      }
      std::this_thread::sleep_for(100ms);
    }
    return std::nullopt;
  }
  std::string page_log() const { return page_->log(); }

  std::filesystem::path dir_;
  std::unique_ptr<test::ServiceDouble> double_;
  std::unique_ptr<test::BrowserPage> page_;
  test::SignalledSide side_;
};

TEST_P(BrowserInterop, ToneBothWaysWithCandidatesApart) {
  const Scenario& scenario = GetParam();
  SessionProbe we(kOurTone);
  side_.send_signals_of(we);

  open_page(scenario);
  // A browser starts slowly on a busy machine: two minutes to its first file, as long again
  // after each step.
  const auto ready = wait_page_step("ready", 120s);
  ASSERT_TRUE(ready) << "the page did not sign in and connect\n" << page_log();
  // Without a running sound graph the page's microphone would be silent.
  ASSERT_EQ(ready->value("audio", ""), "running") << page_log();
  const std::string page_user = ready->value("userId", "");
  ASSERT_FALSE(page_user.empty());
  // Our call's ids; when the page calls, its offer's, as the call feature takes them.
  CallSetup setup{page_user, "browser-chat", "browser-session", nullptr, false};
  if (scenario.we_call) {
    ASSERT_TRUE(we.start(setup));
  }

  // Route the page's signals to our session until it is connected.
  auto routed = side_.route_until_connected(we, page_user, scenario.we_call, setup,
                                                  [](CallSetup& taken, const Json& offer) {
                                                    taken.chat_id = offer.value("chatId", "");
                                                    taken.call_session_id = offer.value("callSessionId", "");
                                                  });
  ASSERT_EQ(routed.failure, "") << page_log();
  side_.await_their_candidate(routed, we, page_user, 30s);
  const std::string& their_description = routed.their_description;
  const std::vector<Json>& page_candidates = routed.their_candidates;
  for (int i = 0; i < 600 && !page_->connected(); ++i) std::this_thread::sleep_for(100ms);
  ASSERT_TRUE(page_->connected()) << page_log();

  // Neither description held candidates: each side connected through the other's separate
  // ones; the page placed ours, every one sent with an empty "sdpMid".
  const std::string ours = test::our_description(we, scenario.we_call);
  ASSERT_NO_FATAL_FAILURE(test::expect_candidates_apart(we, ours, their_description));
  ASSERT_FALSE(page_candidates.empty());
  for (const Json& c : page_candidates) {
    if (scenario.bare_candidates) {
      EXPECT_EQ(c.value("sdpMid", "?"), "") << c.dump();
      EXPECT_FALSE(c.contains("sdpMLineIndex")) << c.dump();
    } else {
      EXPECT_FALSE(c.value("sdpMid", "").empty()) << c.dump();
    }
  }
  // The page reports each step over its own request: the report of a placed candidate may
  // come after the one of the connection it made possible.
  for (int i = 0; i < 600 && page_->steps("added_candidate").empty(); ++i) std::this_thread::sleep_for(100ms);
  EXPECT_FALSE(page_->steps("added_candidate").empty()) << page_log();
  EXPECT_TRUE(page_->steps("candidate_error").empty()) << page_log();

  if (scenario.page_video) {
    // The browser offered audio and video; our answer keeps both sections, the video one refused.
    const auto theirs = sdp_parts(their_description);
    ASSERT_EQ(theirs.size(), 3u) << their_description;
    EXPECT_TRUE(theirs[2].front().starts_with("m=video ")) << their_description;
    ASSERT_NO_FATAL_FAILURE(test::expect_video_refused(ours));
  }

  // Each side hears the other's tone: the page records a few seconds from its connection on
  // and posts them; we listen meanwhile, from a moment after connecting.
  std::this_thread::sleep_for(500ms);
  const std::size_t skip = we.audio.played().size();
  const auto recorded = wait_page_step("recorded", 60s);
  ASSERT_TRUE(recorded) << page_log();
  EXPECT_TRUE(we.failures().empty());
  EXPECT_EQ(recorded->value("rate", 0), 48'000);
  // The browser plays by RTP timestamps: steps that disagree with the frames' lengths come out
  // as concealed sound, which the counters show apart from the tone.
  // That judgement needs a page whose playout ran: it produces samples at the real rate,
  // concealed or not, so wrong steps show with a full count. A machine too busy to run the
  // page's audio thread leaves the count short, and the share then says nothing of the stamps.
  const Json& stats = (*recorded)["stats"];
  const double produced = stats.value("totalSamplesReceived", 0.0);
  if (produced >= kRecordSeconds * 48'000 / 2.0) {
    // Wrong steps conceal on every packet; a busy machine that delays a packet now and then
    // conceals a little (seen up to 13 %).
    EXPECT_LT(stats.value("concealedSamples", 0.0), 0.25 * produced) << stats.dump();
  } else {
    std::cout << "the page's playout was starved (" << produced << " samples); concealment not judged: "
              << stats.dump() << "\n";
  }
  // The page recorded from its own connection on, which may have come seconds before we heard
  // of it and began to listen: we listen on, the page's tone still coming, until we have heard
  // a second of it, as long as our speaker plays on.
  std::size_t heard = we.heard_since(skip).size();
  for (auto end = std::chrono::steady_clock::now() + 10s; heard <= 48'000u && std::chrono::steady_clock::now() < end;) {
    std::this_thread::sleep_for(100ms);
    const std::size_t more = we.heard_since(skip).size();
    if (more > heard) end = std::chrono::steady_clock::now() + 10s;
    heard = more;
  }
  const std::vector<float> at_us = we.heard_since(skip);
  ASSERT_GT(at_us.size(), 48'000u);
  EXPECT_TRUE(test::tone_in_some_half_second(at_us, kPageTone, kOurTone));
  std::vector<float> at_page = (*recorded)["samples"].get<std::vector<float>>();
  ASSERT_GE(at_page.size(), std::size_t{kRecordSeconds * 48'000}) << page_log();
  // The first half second is the far end's start.
  at_page.erase(at_page.begin(), at_page.begin() + 24'000);
  EXPECT_TRUE(test::tone_in_some_half_second(at_page, kOurTone, kPageTone));
}

// What a test prints of a page that went wrong: the page's reports, and what the browser itself
// said, the page's console among it. A page refused its sign-in reports so, and its console
// tells the same; a page whose reports never reach the double has only those words to say
// how far it went.
TEST(BrowserPageLog, HoldsThePageReportsAndWhatTheBrowserSaid) {
  ASSERT_FALSE(test::chromium_path().empty()) << test::kNoChromium;
  const std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                    ("zz-browser-log-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  const auto service = test::ServiceDouble::start();
  ASSERT_NE(service, nullptr);
  {
    test::BrowserPage page(*service, "refused", "user=anna%40zazi.test&password=wrong", dir);
    std::optional<Json> refused;
    const auto end = std::chrono::steady_clock::now() + 120s;
    while (!(refused = page.find("error")) && std::chrono::steady_clock::now() < end)
      std::this_thread::sleep_for(100ms);
    ASSERT_TRUE(refused) << page.log();
    EXPECT_EQ(refused->value("message", ""), "sign-in: 401") << page.log();
    // The page's console, in what the browser printed, tells the same step.
    const auto console_told = [&] {
      const std::string log = page.log();
      const std::size_t at = log.find("browser output");
      return at != std::string::npos && log.find("peer refused: ", at) != std::string::npos &&
             log.find(R"(error {"message":"sign-in: 401"})", at) != std::string::npos;
    };
    const auto told_by = std::chrono::steady_clock::now() + 30s;
    while (!console_told() && std::chrono::steady_clock::now() < told_by) std::this_thread::sleep_for(100ms);
    EXPECT_TRUE(console_told()) << page.log();
    EXPECT_NE(page.log().find(R"("step":"error")"), std::string::npos) << page.log();
  }
  std::error_code ignored;
  std::filesystem::remove_all(dir, ignored);
}

INSTANTIATE_TEST_SUITE_P(Chromium, BrowserInterop,
                         ::testing::Values(Scenario{"WeCall", true, false, true},
                                           Scenario{"WeCallBrowserMids", true, false, false},
                                           Scenario{"PageCalls", false, false, true},
                                           Scenario{"PageCallsWithVideo", false, true, true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zz::call
