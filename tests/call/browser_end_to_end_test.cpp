// A call between the whole program (window, shell, call feature, webrtcbin) as the demo user,
// driven through its root callbacks, and a browser: headless Chromium on the service double's
// peer page, signed in as Anna. The program's stand-in microphone plays 440 Hz, the page's
// 660 Hz; each side must hear the other, and either side's hang-up ends the call on both.

#include <gtest/gtest.h>

#include <QMetaObject>
#include <filesystem>
#include <iostream>

#include "browser_page.h"
#include "call/tone_measure.h"
#include "support/running_program.h"
#include "support/test_audio_layer.h"

namespace zz::test {
namespace {

using namespace std::chrono_literals;

constexpr const char* kChatWithAnna = "6650b0000000000000000001";
constexpr const char* kDemoId = "6650a0000000000000000001";
constexpr const char* kAnnaId = "6650a0000000000000000002";

// How far the program's microphone fell behind the capture clock, at its worst, over the
// buffers handed over between two times (ms of the wall clock): the largest rise of a buffer's
// lateness (its time less 20 ms per buffer since the first) above the least before it, in ms.
// No sender can send sound its microphone has not handed over yet, and a receiver that plays
// as soon as it can conceals that much.
double microphone_fell_behind_ms(const std::vector<std::chrono::system_clock::time_point>& buffers,
                                 std::int64_t from_ms, std::int64_t to_ms) {
  double rise = 0, least = 0;
  std::optional<std::chrono::system_clock::time_point> first;
  std::int64_t k = 0;
  for (const auto t : buffers) {
    const auto at_ms = std::chrono::duration_cast<std::chrono::milliseconds>(t.time_since_epoch()).count();
    if (at_ms < from_ms || at_ms > to_ms) continue;
    if (!first) first = t;
    const double lateness = std::chrono::duration<double, std::milli>(t - *first).count() - 20.0 * double(k++);
    least = std::min(least, lateness);
    rise = std::max(rise, lateness - least);
  }
  return rise;
}

struct ProgramAndPage {
  TestAudioLayer demo_card;  // the program's: 48 kHz stereo
  RunningProgram program;
  std::filesystem::path dir;
  std::unique_ptr<BrowserPage> page;

  // Starts the program signed in as Demo, in its chat with Anna, and the page as Anna with
  // `page_query` besides.
  void start(const std::string& page_query) {
    ASSERT_FALSE(chromium_path().empty()) << kNoChromium;
    demo_card.set_input_tone(440, 0.5f);
    app::StartOptions options;
    options.call_devices = &demo_card;
    program.start("demo@zazi.test", {}, options);
    ASSERT_NE(program.app, nullptr);
    ASSERT_TRUE(program.wait([&] { return program.chat_row(kChatWithAnna) != nullptr; }));
    program.click(program.chat_row(kChatWithAnna));
    ASSERT_TRUE(program.wait([&] { return program.flag("can_call"); }));
    dir = std::filesystem::temp_directory_path() / ("zz-browser-e2e-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    page = std::make_unique<BrowserPage>(*program.service, "anna",
                                         page_query + "&user=anna%40zazi.test&password=anna-pass-2026&tone=660", dir);
    ASSERT_TRUE(program.wait([&] { return page->find("ready").has_value(); }, 120000)) << page->log();
  }
  ~ProgramAndPage() {
    page.reset();
    std::error_code ignored;
    if (!dir.empty()) std::filesystem::remove_all(dir, ignored);
  }

  std::string state() const { return program.text("call_state").toStdString(); }

  // Whether the double relayed this event from this user, or took this ending request.
  bool relayed(const std::string& event, const std::string& from) const {
    const nlohmann::json log = program.service->request("GET", "/__control/calls/log").body;
    for (const auto& e : log.value("events", nlohmann::json::array()))
      if (e.value("event", "") == event && e.value("from", "") == from) return true;
    return false;
  }
  bool requested(const std::string& path, const std::string& user) const {
    const nlohmann::json log = program.service->request("GET", "/__control/calls/log").body;
    for (const auto& r : log.value("requests", nlohmann::json::array()))
      if (r.value("path", "") == path && r.value("userId", "") == user) return true;
    return false;
  }

  // The page's recording of what it heard, its first half second (the far end's start) left out.
  void expect_page_heard_the_program() {
    std::optional<nlohmann::json> recorded;
    ASSERT_TRUE(program.wait([&] { return (recorded = page->find("recorded")).has_value(); }, 60000)) << page->log();
    std::vector<float> heard = (*recorded)["samples"].get<std::vector<float>>();
    ASSERT_GT(heard.size(), 48'000u);
    heard.erase(heard.begin(), heard.begin() + 24'000);
    EXPECT_TRUE(tone_in_some_half_second(heard, 440, 660)) << "at the page";
    // The browser plays by RTP timestamps: steps that disagree with the frames' lengths are
    // concealed on every packet. A busy machine that holds the program's microphone back makes
    // the browser conceal too, as much as the microphone fell behind while the page listened,
    // and again what it then dropped to catch up (removed by acceleration): measured in the
    // same call, beside a tenth of what it played.
    const nlohmann::json& stats = (*recorded)["stats"];
    const auto connected = page->find("state",
                                      [](const nlohmann::json& r) { return r.value("state", "") == "connected"; });
    ASSERT_TRUE(connected);
    const double behind_ms = microphone_fell_behind_ms(demo_card.input_buffer_times(),
                                                       connected->value("at", std::int64_t{0}),
                                                       recorded->value("at", std::int64_t{0}));
    const double caught_up = stats.value("removedSamplesForAcceleration", 0.0);
    std::cout << "the page concealed " << stats.value("concealedSamples", 0.0) / 48 << " ms of "
              << stats.value("totalSamplesReceived", 0.0) / 48 << " ms; the microphone fell behind by " << behind_ms
              << " ms at most, the page caught up " << caught_up / 48 << " ms\n";
    EXPECT_LT(stats.value("concealedSamples", 0.0),
              0.1 * stats.value("totalSamplesReceived", 0.0) + behind_ms * 48 + caught_up)
        << "the microphone fell behind by " << behind_ms << " ms at most; " << stats.dump();
  }
  // What the program's speaker played for a second and a half, a second after now.
  std::vector<float> program_hears() {
    program.wait([] { return false; }, 1000);
    demo_card.take_played();
    program.wait([] { return false; }, 1500);
    return first_channel(demo_card.take_played(), 2);
  }
};

// Anna calls from the browser: the program rings with her name, is answered through its
// accept callback, both hear each other, and the program's hang-up ends the page's call.
TEST(CallWithBrowser, PageCallsProgramAnswersAndHangsUp) {
  ProgramAndPage both;
  both.start(std::string("call=") + kDemoId + "&record=3");
  if (::testing::Test::HasFatalFailure()) return;
  RunningProgram& program = both.program;
  BrowserPage& page = *both.page;

  ASSERT_TRUE(program.wait([&] { return both.state() == "incoming"; }, 60000)) << page.log();
  EXPECT_EQ(program.text("call_peer_name").toStdString(), "Анна Смирнова");
  QMetaObject::invokeMethod(program.part("call"), "on_call_accept");
  ASSERT_TRUE(program.wait([&] { return both.state() == "connected" && page.connected(); }, 60000))
      << both.state() << "\n" << page.log();
  EXPECT_TRUE(tone_in_some_half_second(both.program_hears(), 660, 440)) << "at the program";
  both.expect_page_heard_the_program();

  QMetaObject::invokeMethod(program.part("call"), "on_call_hangup");
  EXPECT_EQ(both.state(), "");
  ASSERT_TRUE(program.wait([&] {
    return page.find("got_ending", [](const auto& r) { return r.value("event", "") == "call_ended_by_partner"; }) &&
           page.find("ended");
  }, 60000)) << page.log();
  EXPECT_TRUE(both.relayed("call_hangup", kDemoId));
  ASSERT_TRUE(program.wait([&] { return both.requested("/calls/end", kDemoId); }));
  ASSERT_TRUE(program.wait([&] { return both.demo_card.open_streams() == 0; }));
}

// The program calls Anna, the page answers at once and, once each side has heard the other,
// hangs up: the program's call ends with its notice, and the service heard the page's ending.
// The page hangs up when told, not when its recording is done: on a busy machine the page can
// be connected and done recording before the program counts as connected or has listened.
TEST(CallWithBrowser, ProgramCallsPageAnswersAndHangsUp) {
  ProgramAndPage both;
  both.start("answer=auto&record=4");
  if (::testing::Test::HasFatalFailure()) return;
  RunningProgram& program = both.program;
  BrowserPage& page = *both.page;

  QMetaObject::invokeMethod(program.part("call"), "on_call_start", Q_ARG(bool, false));
  ASSERT_TRUE(program.wait([&] { return both.state() == "connected" && page.connected(); }, 60000))
      << both.state() << "\n" << page.log();
  const auto offer = page.find("got_offer");
  ASSERT_TRUE(offer);
  EXPECT_EQ(offer->value("from", ""), kDemoId);
  EXPECT_TRUE(tone_in_some_half_second(both.program_hears(), 660, 440)) << "at the program";
  both.expect_page_heard_the_program();
  EXPECT_EQ(both.state(), "connected") << page.log();

  program.service->control("/__control/calls/emit", {{"userId", kAnnaId}, {"event", "peer_hang_up"}});
  ASSERT_TRUE(program.wait([&] { return both.state().empty(); }, 60000)) << both.state() << "\n" << page.log();
  EXPECT_EQ(program.text("toast_text").toStdString(), "Звонок завершён");
  EXPECT_TRUE(both.relayed("call_hangup", kAnnaId));
  ASSERT_TRUE(program.wait([&] { return both.requested("/calls/end", kAnnaId); }));
  ASSERT_TRUE(program.wait([&] { return both.demo_card.open_streams() == 0; }));
}

}  // namespace
}  // namespace zz::test
