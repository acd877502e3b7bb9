// Call control on the UI thread, driven through the shell as the program drives it: the call
// buttons, the service's call events, the session's events and the one-second supervision,
// on the fake loop's clock.

#include "call/call_control_fixture.h"

#include <functional>

#include "api/api_client.h"
#include "media/file_urls.h"
#include "shell/media_wiring.h"
#include "shell/session.h"

namespace zz::test {
namespace {

using call::CallEvent;
using call::CallPhase;
using namespace std::chrono_literals;

// A voice offer with Opus, the least a peer's offer that can be answered holds.
std::string voice_sdp(const std::string& session_name = "-") {
  return "v=0\r\no=- 1 1 IN IP4 0.0.0.0\r\ns=" + session_name +
         "\r\nt=0 0\r\nm=audio 9 UDP/TLS/RTP/SAVPF 111 0\r\na=mid:0\r\na=rtpmap:111 opus/48000/2\r\n"
         "a=rtpmap:0 PCMU/8000\r\n";
}

Json offer(const std::string& from, const std::string& chat, const std::string& session, Json extra = Json::object()) {
  Json p = {{"from", from}, {"chatId", chat}, {"offer", {{"type", "offer"}, {"sdp", voice_sdp()}}}};
  if (!session.empty()) p["callSessionId"] = session;
  for (auto& [k, v] : extra.items()) p[k] = v;
  return p;
}

// The session id of the fixture's outgoing call (its wall clock and chat).
const std::string kSession = "m-1700000000000000-zazi-123456";

Json answer(const std::string& session) {
  return {{"from", "peer1"}, {"chatId", "c-private-123456"}, {"callSessionId", session},
          {"answer", {{"type", "answer"}, {"sdp", "v=0 answer"}}}};
}

template <class T>
std::vector<T> commands_of(const StartedSession& s) {
  std::vector<T> out;
  for (const call::CallCommand& c : *s.commands)
    if (auto* x = std::get_if<T>(&c.body)) out.push_back(*x);
  return out;
}

TEST(CallControl, StartRefusalsShowTheirToast) {
  struct Case {
    std::optional<std::string> open;
    std::string toast;
  };
  const Case cases[] = {
      {std::nullopt, ""},
      {"unknown", ""},
      {"g1", "Звонки доступны только в личном чате"},
      {"c2", "Звонки доступны только в личном чате"},
  };
  for (const Case& c : cases) {
    CallFixture f;
    if (c.open) f.open_chat(*c.open);
    f.with([](auto&, call::CallFeature& call) { call.on_call_start(false); });
    f.with([&](auto&, call::CallFeature& call) { EXPECT_FALSE(call.call_active()); });
    EXPECT_EQ(f.window->toast_text(), c.toast) << c.open.value_or("-");
    EXPECT_TRUE(f.workers.empty());
    EXPECT_EQ(f.sessions->prepared, 0) << "a call that never began made its certificate";
  }
}

TEST(CallControl, OutgoingCallStartsASessionAndSendsItsOffer) {
  CallFixture f;
  f.call_api->turn_answer = {{"iceServers", {{{"urls", "stun:127.0.0.1:3478"}}}}};
  f.open_chat("c-private-123456");
  f.with([](auto&, call::CallFeature& c) { c.on_call_start(true); });
  EXPECT_EQ(f.window->call_state(), "outgoing");
  EXPECT_EQ(f.window->call_status_text(), "Звонок…");
  EXPECT_EQ(f.window->call_peer_name(), "Анна");
  EXPECT_EQ(f.window->call_peer_letter(), "А");
  EXPECT_EQ(f.window->call_notice(), "Видео в Zazi пока нет — звонок голосовой");
  EXPECT_EQ(f.rings, std::vector<std::string>{"outgoing"});
  EXPECT_TRUE(f.emitted().empty());  // nothing goes to the peer before the session's offer
  ASSERT_TRUE(f.sessions->started.empty());
  // The certificate is made while the servers are fetched, not on the session's offer.
  EXPECT_EQ(f.sessions->prepared, 1);
  f.run_workers();
  ASSERT_EQ(f.sessions->started.size(), 1u);
  const StartedSession& s = f.sessions->started[0];
  EXPECT_EQ(s.setup.peer_id, "peer1");
  EXPECT_EQ(s.setup.chat_id, "c-private-123456");
  EXPECT_EQ(s.setup.call_session_id, "m-1700000000000000-zazi-123456");
  EXPECT_EQ(s.setup.ice_config, f.call_api->turn_answer);
  EXPECT_FALSE(s.offer.has_value());

  f.with([](auto&, call::CallFeature& c) { c.on_call_start(false); });
  EXPECT_EQ(f.window->toast_text(), "Уже идёт звонок");

  f.raise(0, {0, CallEvent::Signal{"call_offer", {{"to", "peer1"}}}});
  const auto sent = f.emitted();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].first, "call_offer");
  EXPECT_EQ(sent[0].second, (Json{{"to", "peer1"}}));
}

TEST(CallControl, FailedTurnRequestStillStartsWithNullServers) {
  CallFixture f;
  f.start_outgoing();
  ASSERT_EQ(f.sessions->started.size(), 1u);
  EXPECT_TRUE(f.sessions->started[0].setup.ice_config.is_null());
  EXPECT_EQ(f.window->toast_text(), "");
}

TEST(CallControl, CredentialsOfAnEndedCallStartNoSession) {
  CallFixture f;
  f.open_chat("c-private-123456");
  f.with([](auto&, call::CallFeature& c) { c.on_call_start(false); });
  f.with([](auto&, call::CallFeature& c) { c.on_call_hangup(); });
  f.run_workers();
  EXPECT_TRUE(f.sessions->started.empty());
}

// The feature can go (at the program's end, or replaced by another) while a worker still
// fetches the servers or the call thread still reports: what comes back after that is
// dropped, never run on the feature that is gone nor on one made in its place since (the
// allocator tends to hand the same memory to the next feature, which then has a call with the
// same ids). The successor's own call starts with its own answer.
TEST(CallControl, ResultsAfterTheFeatureIsGoneAreDropped) {
  struct Case {
    const char* what;
    std::function<void(CallFixture&)> in_flight;
    bool successor;  // a new feature, its same outgoing call waiting for its own servers
    std::function<void(CallFixture&)> arrives;
    std::size_t sessions;  // started by the feature that went
  };
  const Case cases[] = {
      {"the ICE servers",
       [](CallFixture& f) {
         f.open_chat("c-private-123456");
         f.with([](auto&, call::CallFeature& c) { c.on_call_start(false); });
         ASSERT_EQ(f.workers.size(), 1u);
       },
       true,
       [](CallFixture& f) {
         auto late = std::move(f.workers.front());
         f.workers.pop_front();
         late();
         f.loop->run_posted();
       },
       0},
      {"the session's failure", [](CallFixture& f) { f.start_outgoing(); }, false,
       [](CallFixture& f) { f.raise(0, CallEvent{0, CallEvent::Failed{"нет звука"}}); }, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CallFixture f;
    f.call_api->turn_answer = Json{{"iceServers", Json::array()}};
    c.in_flight(f);
    f.on_state([&](shell::AppState& s) {
      s.call.reset();
      if (!c.successor) return;
      call::CallThreads threads = shell::call_threads();
      threads.run_worker = [&f](std::function<void()> work) { f.workers.push_back(std::move(work)); };
      threads.now = [loop = f.loop] { return std::chrono::steady_clock::time_point(loop->now()); };
      threads.wall_now = [] { return std::chrono::system_clock::time_point(std::chrono::seconds(1'700'000'000)); };
      s.call = std::make_unique<call::CallFeature>(f.call_api, s.call_window(), *s.call_services, *s.call_sessions,
                                                   std::move(threads));
      s.call->on_call_start(false);
    });
    c.arrives(f);
    EXPECT_EQ(f.sessions->started.size(), c.sessions);
    EXPECT_EQ(f.window->toast_text(), "");
    if (c.successor) {
      f.run_workers();
      EXPECT_EQ(f.sessions->started.size(), 1u) << "the successor's call, with its own servers";
    }
  }
}

// The ICE servers of a call that ended come back only after another call has started: they
// start no session for it, and the new call's own answer starts exactly one, with its ids.
TEST(CallControl, CredentialsOfAnEndedCallDoNotStartTheNextCall) {
  struct Case {
    const char* name;
    std::function<void(CallFixture&)> next_call;
    std::string peer, session;
  };
  const Case cases[] = {
      {"outgoing to another user",
       [](CallFixture& f) {
         f.on_state([](shell::AppState& s) {
           s.chats.replace_all({CallFixture::chat("c-private-777777", "private", "peer2", "Борис")});
           s.messages->open_chat("c-private-777777");
         });
         f.with([](auto&, call::CallFeature& c) { c.on_call_start(false); });
       },
       "peer2", "m-1700000000000000-zazi-777777"},
      {"incoming from the same user, accepted",
       [](CallFixture& f) {
         f.receive("call_offer", offer("peer1", "c-private-123456", "s5"));
         f.with([](auto&, call::CallFeature& c) { c.on_call_accept(); });
       },
       "peer1", "s5"},
  };
  for (const Case& c : cases) {
    CallFixture f;
    f.open_chat("c-private-123456");
    f.with([](auto&, call::CallFeature& call) { call.on_call_start(false); });
    f.with([](auto&, call::CallFeature& call) { call.on_call_hangup(); });
    c.next_call(f);
    f.run_workers();  // the first call's answer first, then the next call's
    ASSERT_EQ(f.sessions->started.size(), 1u) << c.name;
    EXPECT_EQ(f.sessions->started[0].setup.peer_id, c.peer) << c.name;
    EXPECT_EQ(f.sessions->started[0].setup.call_session_id, c.session) << c.name;
    f.with([&](auto&, call::CallFeature& call) {
      ASSERT_TRUE(call.call_active()) << c.name;
      EXPECT_EQ(call.call()->ids.peer_id, c.peer) << c.name;
    });
  }
}

TEST(CallControl, OutgoingRingsFortyFiveSecondsThenHangsUp) {
  CallFixture f;
  f.start_outgoing();
  f.emitted();
  f.loop->advance(45s);
  f.tick();
  f.with([](auto&, call::CallFeature& c) { EXPECT_TRUE(c.call_active()); });
  f.loop->advance(1ms);
  f.tick();
  f.with([](auto&, call::CallFeature& c) { EXPECT_FALSE(c.call_active()); });
  const auto sent = f.emitted();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].first, "call_cancel");
  EXPECT_EQ(sent[0].second["duration"], "00:00");
  EXPECT_EQ(f.window->toast_text(), "Собеседник не ответил");
  EXPECT_EQ(f.window->call_state(), "");
  f.run_workers();
  const auto posts = f.posts();
  ASSERT_EQ(posts.size(), 1u);
  EXPECT_EQ(posts[0].path, "/calls/reject");
  EXPECT_EQ(posts[0].body["source"], "timeout");
  EXPECT_EQ(f.rings.back(), "stop");
  ASSERT_FALSE(f.sessions->started.empty());
  EXPECT_EQ(commands_of<call::CallCommand::Hangup>(f.sessions->started[0]).size(), 1u);
}

TEST(CallControl, MissedIncomingCallSendsNothing) {
  CallFixture f;
  f.receive("call_offer", offer("peer1", "c-private-123456", "s1", {{"fromName", "Tom &amp; Jerry"}}));
  EXPECT_EQ(f.window->call_state(), "incoming");
  EXPECT_EQ(f.window->call_status_text(), "Входящий аудиозвонок");
  EXPECT_EQ(f.window->call_peer_name(), "Tom & Jerry");
  EXPECT_EQ(f.rings, std::vector<std::string>{"incoming"});
  EXPECT_EQ(f.window_raises, 1);
  EXPECT_EQ(f.desktop->balloons, std::vector<std::string>{"Входящий звонок | Tom & Jerry"});
  f.run_for(46s);
  f.with([](auto&, call::CallFeature& c) { EXPECT_FALSE(c.call_active()); });
  EXPECT_TRUE(f.emitted().empty());
  f.run_workers();
  EXPECT_TRUE(f.posts().empty());
  EXPECT_EQ(f.window->toast_text(), "Пропущенный звонок");
}

TEST(CallControl, IncomingOfferVariants) {
  struct Case {
    const char* name;
    Json payload;
    bool notify;
    bool creates;
    std::string peer_name;
    std::string notice;
    bool balloon;
  };
  const Case cases[] = {
      {"no name", offer("peer1", "c", ""), true, true, "Входящий звонок", "", true},
      {"video", offer("peer1", "c", "", {{"isVideo", true}}), true, true, "Входящий звонок",
       "Видеозвонок: в Zazi будет только звук", true},
      {"notifications off", offer("peer1", "c", "", {{"fromName", "Bo"}}), false, true, "Bo", "", false},
      {"renegotiation without call", offer("peer1", "c", "", {{"isRenegotiation", true}}), true, false, "", "", false},
      {"no sender", offer("", "c", ""), true, false, "", "", false},
      {"no sdp", {{"from", "peer1"}, {"offer", {{"sdp", 5}}}}, true, false, "", "", false},
  };
  for (const Case& c : cases) {
    CallFixture f;
    f.on_state([&](shell::AppState& s) { s.settings.notify = c.notify; });
    f.receive("call_offer", c.payload);
    f.with([&](auto&, call::CallFeature& call) { EXPECT_EQ(call.call_active(), c.creates) << c.name; });
    // An incoming call makes the certificate while it rings, before it is accepted.
    EXPECT_EQ(f.sessions->prepared, c.creates ? 1 : 0) << c.name;
    if (!c.creates) continue;
    EXPECT_EQ(f.window->call_peer_name(), c.peer_name) << c.name;
    EXPECT_EQ(f.window->call_notice(), c.notice) << c.name;
    EXPECT_EQ(f.desktop->balloons.size(), c.balloon ? 1u : 0u) << c.name;
  }
}

// An offer that cannot be answered never rings: it is declined at once, as the user's decline
// would be (the reject event and request), and the user is told who called and why.
TEST(CallControl, UnanswerableOfferIsDeclinedWithoutRinging) {
  struct Case {
    const char* name;
    std::string sdp;
    Json extra;
    std::string toast;
  };
  const std::string pcmu_only =
      "v=0\r\no=- 1 1 IN IP4 0.0.0.0\r\ns=-\r\nt=0 0\r\nm=audio 9 UDP/TLS/RTP/SAVPF 0\r\na=rtpmap:0 PCMU/8000\r\n";
  const std::string video_only =
      "v=0\r\no=- 1 1 IN IP4 0.0.0.0\r\ns=-\r\nt=0 0\r\nm=video 9 UDP/TLS/RTP/SAVPF 96\r\na=rtpmap:96 opus/48000/2\r\n";
  const Case cases[] = {
      {"garbage", "hello, this is not a description", {{"fromName", "Bo &amp; Co"}},
       "Входящий звонок от Bo & Co отклонён: собеседник прислал нечитаемое описание звонка"},
      {"no Opus", pcmu_only, {{"fromName", "Bo"}}, "Входящий звонок от Bo отклонён: собеседник не предложил Opus"},
      {"video only, unnamed", video_only, Json::object(), "Входящий звонок отклонён: собеседник не предложил Opus"},
  };
  for (const Case& c : cases) {
    CallFixture f;
    f.receive("ice_candidate", {{"from", "peer1"}, {"candidate", {{"candidate", "candidate:early"}}}});
    Json payload = offer("peer1", "c-private-123456", "s9", c.extra);
    payload["offer"]["sdp"] = c.sdp;
    f.receive("call_offer", payload);
    f.with([&](auto&, call::CallFeature& call) {
      EXPECT_FALSE(call.call_active()) << c.name;
      EXPECT_TRUE(call.early_candidates().empty()) << c.name;
    });
    EXPECT_EQ(f.window->call_state(), "") << c.name;
    EXPECT_TRUE(f.rings.empty()) << c.name;
    EXPECT_TRUE(f.desktop->balloons.empty()) << c.name;
    EXPECT_EQ(f.window->toast_text(), c.toast) << c.name;
    const auto sent = f.emitted();
    ASSERT_EQ(sent.size(), 1u) << c.name;
    EXPECT_EQ(sent[0].first, "call_reject") << c.name;
    EXPECT_EQ(sent[0].second, (Json{{"to", "peer1"}, {"chatId", "c-private-123456"}, {"duration", "00:00"},
                                    {"callSessionId", "s9"}}))
        << c.name;
    f.run_workers();
    const auto posts = f.posts();
    ASSERT_EQ(posts.size(), 1u) << c.name;
    EXPECT_EQ(posts[0].path, "/calls/reject") << c.name;
    EXPECT_EQ(posts[0].body.value("source", ""), "media_error") << c.name;
    EXPECT_TRUE(f.sessions->started.empty()) << c.name;
  }
}

// Ids that come from outside go back out in this side's replies; an id far longer than any
// real one (a megabyte: the service closes the connection over a packet that size) is never
// echoed, neither in a decline, a busy reply nor the ending of the call this side runs.
TEST(CallControl, OverlongIdsOfOffersAndAnswersAreNeverSentBack) {
  const std::string huge(1 << 20, 'A');
  struct Case {
    const char* name;
    bool in_call;  // an outgoing call rings already
    Json payload;
  };
  Json unanswerable = offer("nobody", "nochat", huge);
  unanswerable["offer"]["sdp"] = "v=0";
  const Case cases[] = {
      {"unanswerable offer, long session id", false, unanswerable},
      {"offer, long sender", false, offer(huge, "c-private-123456", "s1")},
      {"offer, long chat id", false, offer("peer1", huge, "s1")},
      {"offer while in a call, long session id", true, offer("stranger", "cx", huge)},
      {"offer while in a call, long sender", true, offer(huge, "cx", "sx")},
  };
  for (const Case& c : cases) {
    CallFixture f;
    if (c.in_call) f.start_outgoing();
    f.emitted();
    f.receive("call_offer", c.payload);
    f.run_workers();
    EXPECT_TRUE(f.emitted().empty()) << c.name;
    EXPECT_TRUE(f.posts().empty()) << c.name;
    EXPECT_EQ(f.window->call_state(), c.in_call ? "outgoing" : "") << c.name;
    EXPECT_EQ(f.window->toast_text(), "") << c.name;
  }

  // A ringing call without a session id takes the one of the peer's repeated offer, but not
  // a megabyte one: the user's decline goes out without it.
  CallFixture f;
  f.receive("call_offer", offer("peer1", "c-private-123456", ""));
  f.receive("call_offer", offer("peer1", "c-private-123456", huge));
  EXPECT_EQ(f.window->call_state(), "incoming");
  f.with([](auto&, call::CallFeature& call) { call.on_call_hangup(); });
  const auto sent = f.emitted();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].first, "call_reject");
  EXPECT_EQ(sent[0].second["callSessionId"], "");
}

TEST(CallControl, AcceptStartsTheSessionWithTheOfferAndEarlyCandidates) {
  CallFixture f;
  f.receive("ice_candidate", {{"from", "peer1"}, {"candidate", {{"candidate", "candidate:early"}}}});
  f.receive("ice_candidate", {{"from", "other"}, {"candidate", {{"candidate", "candidate:foreign"}}}});
  f.receive("call_offer", offer("peer1", "c-private-123456", ""));
  // A repeated offer while ringing fills the empty session id and replaces the SDP.
  Json again = offer("peer1", "c-private-123456", "s7");
  again["offer"]["sdp"] = voice_sdp("second");
  f.receive("call_offer", again);
  f.receive("ice_candidate", {{"from", "peer1"}, {"chatId", "c-private-123456"}, {"candidate", "queued"}});
  f.with([](auto&, call::CallFeature& c) {
    EXPECT_TRUE(c.early_candidates().empty());
    c.on_call_accept();
    c.on_call_accept();  // a second press finds Connecting
  });
  EXPECT_EQ(f.window->call_state(), "connecting");
  EXPECT_EQ(f.rings, (std::vector<std::string>{"incoming", "stop"}));
  f.receive("ice_candidate", {{"from", "peer1"}, {"chatId", "c-private-123456"}, {"candidate", "while fetching"}});
  f.run_workers();
  ASSERT_EQ(f.sessions->started.size(), 1u);
  const StartedSession& s = f.sessions->started[0];
  EXPECT_EQ(s.offer, voice_sdp("second"));
  EXPECT_EQ(s.setup.call_session_id, "s7");
  EXPECT_EQ(s.candidates, (std::vector<Json>{{{"candidate", "candidate:early"}}, "queued", "while fetching"}));
  // Candidates of a running session go to it at once.
  f.receive("ice_candidate", {{"from", "peer1"}, {"chatId", "c-private-123456"}, {"candidate", "live"}});
  ASSERT_EQ(commands_of<call::CallCommand::RemoteCandidate>(s).size(), 1u);
  // The session's answer marks the call answered and tells the service.
  f.emitted();
  f.raise(0, {0, CallEvent::Signal{"call_answer", {{"to", "peer1"}}}});
  EXPECT_EQ(f.emitted_names(), (std::vector<std::string>{"call_answer", "call_established"}));
  f.raise(0, {0, CallEvent::Connected{}});
  EXPECT_EQ(f.window->call_state(), "connected");
  EXPECT_EQ(f.window->call_status_text(), "00:00");
}

TEST(CallControl, EarlyCandidatesStopAtSixtyFour) {
  CallFixture f;
  for (int i = 0; i < 65; ++i) f.receive("ice_candidate", {{"from", "peer1"}, {"candidate", i}});
  f.receive("ice_candidate", {{"from", "peer1"}});  // no candidate key: ignored
  f.with([](auto&, call::CallFeature& c) {
    ASSERT_EQ(c.early_candidates().size(), 64u);
    EXPECT_EQ(c.early_candidates().back().candidate, 63);
  });
}

TEST(CallControl, QueuedCandidatesStopAtSixtyFour) {
  CallFixture f;
  f.receive("call_offer", offer("peer1", "c-private-123456", "s1"));
  for (int i = 0; i < 70; ++i)
    f.receive("ice_candidate", {{"from", "peer1"}, {"callSessionId", "s1"}, {"candidate", i}});
  f.with([](auto&, call::CallFeature& c) {
    ASSERT_EQ(c.call()->queued_candidates.size(), 64u);
    EXPECT_EQ(c.call()->queued_candidates.back(), 63);
  });
}

TEST(CallControl, BusyReplyAndRenegotiationNotice) {
  CallFixture f;
  f.start_outgoing();
  f.emitted();
  // A third user calls: busy, echoing the offer's session id; the call is untouched.
  f.receive("call_offer", offer("stranger", "cx", "sx"));
  auto sent = f.emitted();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].first, "call_reject");
  EXPECT_EQ(sent[0].second, (Json{{"to", "stranger"}, {"chatId", "cx"}, {"callSessionId", "sx"}, {"reason", "busy"}}));
  EXPECT_EQ(f.window->call_state(), "outgoing");
  // The peer's renegotiation once answered shows the notice; a plain offer is busy.
  f.receive("call_answer", answer(""));
  f.emitted();
  f.receive("call_offer", offer("peer1", "c-private-123456", "", {{"isRenegotiation", true}}));
  EXPECT_EQ(f.window->call_notice(), "Собеседник включил камеру — в Zazi видео пока не показывается");
  EXPECT_TRUE(f.emitted().empty());
  f.receive("call_offer", offer("peer1", "c-private-123456", ""));
  EXPECT_EQ(f.emitted_names(), std::vector<std::string>{"call_reject"});
}

TEST(CallControl, AnswerAndConfirmationInEitherOrder) {
  for (bool confirmed_first : {false, true}) {
    CallFixture f;
    f.start_outgoing();
    f.emitted();
    if (confirmed_first) {
      f.receive("call_accept_confirmed", {{"from", "peer1"}, {"chatId", "c-private-123456"}});
      EXPECT_EQ(f.window->call_state(), "connecting");
      EXPECT_EQ(f.rings.back(), "outgoing");  // the ringback plays on until connected
    }
    f.receive("call_answer", answer("other-session"));  // another call's answer
    f.receive("call_answer", answer(kSession));
    f.receive("call_answer", answer(kSession));  // a second answer is ignored
    const StartedSession& s = f.sessions->started.at(0);
    const auto answers = commands_of<call::CallCommand::RemoteAnswer>(s);
    ASSERT_EQ(answers.size(), 1u) << confirmed_first;
    EXPECT_EQ(answers[0].sdp, "v=0 answer");
    const auto sent = f.emitted();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].first, "call_established");
    EXPECT_EQ(sent[0].second["callSessionId"], kSession);
    f.raise(0, {0, CallEvent::Connected{}});
    EXPECT_EQ(f.window->call_state(), "connected") << confirmed_first;
  }
}

TEST(CallControl, HeartbeatsFromTheAnswerOn) {
  CallFixture f;
  f.start_outgoing();
  f.receive("call_answer", answer(""));
  f.emitted();
  std::vector<std::chrono::milliseconds> beats;
  for (int i = 0; i < 80; ++i) {
    f.loop->advance(1s);
    f.tick();
    if (i == 3) f.raise(0, {0, CallEvent::Connected{}});
    if (i == 40) f.raise(0, {0, CallEvent::Reconnecting{}});
    if (i == 45) f.raise(0, {0, CallEvent::Connected{}});
    for (const auto& name : f.emitted_names())
      if (name == "call_heartbeat") beats.push_back(f.loop->now());
  }
  ASSERT_EQ(beats.size(), 3u);
  EXPECT_EQ(beats[0], 26s);  // the first tick more than 25 s after the answer
  EXPECT_EQ(beats[1] - beats[0], 26s);
  // The timer runs from the first connection on, through the reconnection.
  EXPECT_EQ(f.window->call_status_text(), "01:16");
}

TEST(CallControl, HangUpByPhase) {
  struct Case {
    const char* name;
    bool incoming;
    bool answered;
    bool connected;
    std::string event;
    std::string path;
    std::string duration;
  };
  const Case cases[] = {
      {"declined", true, false, false, "call_reject", "/calls/reject", "00:00"},
      {"cancelled", false, false, false, "call_cancel", "/calls/reject", "00:00"},
      {"answered", false, true, false, "call_hangup", "/calls/end", "00:00"},
      {"connected 62 s", false, true, true, "call_hangup", "/calls/end", "01:02"},
  };
  for (const Case& c : cases) {
    CallFixture f;
    if (c.incoming) {
      f.receive("call_offer", offer("peer1", "c-private-123456", "s1"));
    } else {
      f.start_outgoing();
      if (c.answered) f.receive("call_answer", answer(kSession));
      if (c.connected) f.raise(0, {0, CallEvent::Connected{}});
    }
    f.loop->advance(62s);
    f.emitted();
    f.with([](auto&, call::CallFeature& call) { call.on_call_hangup(); });
    const auto sent = f.emitted();
    ASSERT_EQ(sent.size(), 1u) << c.name;
    EXPECT_EQ(sent[0].first, c.event) << c.name;
    EXPECT_EQ(sent[0].second["duration"], c.duration) << c.name;
    f.run_workers();
    const auto posts = f.posts();
    ASSERT_EQ(posts.size(), 1u) << c.name;
    EXPECT_EQ(posts[0].path, c.path) << c.name;
    EXPECT_EQ(posts[0].body, (Json{{"callId", "peer1"}, {"chatId", "c-private-123456"},
                                   {"callSessionId", sent[0].second["callSessionId"]}, {"source", "screen"}}))
        << c.name;
    EXPECT_EQ(f.window->call_state(), "") << c.name;
    EXPECT_EQ(f.window->call_level(), 0.0f) << c.name;
  }
}

TEST(CallControl, RemoteEndingsAndErrors) {
  struct Case {
    std::string event;
    Json payload;
    std::string toast;  // empty: the call goes on
  };
  const Json mine = {{"from", "peer1"}, {"chatId", "c-private-123456"}};
  const Case cases[] = {
      {"call_rejected_by_partner", mine, "Звонок отклонён"},
      {"call_answered_elsewhere", mine, "Звонок принят на другом устройстве"},
      {"call_canceled_incoming", mine, "Пропущенный звонок"},
      {"call_ended_by_partner", mine, "Звонок завершён"},
      {"call_ended_elsewhere", mine, "Звонок завершён"},
      {"call_force_end", mine, "Звонок завершён"},
      {"call_ended_by_partner", {{"from", "stranger"}}, ""},
      {"call_error", {{"recoverable", true}, {"message", "x"}}, ""},
      {"call_error", {{"recoverable", false}}, "Ошибка звонка"},
      {"call_error", {{"message", "Сервер занят"}, {"callSessionId", "other"}}, ""},
      {"call_error", {{"message", "Сервер занят"}, {"callSessionId", "m-1700000000000000-zazi-123456"}},
       "Сервер занят"},
      {"call_error", {{"message", "Сервер занят"}, {"from", "stranger"}}, "Сервер занят"},
  };
  for (const Case& c : cases) {
    CallFixture f;
    f.start_outgoing();
    f.emitted();
    f.receive(c.event, c.payload);
    const std::string what = c.event + " " + c.payload.dump();
    f.with([&](auto&, call::CallFeature& call) { EXPECT_EQ(call.call_active(), c.toast.empty()) << what; });
    EXPECT_EQ(f.window->toast_text(), c.toast) << what;
    EXPECT_TRUE(f.emitted().empty()) << what;
    f.run_workers();
    EXPECT_TRUE(f.posts().empty()) << what;
    if (!c.toast.empty()) {
      EXPECT_EQ(commands_of<call::CallCommand::Hangup>(f.sessions->started.at(0)).size(), 1u) << what;
    }
  }
}

TEST(CallControl, SignOutHangsUpAsLogout) {
  CallFixture f;
  f.start_outgoing();
  f.emitted();
  f.with([](auto&, call::CallFeature& c) { EXPECT_TRUE(c.call_active()); });
  f.on_state([](shell::AppState& s) { EXPECT_TRUE(shell::call_active(s)); });
  f.on_state([](shell::AppState& s) { s.session_controller->sign_out(""); });
  EXPECT_EQ(f.emitted_names(), std::vector<std::string>{"call_cancel"});
  f.run_workers();
  ASSERT_EQ(f.posts().size(), 1u);
  EXPECT_EQ(f.posts()[0].body["source"], "logout");
  f.on_state([](shell::AppState& s) { EXPECT_FALSE(shell::call_active(s)); });
}

TEST(CallControl, MuteBeforeTheSessionHoldsFromTheFirstFrame) {
  CallFixture f;
  f.open_chat("c-private-123456");
  f.with([](auto&, call::CallFeature& c) {
    c.on_call_start(false);
    c.on_call_mute_toggled(true);  // while "/turn-credentials" is still out
  });
  EXPECT_TRUE(f.window->call_muted());
  f.run_workers();
  ASSERT_EQ(f.sessions->started.size(), 1u);
  EXPECT_TRUE(f.sessions->started[0].setup.muted);
  f.with([](auto&, call::CallFeature& c) { c.on_call_mute_toggled(false); });
  const auto muted = commands_of<call::CallCommand::SetMuted>(f.sessions->started[0]);
  ASSERT_EQ(muted.size(), 1u);
  EXPECT_FALSE(muted[0].muted);
}

TEST(CallControl, EventsOfAnEndedSessionLeaveTheNextCallAlone) {
  CallFixture f;
  f.start_outgoing();
  f.with([](auto&, call::CallFeature& c) { c.on_call_hangup(); });
  f.start_outgoing();  // redial
  ASSERT_EQ(f.sessions->started.size(), 2u);
  f.emitted();
  f.raise(0, {0, CallEvent::Connected{}});
  f.raise(0, {0, CallEvent::Failed{"ice failed"}});
  f.raise(0, {0, CallEvent::Signal{"ice_candidate", {{"to", "peer1"}}}});
  EXPECT_EQ(f.window->call_state(), "outgoing");
  EXPECT_EQ(f.window->toast_text(), "");
  EXPECT_TRUE(f.emitted().empty());
  f.raise(1, {0, CallEvent::RemoteLevel{0.5f}});
  EXPECT_EQ(f.window->call_level(), 0.5f);
}

TEST(CallControl, StalledConnectionEndsAfterThirtySeconds) {
  CallFixture f;
  f.start_outgoing();
  f.receive("call_answer", answer(""));
  f.emitted();
  f.run_for(30s);
  f.with([](auto&, call::CallFeature& c) { EXPECT_TRUE(c.call_active()); });
  f.run_for(1s);
  f.with([](auto&, call::CallFeature& c) { EXPECT_FALSE(c.call_active()); });
  EXPECT_EQ(f.window->toast_text(), "Звонок прерван: соединение не установилось");
  const auto names = f.emitted_names();
  ASSERT_FALSE(names.empty());
  EXPECT_EQ(names.back(), "call_hangup");
}

// A session that goes on without a microphone says so: the notice stays on the call screen,
// the user is told once per call, and the call is not ended.
TEST(CallControl, MissingMicrophoneIsToldOnceAndTheCallGoesOn) {
  CallFixture f;
  f.start_outgoing();
  f.emitted();
  f.window->clear_calls();
  f.raise(0, {0, CallEvent::NoMicrophone{"микрофон: устройство занято"}});
  f.raise(0, {0, CallEvent::NoMicrophone{"микрофон: устройство занято"}});
  EXPECT_EQ(f.window->call_notice(), call::kNoMicrophoneNotice);
  EXPECT_EQ(f.window->toast_text(), "Не удалось включить микрофон: микрофон: устройство занято");
  int toasts = 0;
  for (const auto& c : f.window->calls()) toasts += c.property == "toast_text" && c.value != "\"\"";
  EXPECT_EQ(toasts, 1);
  EXPECT_EQ(f.window->call_state(), "outgoing");
  EXPECT_TRUE(f.emitted().empty());
  // The next call starts without the notice.
  f.with([](auto&, call::CallFeature& c) { c.on_call_hangup(); });
  f.start_outgoing();
  EXPECT_EQ(f.window->call_notice(), "");
}

// The caller's photo from the offer's "fromAvatar": the letter until its picture is in
// memory, then its image-store key; a call without a photo keeps the letter.
TEST(CallControl, PeerPhotoShowsOnceItsPictureIsIn) {
  struct NoStore : media::PictureStore {
    void put(const std::string&, const media::DecodedImage&) override {}
  };
  struct Case {
    const char* name;
    std::string avatar;  // the offer's "fromAvatar"
    bool photo;
  };
  const Case cases[] = {{"photo", "/uploads/anna.png", true}, {"none", "", false}};
  for (const Case& c : cases) {
    CallFixture f;
    f.on_state([](shell::AppState& s) {
      api::ApiClientOptions options;
      options.host = "127.0.0.1:9";  // a load never leaves the machine
      s.api_client = std::make_shared<api::ApiClient>(std::string(64, 'a'), "test-pc", options);
      shell::install_media(s, std::make_shared<NoStore>(),
                           [](const std::string&, media::ImageVariant) { return std::optional<media::DecodedImage>(); });
    });
    f.receive("call_offer", offer("peer1", "c-private-123456", "s1", {{"fromName", "Анна"}, {"fromAvatar", c.avatar}}));
    EXPECT_EQ(f.window->call_state(), "incoming") << c.name;
    EXPECT_FALSE(f.window->call_peer_has_photo()) << c.name;
    EXPECT_EQ(f.window->call_peer_photo(), "") << c.name;
    f.on_state([&](shell::AppState& s) {
      const std::string url = media::absolute_file_url("/uploads/anna.png", s.media->pictures().host()).value();
      const std::string key = media::image_cache_key(url, media::ImageVariant::Avatar);
      s.media->pictures().apply_loaded_image(key, media::DecodedImage{1, 1, {0, 0, 0, 255}});
      EXPECT_EQ(f.window->call_peer_has_photo(), c.photo) << c.name;
      EXPECT_EQ(f.window->call_peer_photo(), c.photo ? key : "") << c.name;
    });
    EXPECT_EQ(f.window->call_peer_letter(), "А") << c.name;
  }
}

TEST(CallControl, FailuresOfTheSession) {
  struct Case {
    const char* name;
    std::optional<std::string> start_failure;
    std::optional<std::string> failed_event;
    std::string toast;
    // The session's offer went out before it failed (its devices open beside the set-up, so a
    // card that never starts fails the call after the peer was rung): the peer is told too.
    bool offered = false;
  };
  const Case cases[] = {
      {"thread cannot start", "нет потоков", std::nullopt, "Звонок прерван: не удалось запустить звонок: нет потоков"},
      {"session failed", std::nullopt, "нет устройства вывода звука", "Звонок прерван: нет устройства вывода звука"},
      {"devices silent after the offer", std::nullopt, "звук: звуковое устройство не ответило",
       "Звонок прерван: звук: звуковое устройство не ответило", true},
  };
  for (const Case& c : cases) {
    CallFixture f;
    f.sessions->fail_with = c.start_failure;
    f.start_outgoing();
    if (c.offered) f.raise(0, {0, CallEvent::Signal{"call_offer", Json{{"to", "peer1"}}}});
    if (c.failed_event) f.raise(0, {0, CallEvent::Failed{*c.failed_event}});
    EXPECT_EQ(f.window->toast_text(), c.toast) << c.name;
    std::vector<std::string> sent{"call_cancel"};
    if (c.offered) sent.insert(sent.begin(), "call_offer");
    EXPECT_EQ(f.emitted_names(), sent) << c.name;
    f.run_workers();
    ASSERT_EQ(f.posts().size(), 1u) << c.name;
    EXPECT_EQ(f.posts()[0].body["source"], "media_error") << c.name;
  }
}

// The far end's level follows its reports; when none arrives for over a second (a media
// outage, a silent line without packets) the ring goes back to rest instead of staying at
// the last level heard.
TEST(CallControl, LevelFallsBackToRestWhenNoReportArrives) {
  CallFixture f;
  f.start_outgoing();
  f.raise(0, {0, CallEvent::Connected{}});
  f.raise(0, {0, CallEvent::RemoteLevel{0.8f}});
  EXPECT_EQ(f.window->call_level(), 0.8f);
  // Reports keep coming: the level is the last one's, whatever the ticks.
  for (int i = 0; i < 4; ++i) {
    f.loop->advance(700ms);
    f.raise(0, {0, CallEvent::RemoteLevel{0.6f}});
    f.tick();
    EXPECT_EQ(f.window->call_level(), 0.6f) << i;
  }
  // The line goes quiet: at most two ticks later the ring is at rest.
  f.run_for(2s);
  EXPECT_EQ(f.window->call_level(), 0.0f);
  // And it follows the first report after the outage.
  f.raise(0, {0, CallEvent::RemoteLevel{0.4f}});
  EXPECT_EQ(f.window->call_level(), 0.4f);
  f.run_for(1s);
  EXPECT_EQ(f.window->call_level(), 0.4f);
}

}  // namespace
}  // namespace zz::test
