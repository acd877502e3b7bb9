// A voice call between two signed-in users through the service double: the whole program
// (window, shell, call feature, webrtcbin) as the demo user, driven through its root
// callbacks, and a second call stack as Anna on her own connection. Each side's stand-in
// microphone plays a tone (440 Hz here, 660 Hz there) and its speaker records what it is fed.

#include <gtest/gtest.h>

#include <QApplication>
#include <QFileDialog>
#include <QMetaObject>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <fstream>
#include <numbers>
#include <sstream>

#include "call/call_peer.h"
#include "call/call_trace.h"
#include "call/tone_measure.h"
#include "call/udp_blackout.h"
#include "support/running_program.h"
#include "support/test_audio_layer.h"

namespace zz::test {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr const char* kChatWithAnna = "6650b0000000000000000001";
constexpr const char* kDemoId = "6650a0000000000000000001";

// The tone stands clear of its neighbours and of the other side's tone, at its level, judged
// on the cleanest half second heard.
void expect_tone(const std::vector<float>& heard, double tone, double other, double rms, const char* where) {
  ASSERT_GE(heard.size(), 40'000u) << where;  // most of a second at least
  const std::span<const float> s = cleanest_half_second(heard, tone, other);
  const double p = goertzel(s, tone);
  EXPECT_GE(p, 100 * goertzel(s, tone - 10)) << where;
  EXPECT_GE(p, 100 * goertzel(s, tone + 10)) << where;
  EXPECT_GE(p, 100 * goertzel(s, other)) << where;
  EXPECT_NEAR(rms_of(s), rms, 0.04) << where;
}

std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

struct TwoUsers {
  TestAudioLayer demo_card;  // the program's: 48 kHz stereo
  TestAudioLayer anna_card;  // the peer's: 48 kHz mono
  RunningProgram program;
  std::unique_ptr<CallPeer> anna;

  void start() {
    ::setenv("DUVUVURA_ZAZI_TRACE", "", 1);
    std::filesystem::remove(call::call_trace_path());
    demo_card.set_input_tone(440, 0.5f);
    anna_card.set_input(audio::Device{"anna microphone", {48'000, 1, audio::SampleFormat::f32, 0}});
    anna_card.set_output(audio::Device{"anna speaker", {48'000, 1, audio::SampleFormat::f32, 0}});
    anna_card.set_input_tone(660, 0.5f);
    app::StartOptions options;
    options.call_devices = &demo_card;
    // A STUN server and a TURN server with credentials that must stay out of the trace;
    // neither answers, the peers meet over loopback host candidates.
    program.start(
        "demo@zazi.test",
        [](ServiceDouble& service) {
          service.control("/__control/calls",
                          {{"turnServers",
                            {{{"urls", "stun:127.0.0.1:3478"}},
                             {{"urls", "turn:127.0.0.1:9?transport=tcp"},
                              {"username", "zz@user"},
                              {"credential", "pa:ss@word"}}}}});
        },
        options);
    ASSERT_NE(program.app, nullptr);
    auto tokens = program.service->control("/__control/issue-tokens", {{"email", "anna@zazi.test"}});
    ASSERT_EQ(tokens.status, 200) << tokens.error;
    anna = std::make_unique<CallPeer>(
        CallPeer::Account{program.service->host(), tokens.body["user"].value("_id", ""),
                          tokens.body.value("accessToken", ""), tokens.body.value("refreshToken", "")},
        call::CallableChat{kChatWithAnna, "private", kDemoId, "Демо Пользователь", ""}, anna_card);
    ASSERT_TRUE(program.wait([&] { return anna->socket_connected(); }));
    // The program opens its chat with Anna, where the call buttons are.
    ASSERT_TRUE(program.wait([&] { return program.chat_row(kChatWithAnna) != nullptr; }));
    program.click(program.chat_row(kChatWithAnna));
    ASSERT_TRUE(program.wait([&] { return program.flag("can_call"); }));
  }

  std::string demo_state() const { return program.text("call_state").toStdString(); }

  // Demo calls from the program's chat with Anna, and Anna's stack rings.
  void demo_calls() {
    QMetaObject::invokeMethod(program.part("call"), "on_call_start", Q_ARG(bool, false));
    ASSERT_TRUE(program.wait([&] { return anna->call_state() == "incoming"; })) << demo_state();
  }

  // Anna accepts, and both ends reach "connected".
  void anna_accepts() {
    anna->on_ui([](call::CallFeature& f, const window::RecordingCallView&) { f.on_call_accept(); });
    ASSERT_TRUE(program.wait([&] { return demo_state() == "connected" && anna->call_state() == "connected"; }))
        << demo_state() << " / " << anna->call_state() << " / "
        << (anna->toasts().empty() ? "" : anna->toasts().back());
  }
};

TEST(CallEndToEnd, TwoUsersTalkMuteAndHangUpThroughTheDouble) {
  TwoUsers users;
  users.start();
  if (::testing::Test::HasFatalFailure()) return;
  RunningProgram& program = users.program;
  CallPeer& anna = *users.anna;

  // Demo calls: Anna's stack rings with Demo's name, Demo waits in "outgoing".
  ASSERT_NO_FATAL_FAILURE(users.demo_calls());
  EXPECT_EQ(users.demo_state(), "outgoing");
  anna.on_ui([](call::CallFeature&, const window::RecordingCallView& v) {
    EXPECT_EQ(v.call_peer_name(), "Демо Пользователь");
  });

  // Anna accepts: both ends reach "connected".
  const auto accepted = Clock::now();
  ASSERT_NO_FATAL_FAILURE(users.anna_accepts());
  // The call screen as it covers the open chat, for people to look at.
  EXPECT_TRUE(program.save_screenshots(QStringLiteral("call_double_connected_over_chat")));
  ::testing::Test::RecordProperty(
      "setup_ms", std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - accepted).count()));

  // Both talk: each hears the other's tone, ducked to a quarter while it hears the far end.
  program.wait([] { return false; }, 1000);
  users.demo_card.take_played();
  users.anna_card.take_played();
  program.wait([] { return false; }, 2000);
  expect_tone(first_channel(users.demo_card.take_played(), 2), 660, 440, 0.354 / 4, "at Demo");
  expect_tone(users.anna_card.take_played(), 440, 660, 0.354 / 4, "at Anna");

  // Anna mutes: Demo's speaker goes quiet soon after (the send path's delay and 100 ms, and
  // what a loaded machine adds; a mute that waited for anything would take longer), and
  // Demo's tone, no longer ducked, reaches Anna at its full level.
  const auto muted = Clock::now();
  anna.on_ui([](call::CallFeature& f, const window::RecordingCallView&) { f.on_call_mute_toggled(true); });
  ASSERT_TRUE(program.wait(
      [&] { return users.demo_card.first_output(muted, [](float p) { return p < 0.01f; }).has_value(); }));
  const auto quiet_after = *users.demo_card.first_output(muted, [](float p) { return p < 0.01f; }) - muted;
  EXPECT_LT(quiet_after, 2000ms);
  ::testing::Test::RecordProperty(
      "mute_to_far_silence_ms", std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(quiet_after).count()));
  program.wait([] { return false; }, 700);
  users.demo_card.take_played();
  users.anna_card.take_played();
  program.wait([] { return false; }, 1000);
  EXPECT_LT(rms_of(first_channel(users.demo_card.take_played(), 2)), 0.01);
  expect_tone(users.anna_card.take_played(), 440, 660, 0.354, "at Anna, alone");
  anna.on_ui([](call::CallFeature&, const window::RecordingCallView& v) { EXPECT_TRUE(v.call_muted()); });

  // Demo hangs up: both calls end, Anna is told, both sound cards are let go.
  program.service->control("/__control/calls/clear");
  const auto hung_up = Clock::now();
  QMetaObject::invokeMethod(program.part("call"), "on_call_hangup");
  EXPECT_EQ(users.demo_state(), "");
  ASSERT_TRUE(program.wait([&] { return anna.call_state().empty(); })) << anna.call_state();
  EXPECT_EQ(anna.toasts(), std::vector<std::string>{"Звонок завершён"});
  ASSERT_TRUE(program.wait(
      [&] { return users.demo_card.open_streams() == 0 && users.anna_card.open_streams() == 0; }, 5000));
  ::testing::Test::RecordProperty(
      "devices_freed_ms", std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - hung_up).count()));
  // The service heard Demo's hang-up as the ending of an answered call.
  ASSERT_TRUE(program.wait([&] {
    const auto log = program.service->request("GET", "/__control/calls/log").body;
    for (const auto& r : log["requests"])
      if (r.value("path", "") == "/calls/end" && r.value("userId", "") == kDemoId) return true;
    return false;
  }));
  const auto log = program.service->request("GET", "/__control/calls/log").body;
  bool hangup_event = false;
  for (const auto& e : log["events"]) hangup_event |= e.value("event", "") == "call_hangup" && e.value("from", "") == kDemoId;
  EXPECT_TRUE(hangup_event);

  // The trace names the ICE servers by their schemes; no address or credential.
  const std::string trace = read_file(call::call_trace_path());
  EXPECT_NE(trace.find("ice servers: stun, turn"), std::string::npos) << trace;
  for (const char* secret : {"zz@user", "pa:ss@word", "127.0.0.1:9", "127.0.0.1:3478"})
    EXPECT_EQ(trace.find(secret), std::string::npos) << secret;
}


// The program's real-time connection drops and its user ends the call at that very moment:
// the hang-up is kept while the socket reconnects and reaches Anna once it is back, so her
// call ends as a hang-up ("Звонок завершён"), not through her own check of a silent line.
TEST(CallEndToEnd, HangUpMadeWhileTheSocketReconnectsReachesThePeer) {
  TwoUsers users;
  users.start();
  if (::testing::Test::HasFatalFailure()) return;
  RunningProgram& program = users.program;
  CallPeer& anna = *users.anna;
  ASSERT_NO_FATAL_FAILURE(users.demo_calls());
  ASSERT_NO_FATAL_FAILURE(users.anna_accepts());
  program.wait([] { return false; }, 500);
  program.service->control("/__control/calls/clear");

  const auto dropped = program.service->control("/__control/drop-sockets", {{"userId", kDemoId}});
  ASSERT_EQ(dropped.body.value("dropped", 0), 1) << dropped.body.dump();
  const auto hung_up = Clock::now();
  QMetaObject::invokeMethod(program.part("call"), "on_call_hangup");
  EXPECT_EQ(users.demo_state(), "");
  ASSERT_TRUE(program.wait([&] { return anna.call_state().empty(); }, 30'000)) << anna.call_state();
  EXPECT_EQ(anna.toasts(), std::vector<std::string>{"Звонок завершён"});
  ::testing::Test::RecordProperty(
      "hangup_reached_peer_ms",
      std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - hung_up).count()));
  const auto log = program.service->request("GET", "/__control/calls/log").body;
  int hangups = 0;
  for (const auto& e : log["events"]) hangups += e.value("event", "") == "call_hangup" && e.value("from", "") == kDemoId;
  EXPECT_GE(hangups, 1);
}

// Anna calls: the program rings with her name, is answered through its accept callback,
// carries both tones, and ends when she hangs up, telling its user.
TEST(CallEndToEnd, IncomingCallAnsweredInTheProgram) {
  TwoUsers users;
  users.start();
  if (::testing::Test::HasFatalFailure()) return;
  RunningProgram& program = users.program;
  CallPeer& anna = *users.anna;

  anna.on_ui([](call::CallFeature& f, const window::RecordingCallView&) { f.on_call_start(false); });
  ASSERT_TRUE(program.wait([&] { return users.demo_state() == "incoming"; })) << anna.call_state();
  EXPECT_EQ(program.text("call_peer_name").toStdString(), "Анна Смирнова");
  QMetaObject::invokeMethod(program.part("call"), "on_call_accept");
  ASSERT_TRUE(program.wait([&] { return users.demo_state() == "connected" && anna.call_state() == "connected"; }))
      << users.demo_state() << " / " << anna.call_state();
  program.wait([] { return false; }, 1000);
  users.demo_card.take_played();
  users.anna_card.take_played();
  program.wait([] { return false; }, 1500);
  expect_tone(first_channel(users.demo_card.take_played(), 2), 660, 440, 0.354 / 4, "at Demo");
  expect_tone(users.anna_card.take_played(), 440, 660, 0.354 / 4, "at Anna");

  anna.on_ui([](call::CallFeature& f, const window::RecordingCallView&) { f.on_call_hangup(); });
  ASSERT_TRUE(program.wait([&] { return users.demo_state().empty(); })) << users.demo_state();
  EXPECT_EQ(program.text("toast_text").toStdString(), "Звонок завершён");
  ASSERT_TRUE(program.wait([&] { return users.demo_card.open_streams() == 0; }));
}

// The program's microphone cannot start: the call still connects and goes on (Anna hears
// silence, Demo still hears Anna), and Demo is told on the call screen and by one toast.
TEST(CallEndToEnd, CallWithoutMicrophoneGoesOnAndSaysSo) {
  TwoUsers users;
  users.demo_card.fail_start(true, "устройство занято");
  users.start();
  if (::testing::Test::HasFatalFailure()) return;
  RunningProgram& program = users.program;
  CallPeer& anna = *users.anna;

  // The toast shows for 4 s: looked for as the call starts, not once Anna's side rings, which
  // can take longer than that on a busy machine.
  QMetaObject::invokeMethod(program.part("call"), "on_call_start", Q_ARG(bool, false));
  EXPECT_TRUE(program.wait([&] {
    return program.text("toast_text") == QStringLiteral("Не удалось включить микрофон: микрофон: устройство занято");
  })) << program.text("toast_text").toStdString();
  ASSERT_TRUE(program.wait([&] { return anna.call_state() == "incoming"; })) << users.demo_state();
  EXPECT_EQ(program.text("call_notice").toStdString(), call::kNoMicrophoneNotice);
  ASSERT_NO_FATAL_FAILURE(users.anna_accepts());
  program.wait([] { return false; }, 1000);
  users.demo_card.take_played();
  users.anna_card.take_played();
  program.wait([] { return false; }, 1500);
  EXPECT_LT(rms_of(users.anna_card.take_played()), 0.01);
  expect_tone(first_channel(users.demo_card.take_played(), 2), 660, 440, 0.354, "at Demo");
  EXPECT_EQ(program.text("call_notice").toStdString(), call::kNoMicrophoneNotice);
  QMetaObject::invokeMethod(program.part("call"), "on_call_hangup");
  ASSERT_TRUE(program.wait([&] { return anna.call_state().empty(); }));
}

// Five seconds in which every packet of a connected call is lost (the signalling, over TCP,
// stays up): the program shows the call reconnecting and then connected again, its timer
// counts through the outage, and the call is neither ended nor failed; the sound comes back.
TEST(CallEndToEnd, CallGoesOnThroughFiveSecondsOfLostPackets) {
  if (const std::string why = UdpBlackout::unavailable(); !why.empty()) GTEST_SKIP() << why;
  TwoUsers users;
  users.start();
  if (::testing::Test::HasFatalFailure()) return;
  RunningProgram& program = users.program;
  CallPeer& anna = *users.anna;

  ASSERT_NO_FATAL_FAILURE(users.demo_calls());
  ASSERT_NO_FATAL_FAILURE(users.anna_accepts());
  const auto connected = Clock::now();
  program.wait([] { return false; }, 1500);

  // The states each side shows, in order, while they change.
  std::vector<std::string> demo_states{"connected"}, anna_states{"connected"};
  auto note_states = [&] {
    for (auto [states, now] : {std::pair{&demo_states, users.demo_state()}, std::pair{&anna_states, anna.call_state()}})
      if (states->back() != now) states->push_back(now);
    return false;
  };
  UdpBlackout outage;
  // The outage surely holds from when its rule is in place until its removal begins; the
  // rule tool's own start and end may take a while on a busy machine, and a packet may pass
  // the moment the rule goes, before the tool has returned.
  ASSERT_TRUE(outage.begin());
  const auto dropped = Clock::now();
  program.wait(note_states, 5000);
  const auto restored = Clock::now();
  ASSERT_TRUE(outage.end());
  auto sound_at_demo = [&] { return users.demo_card.first_output(restored, [](float p) { return p > 0.05f; }); };
  auto sound_at_anna = [&] { return users.anna_card.first_output(restored, [](float p) { return p > 0.05f; }); };
  program.wait([&] {
    note_states();
    return demo_states.back() == "connected" && anna_states.back() == "connected" && demo_states.size() > 1 &&
           anna_states.size() > 1 && sound_at_demo() && sound_at_anna();
  }, 30'000);

  // Reconnecting while the packets were lost, connected again after; never ended.
  EXPECT_EQ(demo_states, (std::vector<std::string>{"connected", "reconnecting", "connected"}));
  EXPECT_EQ(anna_states, (std::vector<std::string>{"connected", "reconnecting", "connected"}));
  EXPECT_EQ(program.text("toast_text").toStdString(), "");
  EXPECT_TRUE(anna.toasts().empty()) << anna.toasts().front();
  // Nothing reached either speaker from a second into the outage until it ended; the sound
  // came back soon after.
  for (auto [card, who] : {std::pair{&users.demo_card, "demo"}, std::pair{&users.anna_card, "anna"}}) {
    const auto heard = card->first_output(dropped + 1s, [](float p) { return p > 0.05f; });
    ASSERT_TRUE(heard.has_value()) << who << ": the sound never came back";
    EXPECT_GE(*heard, restored) << who << ": sound during the outage, the packets were not dropped";
    EXPECT_LT(*heard - restored, 6s) << who;  // soon, even on a loaded machine
    ::testing::Test::RecordProperty(
        std::string("sound_back_ms_") + who,
        std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(*heard - restored).count()));
  }
  // The timer counted through the outage: it shows the whole time since the call connected.
  program.wait([] { return false; }, 1100);  // the next tick writes the time
  const std::string shown = program.text("call_status_text").toStdString();
  const auto since = std::chrono::duration_cast<std::chrono::seconds>(Clock::now() - connected).count();
  ASSERT_EQ(shown.size(), 5u) << shown;
  const long seconds = std::stol(shown.substr(0, 2)) * 60 + std::stol(shown.substr(3, 2));
  EXPECT_GE(seconds, since - 2) << shown;  // the last tick may be late on a loaded machine
  EXPECT_LE(seconds, since + 1) << shown;
  // 1.5 s before the outage and its 5 s at least (a timer stopped by it would show about 3).
  EXPECT_GE(seconds, 6) << shown;
  // The service was told of no ending.
  const auto log = program.service->request("GET", "/__control/calls/log").body;
  for (const auto& r : log["requests"]) EXPECT_NE(r.value("path", ""), "/calls/end");
  for (const auto& e : log["events"]) EXPECT_NE(e.value("event", ""), "call_hangup");
  QMetaObject::invokeMethod(program.part("call"), "on_call_hangup");
  ASSERT_TRUE(program.wait([&] { return anna.call_state().empty(); }));
}

// Anna calls while something the user opened stands over the window: the paper clip's file
// chooser (a modal dialog, which keeps every click from the window), a message's menu (which
// takes the first press anywhere). It gives way as the call rings, a single click on «Принять»
// answers, and once Anna hangs up the keyboard is back in the composer.
TEST(CallEndToEnd, WhatStandsOverTheWindowGivesWayToACallAndOneClickAnswers) {
  struct Over {
    const char* what;
    std::function<void(RunningProgram&)> open;
    std::function<bool(RunningProgram&)> shows;
    std::function<void()> put_away;  // when it stays over the ringing call, so the test goes on
  };
  const auto file_chooser = [] {
    auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    return dialog && dialog->isVisible() ? dialog : nullptr;
  };
  const Over overs[] = {
      {"the file chooser", [](RunningProgram& p) { p.click("attach_button"); },
       [&](RunningProgram&) { return file_chooser() != nullptr; },
       [&] {
         if (QFileDialog* dialog = file_chooser()) dialog->reject();
       }},
      {"a message's menu",
       [](RunningProgram& p) {
         // A right click on a bubble (a row just shown shows its bubble a few frames later).
         QQuickItem* bubble = nullptr;
         ASSERT_TRUE(p.wait([&] {
           const std::vector<QQuickItem*> rows = p.all(QStringLiteral("message_list_row"));
           return !rows.empty() && (bubble = RunningProgram::inside(rows.back(), "bubbleTouch")) != nullptr;
         }));
         p.click(bubble, Qt::RightButton);
       },
       [](RunningProgram& p) { return p.find("message_menu_frame") != nullptr; }, [] {}},
  };
  for (const Over& over : overs) {
    SCOPED_TRACE(over.what);
    TwoUsers users;
    users.start();
    if (::testing::Test::HasFatalFailure()) return;
    RunningProgram& program = users.program;
    CallPeer& anna = *users.anna;
    ASSERT_TRUE(program.wait([&] { return !program.all(QStringLiteral("message_list_row")).empty(); }));
    program.click("composer_input");
    ASSERT_TRUE(program.wait([&] { return program.find("composer_input")->hasActiveFocus(); }));

    // The file chooser runs its own loop: the call is started, and what it leaves standing
    // looked at, from inside it.
    bool called = false;
    bool stayed = false;
    QTimer poll;
    poll.setInterval(20);
    QObject::connect(&poll, &QTimer::timeout, [&] {
      if (!over.shows(program)) return;
      if (!called) {
        called = true;
        anna.on_ui([](call::CallFeature& f, const window::RecordingCallView&) { f.on_call_start(false); });
      } else if (users.demo_state() == "incoming") {
        stayed = true;
        over.put_away();
      }
    });
    poll.start();
    ASSERT_NO_FATAL_FAILURE(over.open(program));
    ASSERT_TRUE(program.wait([&] { return called && users.demo_state() == "incoming"; }))
        << users.demo_state() << (called ? "" : ": never shown");
    program.wait([&] { return stayed; }, 300);  // a few looks while it rings
    poll.stop();
    EXPECT_FALSE(stayed) << over.what << " stayed over the ringing call";
    EXPECT_FALSE(over.shows(program));

    program.click("accept_call_button");
    EXPECT_TRUE(
        program.wait([&] { return users.demo_state() == "connected" && anna.call_state() == "connected"; }, 20000))
        << users.demo_state() << " / " << anna.call_state();
    anna.on_ui([](call::CallFeature& f, const window::RecordingCallView&) { f.on_call_hangup(); });
    ASSERT_TRUE(program.wait([&] { return users.demo_state().empty(); })) << users.demo_state();
    EXPECT_TRUE(program.wait([&] { return program.find("composer_input")->hasActiveFocus(); }, 5000))
        << (program.window()->activeFocusItem() ? program.window()->activeFocusItem()->objectName().toStdString()
                                                : "none");
  }
}

}  // namespace
}  // namespace zz::test
