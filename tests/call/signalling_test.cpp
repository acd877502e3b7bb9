// The call's signalling payloads, screen texts, ending table and event identity, and the ICE
// servers and candidates between the service's JSON and webrtcbin.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "call/call_trace.h"
#include "call/ice.h"
#include "call/signalling.h"

namespace zz::call {
namespace {

const CallIds kIds{"peer1", "chat1", "sess1"};
const CallIds kNoSession{"peer1", "chat1", ""};

TEST(CallSignalling, EverySentPayload) {
  struct Case {
    const char* name;
    Json got;
    Json want;
  };
  const Case cases[] = {
      {"offer", offer_payload(kIds, "v=0"),
       {{"to", "peer1"}, {"chatId", "chat1"}, {"isVideo", false}, {"callSessionId", "sess1"},
        {"offer", {{"type", "offer"}, {"sdp", "v=0"}}}}},
      {"offer without session id", offer_payload(kNoSession, "v=0"),
       {{"to", "peer1"}, {"chatId", "chat1"}, {"isVideo", false}, {"offer", {{"type", "offer"}, {"sdp", "v=0"}}}}},
      {"answer without session id", answer_payload(kNoSession, "v=1"),
       {{"to", "peer1"}, {"chatId", "chat1"}, {"callSessionId", ""}, {"answer", {{"type", "answer"}, {"sdp", "v=1"}}}}},
      {"established", established_payload(kIds), {{"partnerId", "peer1"}, {"chatId", "chat1"}, {"callSessionId", "sess1"}}},
      {"heartbeat", heartbeat_payload(kNoSession), {{"to", "peer1"}, {"chatId", "chat1"}, {"callSessionId", ""}}},
      {"ending", ending_payload(kIds, "01:02"),
       {{"to", "peer1"}, {"chatId", "chat1"}, {"duration", "01:02"}, {"callSessionId", "sess1"}}},
      {"busy echoes the offer", busy_payload({{"from", "u9"}, {"chatId", "c9"}, {"callSessionId", "s9"}, {"offer", 1}}),
       {{"to", "u9"}, {"chatId", "c9"}, {"callSessionId", "s9"}, {"reason", "busy"}}},
      {"busy of an offer without session id", busy_payload({{"from", "u9"}, {"chatId", "c9"}}),
       {{"to", "u9"}, {"chatId", "c9"}, {"callSessionId", ""}, {"reason", "busy"}}},
      {"ending request", ending_request_body(kIds, "logout"),
       {{"callId", "peer1"}, {"chatId", "chat1"}, {"callSessionId", "sess1"}, {"source", "logout"}}},
      {"candidate without session id", ice_candidate_message(kNoSession, {{"candidate", "candidate:1"}}),
       {{"to", "peer1"}, {"chatId", "chat1"}, {"candidate", {{"candidate", "candidate:1"}}}, {"callSessionId", ""}}},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.want) << c.name;
}

TEST(CallSignalling, EndingByPhase) {
  struct Case {
    CallPhase phase;
    bool answered;
    std::string_view event, endpoint;
  };
  const Case cases[] = {
      {CallPhase::incoming, false, "call_reject", "/calls/reject"},
      {CallPhase::outgoing, false, "call_cancel", "/calls/reject"},
      {CallPhase::outgoing, true, "call_hangup", "/calls/end"},
      {CallPhase::connecting, false, "call_hangup", "/calls/end"},
      {CallPhase::connected, true, "call_hangup", "/calls/end"},
      {CallPhase::reconnecting, true, "call_hangup", "/calls/end"},
  };
  for (const Case& c : cases) {
    const Ending e = ending_for(c.phase, c.answered);
    EXPECT_EQ(e.event, c.event) << phase_word(c.phase);
    EXPECT_EQ(e.request(Json()).path, c.endpoint) << phase_word(c.phase);
  }
}

TEST(CallSignalling, TimerTextsAndSessionIds) {
  using namespace std::chrono;
  EXPECT_EQ(duration_text(3725), "62:05");
  EXPECT_EQ(duration_text(0), "00:00");
  EXPECT_EQ(duration_text(59), "00:59");
  EXPECT_EQ(duration_text(6000), "100:00");
  const steady_clock::time_point t0{seconds(100)};
  EXPECT_EQ(elapsed_text(t0, t0 + milliseconds(61'900)), "01:01");
  EXPECT_EQ(elapsed_text(t0 + seconds(5), t0), "00:00");  // in the future
  EXPECT_EQ(elapsed_text(std::nullopt, t0), "00:00");
  EXPECT_EQ(status_text(CallPhase::connected, "03:04"), "03:04");
  EXPECT_EQ(status_text(CallPhase::outgoing, "03:04"), "Звонок…");

  const system_clock::time_point wall{microseconds(1'700'000'000'123'456)};
  EXPECT_EQ(make_call_session_id(wall, "abcdef123456"), "m-1700000000123456-zazi-123456");
  EXPECT_EQ(make_call_session_id(wall, "abc"), "m-1700000000123456-zazi-abc");
  EXPECT_EQ(make_call_session_id(system_clock::time_point{microseconds(-5)}, "abcdef"), "m-0-zazi-abcdef");
}

TEST(CallSignalling, IsCurrentCallEvent) {
  struct Case {
    const char* name;
    Json payload;
    CallIds ids;
    bool want;
  };
  const Case cases[] = {
      {"equal session ids decide alone",
       {{"callSessionId", "sess1"}, {"from", "stranger"}, {"chatId", "x"}},
       kIds,
       true},
      {"different session ids", {{"callSessionId", "other"}, {"from", "peer1"}, {"chatId", "chat1"}}, kIds, false},
      {"event without id: sender and chat", {{"from", "peer1"}, {"chatId", "chat1"}}, kIds, true},
      {"call without id: sender and chat",
       {{"callSessionId", "zzz"}, {"from", "peer1"}, {"chatId", "chat1"}},
       kNoSession,
       true},
      {"third sender", {{"from", "stranger"}, {"chatId", "chat1"}}, kNoSession, false},
      {"own id counts", {{"from", "me"}, {"chatId", "chat1"}}, kNoSession, true},
      {"partnerId without from", {{"partnerId", "peer1"}, {"chatId", "chat1"}}, kNoSession, true},
      {"from wins over partnerId", {{"from", "stranger"}, {"partnerId", "peer1"}}, kNoSession, false},
      {"empty chat id", {{"from", "peer1"}}, kNoSession, true},
      {"other chat", {{"from", "peer1"}, {"chatId", "chat2"}}, kNoSession, false},
      {"no sender, matching chat", {{"chatId", "chat1"}}, kNoSession, true},
      {"session id of 256 characters", {{"callSessionId", std::string(256, 's')}, {"from", "peer1"}}, kNoSession, true},
      {"session id of 257 characters",
       {{"callSessionId", std::string(257, 's')}, {"from", "peer1"}},
       kNoSession,
       false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(is_current_call_event(event_identity(c.payload), c.ids, "me"), c.want) << c.name;
}

TEST(CallSignalling, ErrorNotices) {
  EXPECT_EQ(call_error_notice({{"recoverable", true}, {"message", "x"}}), std::nullopt);
  EXPECT_EQ(call_error_notice({{"recoverable", false}}), "Ошибка звонка");
  EXPECT_EQ(call_error_notice({{"recoverable", "true"}, {"message", "Нет связи"}}), "Нет связи");
  EXPECT_EQ(sdp_of({{"offer", {{"sdp", 5}}}}, "offer"), "");
  EXPECT_EQ(sdp_of({{"answer", {{"sdp", "v=0"}}}}, "answer"), "v=0");
}

TEST(CallIce, ServersFromJson) {
  const IceServer fallback{{"stun:127.0.0.1:3478"}, "", ""};
  struct Case {
    const char* name;
    Json answer;
    std::vector<IceServer> want;
  };
  const Case cases[] = {
      {"null answer", nullptr, {fallback}},
      {"iceServers not an array", {{"iceServers", "stun:a"}}, {fallback}},
      {"bare array", Json::array({{{"urls", "stun:a:1"}}}), {{{"stun:a:1"}, "", ""}}},
      {"mixed urls array",
       {{"iceServers", {{{"urls", {"turn:t", 5, "stun:s"}}, {"username", "u"}, {"credential", "p"}}}}},
       {{{"turn:t", "stun:s"}, "u", "p"}}},
      {"urls wins over url", {{"iceServers", {{{"urls", "stun:a"}, {"url", "stun:b"}}}}}, {{{"stun:a"}, "", ""}}},
      {"urls of a wrong type skips the entry", {{"iceServers", {{{"urls", 5}, {"url", "stun:b"}}}}}, {fallback}},
      {"url when urls is missing", {{"iceServers", {{{"url", "turns:b"}}}}}, {{{"turns:b"}, "", ""}}},
      {"schemes", {{"iceServers", {{{"urls", {"turn:", "turns", "stuns:x", "STUN:x", "https://x", "turns:y"}}}}}},
       {{{"turn:", "turns:y"}, "", ""}}},
      {"non-text username", {{"iceServers", {{{"urls", "turn:x"}, {"username", 7}, {"credential", nullptr}}}}},
       {{{"turn:x"}, "", ""}}},
      {"non-object entry", {{"iceServers", {"stun:a", nullptr}}}, {fallback}},
  };
  for (const Case& c : cases) EXPECT_EQ(ice_servers_from_json(c.answer, "127.0.0.1"), c.want) << c.name;
  // The setting may name its port ("host:port", as the README says), which is kept.
  const std::pair<const char*, const char*> hosts[] = {
      {"stun.example.org", "stun:stun.example.org:3478"}, {"stun.example.org:19302", "stun:stun.example.org:19302"},
      {"10.0.0.1:5000", "stun:10.0.0.1:5000"},            {"[::1]:5000", "stun:[::1]:5000"},
      {"[::1]", "stun:[::1]:3478"},                        {"::1", "stun:[::1]:3478"},
  };
  for (const auto& [host, url] : hosts)
    EXPECT_EQ(ice_servers_from_json(nullptr, host), (std::vector<IceServer>{{{url}, "", ""}})) << host;
}

TEST(CallIce, RemoteCandidates) {
  struct Case {
    Json value;
    bool some;
    std::optional<std::string> mid;
    std::optional<std::uint16_t> index;
  };
  const Case cases[] = {
      {{{"candidate", "candidate:1 1 udp 1 1.2.3.4 5 typ host"}, {"sdpMid", "0"}, {"sdpMLineIndex", 0}}, true, "0", 0},
      {{{"candidate", ""}}, false, {}, {}},
      {{{"candidate", 5}}, false, {}, {}},
      {nullptr, false, {}, {}},
      {{{"candidate", "candidate:x"}, {"sdpMid", nullptr}, {"sdpMLineIndex", -1}}, true, {}, {}},
      {{{"candidate", "candidate:x"}, {"sdpMid", 3}, {"sdpMLineIndex", 1.5}}, true, {}, {}},
      {{{"candidate", "candidate:x"}, {"sdpMid", ""}, {"sdpMLineIndex", "1"}}, true, "", {}},
      {{{"candidate", "candidate:x"}, {"sdpMLineIndex", 65537}}, true, {}, 1},
  };
  for (const Case& c : cases) {
    const auto got = candidate_from_json(c.value);
    ASSERT_EQ(got.has_value(), c.some) << c.value.dump();
    if (!got) continue;
    EXPECT_EQ(got->sdp_mid, c.mid) << c.value.dump();
    EXPECT_EQ(got->sdp_mline_index, c.index) << c.value.dump();
  }
  // Ours name their section both ways, so that a peer that places candidates by "sdpMid"
  // alone (as the standard says) does not drop them.
  EXPECT_EQ(local_candidate_object("candidate:1 1 udp 5 1.2.3.4 9 typ host", "audio0", 0),
            (Json{{"candidate", "candidate:1 1 udp 5 1.2.3.4 9 typ host"}, {"sdpMid", "audio0"}, {"sdpMLineIndex", 0}}));
  EXPECT_EQ(local_candidate_object("1 1 udp 5 1.2.3.4 9 typ host", "1", 1),
            (Json{{"candidate", "candidate:1 1 udp 5 1.2.3.4 9 typ host"}, {"sdpMid", "1"}, {"sdpMLineIndex", 1}}));
  const std::string ours = "v=0\r\na=group:BUNDLE audio0 v1\r\nm=audio 9 UDP 111\r\na=mid:audio0\r\nm=video 0 UDP 96\r\n"
                           "a=mid:v1\r\nm=video 0 UDP 97\r\n";
  EXPECT_EQ(section_mid(ours, 0), "audio0");
  EXPECT_EQ(section_mid(ours, 1), "v1");
  EXPECT_EQ(section_mid(ours, 2), std::nullopt);
  EXPECT_EQ(section_mid(ours, 3), std::nullopt);
}

TEST(CallIce, RemoteMLineIndex) {
  const std::string sdp = "v=0\r\nm=audio 9 UDP 111\r\na=mid:audio0\r\nm=video 0 UDP 96\r\na=mid:v1\r\n";
  struct Case {
    RemoteCandidate candidate;
    std::uint32_t want;
  };
  const Case cases[] = {
      {{"candidate:x", "v1", 0}, 1},  // a mid that names a section wins
      {{"candidate:x", "nope", 1}, 1},  // else the index
      {{"candidate:x", "v1", {}}, 1},
      {{"candidate:x", "audio0", {}}, 0},
      {{"candidate:x", "nope", {}}, 0},
      {{"candidate:x", "", {}}, 0},
      {{"candidate:x", {}, 1}, 1},
  };
  for (const Case& c : cases) EXPECT_EQ(remote_mline_index(c.candidate, sdp), c.want) << c.candidate.sdp_mid.value_or("-");
}

TEST(CallIce, WebrtcbinUris) {
  struct Case {
    const char* name;
    std::vector<IceServer> servers;
    std::optional<std::string> stun;
    std::vector<std::string> turns;
  };
  const Case cases[] = {
      {"first stun only", {{{"stun:a.example:19302", "stun:b.example"}, "", ""}, {{"stun:c"}, "", ""}},
       "stun://a.example:19302", {}},
      {"stun default port", {{{"stun:a"}, "", ""}}, "stun://a:3478", {}},
      {"credentials encoded", {{{"turn:t.example:3479?transport=tcp"}, "u@x", "p:a%s s"}},
       std::nullopt, {"turn://u%40x:p%3Aa%25s%20s@t.example:3479?transport=tcp"}},
      {"turns default port", {{{"turns:t"}, "u", "p"}}, std::nullopt, {"turns://u:p@t:5349"}},
      {"turn default port", {{{"turn:t?transport=udp"}, "u", "p"}}, std::nullopt, {"turn://u:p@t:3478?transport=udp"}},
      {"ipv6 with port", {{{"turn:[::1]:4000"}, "u", "p"}, {{"stun:[fe80::1]"}, "", ""}}, "stun://[fe80::1]:3478",
       {"turn://u:p@[::1]:4000"}},
      {"bare ipv6", {{{"turn:::1"}, "u", "p"}}, std::nullopt, {"turn://u:p@[::1]:3478"}},
      {"empty host dropped", {{{"turn:", "stun:"}, "u", "p"}}, std::nullopt, {}},
  };
  for (const Case& c : cases) {
    const WebrtcbinIce got = webrtcbin_ice(c.servers);
    EXPECT_EQ(got.stun_server, c.stun) << c.name;
    EXPECT_EQ(got.turn_servers, c.turns) << c.name;
  }
  // One server's URLs joined with "+", the servers with ", ".
  EXPECT_EQ(ice_schemes_text({{{"stun:a", "turn:u:p@h"}, "u", "secret"}, {{"turns:x"}, "", ""}}), "stun+turn, turns");
  EXPECT_EQ(ice_schemes_text({{{"stun:a"}, "", ""}, {{"turn:b", "turns:c", "turn:d"}, "", ""}}), "stun, turn+turns+turn");
}

// The trace is the user's own file: lines as "<ms> <text>", created 0600, and a link planted
// at its name is not followed.
TEST(CallTrace, AppendsLinesAndRefusesLinks) {
  const auto dir = std::filesystem::temp_directory_path() / ("zz-call-trace-" + std::to_string(::getpid()));
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  const auto path = dir / "duvuvura-zazi-call.log";
  ASSERT_TRUE(append_call_trace("signal out: call_offer", path));
  ASSERT_TRUE(append_call_trace("ice servers: stun", path));
  std::ifstream in(path);
  std::string first, second;
  std::getline(in, first);
  std::getline(in, second);
  const auto space = first.find(' ');
  ASSERT_NE(space, std::string::npos);
  EXPECT_GT(std::stoll(first.substr(0, space)), 1'600'000'000'000LL);
  EXPECT_EQ(first.substr(space), " signal out: call_offer");
  EXPECT_TRUE(second.ends_with(" ice servers: stun"));
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  const auto target = dir / "elsewhere";
  { std::ofstream(target) << "kept\n"; }
  const auto planted = dir / "planted.log";
  std::filesystem::create_symlink(target, planted);
  EXPECT_FALSE(append_call_trace("secret", planted));
  std::ifstream kept(target);
  std::string text((std::istreambuf_iterator<char>(kept)), {});
  EXPECT_EQ(text, "kept\n");
  std::filesystem::remove_all(dir);
  EXPECT_EQ(call_trace_path().filename(), "duvuvura-zazi-call.log");
}

}  // namespace
}  // namespace zz::call
