// A call by keys alone, in the whole program against the service double: the open chat's call
// button is a Tab stop, Enter starts the call, the call screen holds the keyboard while it
// shows (nothing typed reaches the composer behind it), its hang-up button is reached with
// Tab and pressed with Enter, and the focus goes back to the call button once the screen has
// gone. A screen reader is told of each button the keys reach, by its name. Runs in a network namespace of its own: the call's session reaches no outside server.

#include <gtest/gtest.h>

#include <QAccessible>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include "keyboard/keyboard_walk.h"
#include "support/alert_log.h"
#include "support/test_audio_layer.h"

namespace {

using zz::test::keys::kAnna;
using zz::test::keys::Program;
using zz::test::keys::ScreenWalk;

TEST(KeyboardCallEndToEnd, StartAndEndACallByKeys) {
  zz::test::TestAudioLayer card;
  card.set_input_tone(440, 0.5f);
  zz::app::StartOptions options;
  options.call_devices = &card;
  Program p;
  zz::test::AlertLog log;
  ASSERT_NO_FATAL_FAILURE(p.start("demo@zazi.test", {}, options));
  ASSERT_TRUE(p.wait([&] { return p.chat_row(kAnna) != nullptr; }));
  // The chat list is one stop: Tab reaches it, the arrows move its row, Enter opens the chat.
  auto focused_chat = [&] {
    for (QQuickItem* f = p.focus(); f; f = f->parentItem())
      if (f->objectName() == QLatin1String("chat_list_item")) return f->property("chatId").toString();
    return QString();
  };
  ASSERT_TRUE(p.tab_until([&] { return !focused_chat().isEmpty(); }, 80)) << p.focus_name().toStdString();
  for (int i = 0; i < 12 && focused_chat() != QLatin1String(kAnna); ++i) p.key(Qt::Key_Down);
  ASSERT_EQ(focused_chat(), QLatin1String(kAnna));
  p.key(Qt::Key_Return);
  ASSERT_TRUE(p.wait([&] { return p.text("open_chat_id") == QLatin1String(kAnna) && p.flag("can_call"); }));

  ASSERT_TRUE(p.tab_until([&] { return p.focus_on("audio_call_button"); }, 80)) << p.focus_name().toStdString();
  EXPECT_TRUE(p.save_screenshots(QStringLiteral("keyboard_focus_call_button")));
  p.key(Qt::Key_Return);
  ASSERT_TRUE(p.wait([&] { return p.text("call_state") == QLatin1String("outgoing") && p.find("call_screen"); }))
      << p.text("call_state").toStdString();
  ASSERT_TRUE(p.wait([&] { return p.focus_in("call_screen"); })) << p.focus_name().toStdString();

  // Every control of the screen is reached by Tab and the arrows.
  {
    ScreenWalk walk(p, "call screen, outgoing", p.find("call_screen"));
    walk.run();
    EXPECT_GT(walk.interactive(), 0);
    EXPECT_EQ(walk.reachable(), walk.interactive()) << walk.missed().join(", ").toStdString();
  }

  // Typing while the call shows goes nowhere behind it.
  QTest::sendKeyEvent(QTest::Click, p.window(), Qt::Key_unknown, QStringLiteral("x"), Qt::NoModifier);
  QCoreApplication::processEvents();
  EXPECT_EQ(p.text("composer_text"), QString());

  // Tab goes round the screen's buttons (an outgoing call shows mute and hang-up); the focus
  // told is the button's, not the screen's.
  ASSERT_TRUE(p.tab_until([&] { return p.focus_in("end_call_button"); }, 4)) << p.focus_name().toStdString();
  const auto last_focus = [] {
    const auto& events = zz::test::AlertLog::events();
    for (auto e = events.rbegin(); e != events.rend(); ++e)
      if (e->type == QAccessible::Focus) return *e;
    return zz::test::AlertLog::Event{
        QAccessible::Focus, QAccessible::NoRole, QStringLiteral("<none>"), nullptr, false, false, {}, {}, {}};
  };
  QQuickItem* end_button = p.find("end_call_button");
  ASSERT_NE(end_button, nullptr);
  QAccessibleInterface* end_circle = QAccessible::queryAccessibleInterface(p.focus());
  ASSERT_NE(end_circle, nullptr);
  EXPECT_EQ(end_circle->role(), QAccessible::Button);
  EXPECT_EQ(end_circle->text(QAccessible::Name), end_button->property("label").toString());
  EXPECT_TRUE(end_circle->state().focused);
  const zz::test::AlertLog::Event heard = last_focus();
  EXPECT_EQ(heard.role, QAccessible::Button) << heard.name.toStdString();
  EXPECT_EQ(heard.name, end_button->property("label").toString());
  p.key(Qt::Key_Left);
  EXPECT_FALSE(p.focus_in("end_call_button"));
  EXPECT_EQ(last_focus().role, QAccessible::Button) << last_focus().name.toStdString();
  EXPECT_NE(last_focus().name, end_button->property("label").toString());
  p.key(Qt::Key_Right);
  ASSERT_TRUE(p.focus_in("end_call_button")) << p.focus_name().toStdString();
  EXPECT_TRUE(p.save_screenshots(QStringLiteral("keyboard_focus_end_call")));
  p.key(Qt::Key_Return);
  ASSERT_TRUE(p.wait([&] { return p.find("call_screen") == nullptr; }));
  EXPECT_NE(p.text("call_state"), QLatin1String("outgoing"));
  EXPECT_TRUE(p.wait([&] { return p.focus_on("audio_call_button"); })) << p.focus_name().toStdString();
}

// A call answered by keys swaps the answer and decline buttons for mute and hang-up: the
// focus, on the answer button as Enter pressed it, goes on to the screen, and a reader is
// told of that once, of nothing before it (not of the emptied button slot, not of the
// incoming call's dialog again), and of no other focus after it.
TEST(KeyboardCallEndToEnd, AnsweringByKeysTellsAReaderOfOneFocus) {
  zz::test::TestAudioLayer card;
  card.set_input_tone(440, 0.5f);
  zz::app::StartOptions options;
  options.call_devices = &card;
  Program p;
  zz::test::AlertLog log;
  ASSERT_NO_FATAL_FAILURE(p.start("demo@zazi.test", {}, options));
  ASSERT_TRUE(p.wait([&] { return p.chat_row(kAnna) != nullptr; }));
  const auto anna = p.service->control("/__control/issue-tokens", {{"email", "anna@zazi.test"}});
  ASSERT_EQ(anna.status, 200) << anna.error;
  // An offer the call takes: answered, it stays up while the test looks.
  const std::string sdp =
      "v=0\r\no=- 1 1 IN IP4 127.0.0.1\r\ns=-\r\nt=0 0\r\nm=audio 9 UDP/TLS/RTP/SAVPF 111\r\n"
      "c=IN IP4 127.0.0.1\r\na=mid:0\r\na=sendrecv\r\na=rtcp-mux\r\na=rtpmap:111 opus/48000/2\r\n"
      "a=ice-ufrag:ring\r\na=ice-pwd:ringringringringringring\r\na=setup:actpass\r\n"
      "a=fingerprint:sha-256 "
      "00:11:22:33:44:55:66:77:88:99:AA:BB:CC:DD:EE:FF:00:11:22:33:44:55:66:77:88:99:AA:BB:CC:DD:EE:FF\r\n";
  const auto sent = p.service->control("/__control/emit", {{"userId", p.user_id},
                                                           {"event", "call_offer"},
                                                           {"payload",
                                                            {{"from", anna.body["user"].value("_id", "")},
                                                             {"chatId", kAnna},
                                                             {"fromName", "anna"},
                                                             {"callSessionId", "keys-answered-1"},
                                                             {"offer", {{"type", "offer"}, {"sdp", sdp}}}}}});
  ASSERT_EQ(sent.status, 200) << sent.error;
  ASSERT_TRUE(p.wait([&] { return p.text("call_state") == QLatin1String("incoming") && p.focus_in("call_screen"); }))
      << p.text("call_state").toStdString();
  ASSERT_TRUE(p.tab_until([&] { return p.focus_in("accept_call_button"); }, 4)) << p.focus_name().toStdString();
  p.wait([] { return false; }, 300);
  const size_t from = zz::test::AlertLog::events().size();
  p.key(Qt::Key_Return);
  ASSERT_TRUE(p.wait([&] { return p.text("call_state") != QLatin1String("incoming"); }))
      << p.text("call_state").toStdString();
  ASSERT_TRUE(p.wait([&] { return p.focus_on("call_screen"); })) << p.focus_name().toStdString();
  p.wait([] { return false; }, 500);
  ASSERT_NE(p.find("call_screen"), nullptr) << "the call ended: " << p.text("call_status_text").toStdString();
  QStringList told;
  const auto& events = zz::test::AlertLog::events();
  for (size_t i = from; i < events.size(); ++i)
    if (events[i].type == QAccessible::Focus && events[i].exposed) told << events[i].name;
  EXPECT_EQ(told.join(QStringLiteral(" | ")).toStdString(), "Звонок") << p.text("call_state").toStdString();
}

}  // namespace
