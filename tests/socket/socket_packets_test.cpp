// The text-packet handler and the outgoing packet texts, as tables of packets.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "socket/socket_packets.h"

namespace zz::socket {
namespace {

using nlohmann::json;
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// Records what the handler sends and whether it started closing; can be told to fail sends.
struct FakeLink : TextLink {
  // Texts are kept in send order, and only when the send succeeds: a failing send returns before
  // recording, so a row with fail_sends expects `sent` to stay empty.
  std::vector<std::string> sent;
  int closes = 0;
  bool fail_sends = false;
  // An empty result means success; a filled one carries the error text, which the failure rows
  // expect to find unchanged as the reason in End::Disconnected.
  std::optional<std::string> send_text(std::string_view text) override {
    if (fail_sends) return std::string("Broken pipe");
    sent.emplace_back(text);
    return std::nullopt;
  }
  void start_close() override { ++closes; }
};

using End = SessionEnd;
using Msg = SocketMessage;

// One packet with the state before it and everything expected after it. The defaults describe a
// packet that changes nothing, so a row sets only what differs.
struct Row {
  // Declaring a constructor lets a row be built from its inputs alone; the expectations below keep
  // their defaults until assigned.
  Row(const char* what_, std::string text_, bool connected_before_ = false, bool fail_sends_ = false)
      : what(what_), text(std::move(text_)), connected_before(connected_before_), fail_sends(fail_sends_) {}
  const char* what;
  std::string text;
  bool connected_before = false;
  bool fail_sends = false;
  // Expected:
  std::optional<End> end;
  std::vector<std::string> sent;
  std::vector<Msg::Body> posted;
  bool connected_after = false;
  // The default must equal the silence_limit that HandleSocketTextTable puts into the state, or
  // rows that leave the limit alone would fail.
  long long silence_limit_ms = 5000;      // the state starts with 5000 ms
  std::optional<long long> deadline_ms;   // from `now`; nothing = deadline unchanged
  bool closes = false;
};

// The quote inside the token makes the connect packet depend on JSON escaping: pasted in raw, it
// would end the string early and not match kConnect.
const std::string kToken = "tok\"en";
const std::string kConnect = R"(40{"token":"tok\"en"})";

std::vector<Row> rows() {
  std::vector<Row> r;
  // An open packet answers with the connect packet and restarts the deadline from `now` using the
  // new limit, so one number serves both expectations.
  auto open = [&](const char* what, std::string text, long long limit) {
    Row row{what, std::move(text)};
    row.sent = {kConnect};
    row.silence_limit_ms = limit;
    row.deadline_ms = limit;
    r.push_back(row);
  };
  // Engine.IO open: interval + 2000 + timeout, with 27000 / 20000 for what is missing.
  open("open with both limits", R"(0{"sid":"a","upgrades":[],"pingInterval":25000,"pingTimeout":20000})", 47000);
  // 25000 + 2000 + 20000 and the fallback 27000 + 20000 both give 47000: the fallback interval
  // already contains the 2000, which is not added again.
  open("open without limits", R"(0{"sid":"a"})", 47000);
  open("open with short limits", R"(0{"pingInterval":300,"pingTimeout":400})", 2700);
  open("negative interval counts as missing", R"(0{"pingInterval":-1,"pingTimeout":400})", 27400);
  open("fractional interval counts as missing", R"(0{"pingInterval":250.5,"pingTimeout":400})", 27400);
  // Each limit falls back on its own: the interval still counts, so 300 + 2000 + 20000 = 22300.
  open("fractional timeout counts as missing", R"(0{"pingInterval":300,"pingTimeout":1.5})", 22300);
  open("negative timeout counts as missing", R"(0{"pingInterval":300,"pingTimeout":-400})", 22300);
  open("texts count as missing", R"(0{"pingInterval":"300","pingTimeout":"400"})", 47000);
  // Zero is a valid limit, unlike a negative one, so only the fixed 2000 remains.
  open("zero limits", R"(0{"pingInterval":0,"pingTimeout":0})", 2000);
  open("JSON that is not an object", "0[1,2]", 47000);
  // Unparsable data differs from JSON without the fields: the defaults are not applied and the
  // limit stays 5000, yet the connect packet is still sent and the deadline still moves.
  open("data that is not JSON keeps the limit", "0{not json", 5000);
  open("empty data keeps the limit", "0", 5000);
  // Both values are the largest unsigned 64-bit number, so adding even 2000 would wrap around. The
  // expected sum is held at 2^40 ms, roughly 35 years.
  open("huge limits are capped instead of overflowing", R"(0{"pingInterval":18446744073709551615,"pingTimeout":18446744073709551615})",
       1LL << 40);
  {
    // The limit and deadline are expected to be updated even though the send fails, so 300 + 2000
    // + 400 = 2700 shows up in both.
    Row row{"open whose connect packet cannot be sent", R"(0{"pingInterval":300,"pingTimeout":400})"};
    row.fail_sends = true;
    row.end = End{End::Disconnected{"Broken pipe", false}};
    row.silence_limit_ms = 2700;
    row.deadline_ms = 2700;
    r.push_back(row);
  }
  // Engine.IO ping, close.
  {
    // The deadline restarts from `now` with the limit already in the state, here 5000. push_back
    // copies the row, so it can be altered and pushed again below.
    Row row{"ping answers pong and moves the deadline", "2"};
    row.sent = {"3"};
    row.deadline_ms = 5000;
    r.push_back(row);
    row.what = "ping with data is a ping too";
    row.text = "2probe";
    r.push_back(row);
  }
  {
    // The flag in Disconnected reports that the session had been connected. The deadline moves
    // although the pong fails, and state.connected is left true.
    Row row{"pong that cannot be sent ends connected", "2", true, true};
    row.end = End{End::Disconnected{"Broken pipe", true}};
    row.connected_after = true;
    row.deadline_ms = 5000;
    r.push_back(row);
  }
  {
    Row row{"engine close before connect", "1"};
    row.end = End{End::Disconnected{"engine close", false}};
    r.push_back(row);
    // Assigning a whole new Row resets all expectations, so nothing set for the previous case
    // leaks into this one.
    row = Row{"engine close after connect", "1", true};
    row.end = End{End::Disconnected{"engine close", true}};
    row.connected_after = true;
    r.push_back(row);
  }
  // Socket.IO connect, disconnect.
  {
    Row row{"connect acknowledged", R"(40{"sid":"x1"})"};
    row.posted = {Msg::Connected{}};
    row.connected_after = true;
    r.push_back(row);
    // The handler does not filter repeats: whoever receives the messages must cope with Connected
    // arriving while already connected.
    row = Row{"a second 40 posts Connected again", "40", true};
    row.posted = {Msg::Connected{}};
    row.connected_after = true;
    r.push_back(row);
  }
  {
    // Ends the session just as an engine close does, with its own reason; in neither case is the
    // link asked to close, unlike a connect error.
    Row row{"server disconnect before connect", "41"};
    row.end = End{End::Disconnected{"server disconnect", false}};
    r.push_back(row);
    row = Row{"server disconnect after connect", "41", true};
    row.end = End{End::Disconnected{"server disconnect", true}};
    row.connected_after = true;
    r.push_back(row);
  }
  // Connect errors: the four words in any case mean the token; the text stays as received.
  auto refused = [&](const char* what, std::string text, std::string message, bool connected = false) {
    // A refusal asks the link to close exactly once and leaves state.connected as it was, even
    // when the session was already connected.
    Row row{what, std::move(text), connected};
    row.end = End{End::AuthRejected{std::move(message)}};
    row.closes = true;
    row.connected_after = connected;
    r.push_back(row);
  };
  refused("token in lower case", R"(44{"message":"invalid token"})", "invalid token");
  refused("auth inside a word", R"(44{"message":"Not Authorized"})", "Not Authorized");
  refused("unauthorized", R"(44{"message":"UnAuthorized"})", "UnAuthorized");
  refused("jwt", R"(44{"message":"jwt expired"})", "jwt expired", true);
  // The first letter of the last word is a ligature whose upper case is the two letters ST, so the
  // word becomes STOKEN, which contains TOKEN. Folding ASCII letters alone would miss it.
  refused("a letter whose upper case makes the word", R"(44{"message":"bad ﬅoken"})", "bad ﬅoken");
  // Data that is not JSON serves as the message itself.
  refused("plain text data", "44token expired", "token expired");
  auto failed = [&](const char* what, std::string text, std::string reason, bool connected = false) {
    Row row{what, std::move(text), connected};
    // The flag is false even for a session that was connected, as in the "other message" row;
    // engine close and server disconnect report the earlier state instead.
    row.end = End{End::Disconnected{std::move(reason), false}};
    row.closes = true;
    row.connected_after = connected;
    r.push_back(row);
  };
  failed("other message", R"(44{"message":"server is full"})", "connect_error: server is full", true);
  // Without a text message the whole data goes into the reason as JSON, so the details are not
  // lost.
  failed("message that is not a text", R"(44{"message":42})", R"(connect_error: {"message":42})");
  failed("object without message", R"(44{"data":"x"})", R"(connect_error: {"data":"x"})");
  failed("near miss words", R"(44{"message":"tok en au th j w t"})", "connect_error: tok en au th j w t");
  failed("empty data", "44", "connect_error: ");
  // Events.
  auto event = [&](const char* what, std::string text, std::string name, json payload) {
    // No deadline is set here, so an event must leave it unchanged: of the packets in this table,
    // only open and ping move it.
    Row row{what, std::move(text), true};
    row.posted = {Msg::Event{std::move(name), std::move(payload)}};
    row.connected_after = true;
    r.push_back(row);
  };
  event("name and object", R"(42["new_message",{"chatId":"c1","text":"hi"}])", "new_message",
        json{{"chatId", "c1"}, {"text", "hi"}});
  // A missing payload arrives as null, so a receiver cannot tell it from the explicit null in the
  // row further down.
  event("name only", R"(42["typing_stop"])", "typing_stop", nullptr);
  event("namespace before the array", R"(42/chat,["x",1])", "x", 1);
  // The packet type is 42 and the id is 17; both the id and a namespace are skipped by looking for
  // the opening bracket.
  event("acknowledgement id before the array", R"(4217["x",true])", "x", true);
  // A name of another type does not drop the event: it is posted with an empty name and its
  // payload intact.
  event("name that is not a text", R"(42[5,{"a":1}])", "", json{{"a", 1}});
  event("extra elements dropped", R"(42["x",1,2,3])", "x", 1);
  event("null payload", R"(42["x",null])", "x", nullptr);
  auto ignored = [&](const char* what, std::string text) {
    // Ignored means no message, no send, no close and no end, so bad data in an event does not
    // cost the connection.
    Row row{what, std::move(text), true};
    row.connected_after = true;
    r.push_back(row);
  };
  ignored("empty array", "42[]");
  ignored("object instead of array", R"(42{"a":1})");
  ignored("no bracket", R"(42"x")");
  ignored("broken JSON", R"(42["x",)");
  // Nested past the bound: refused before anything walks it.
  ignored("nested too deep", "42[\"chat:updated\"," + std::string(20000, '[') + std::string(20000, ']') + "]");
  // Everything else is ignored.
  for (const char* text : {"", "3", "3probe", "5", "6", "4", "43[1]", "45", "46[\"x\"]", "4x", "x", "9", " 2"}) {
    // These rows share one title; the packet text in the trace tells them apart. The last one
    // shows that a leading space is not trimmed, or it would count as a ping.
    ignored("ignored packet", text);
  }
  return r;
}

TEST(SocketPackets, HandleSocketTextTable) {
  // t0 lies away from the clock's zero, and `now` is 1000 ms later, so an untouched deadline
  // cannot be confused with a reset or a moved one.
  const auto t0 = Clock::time_point{} + std::chrono::hours(1);
  const auto now = t0 + milliseconds(1000);
  for (const Row& row : rows()) {
    SCOPED_TRACE(std::string(row.what) + ": '" + row.text + "'");
    SocketSessionState state;
    state.connected = row.connected_before;
    state.silence_limit = milliseconds(5000);
    state.ping_deadline = t0;
    FakeLink link;
    link.fail_sends = row.fail_sends;
    std::vector<Msg> posted;
    // Messages are collected by a plain call, so they are all in `posted` once the handler
    // returns.
    SocketMessagePoster post = [&](Msg m) { posted.push_back(std::move(m)); };

    // The 7 is the generation that must come back on each posted message.
    auto end = handle_socket_text(row.text, state, kToken, 7, link, post, now);

    EXPECT_EQ(end, row.end);
    EXPECT_EQ(link.sent, row.sent);
    EXPECT_EQ(link.closes, row.closes ? 1 : 0);
    EXPECT_EQ(state.connected, row.connected_after);
    EXPECT_EQ(state.silence_limit.count(), row.silence_limit_ms);
    auto expected_deadline = row.deadline_ms ? now + milliseconds(*row.deadline_ms) : t0;
    EXPECT_EQ(state.ping_deadline, expected_deadline);
    // Must be an ASSERT: with fewer expected messages than posted ones, the loop below would read
    // past the end of row.posted.
    ASSERT_EQ(posted.size(), row.posted.size());
    for (std::size_t i = 0; i < posted.size(); ++i) {
      EXPECT_EQ(posted[i].generation, 7u);
      EXPECT_EQ(posted[i].body, row.posted[i]);
    }
  }
}

TEST(SocketPackets, EmitAndConnectTexts) {
  struct Case {
    std::string name;
    json payload;
    std::string wire;
  };
  // Object keys come out in alphabetical order whatever order they were given in, so "action"
  // precedes "chatId" on the wire. A null payload is still written out as a second element.
  const std::vector<Case> cases = {
      {"typing_start", json{{"chatId", "c1"}, {"action", "typing"}, {"n", {1, 2}}},
       R"(42["typing_start",{"action":"typing","chatId":"c1","n":[1,2]}])"},
      {"mark_read", nullptr, R"(42["mark_read",null])"},
      {"say \"hi\"\n", "текст", "42[\"say \\\"hi\\\"\\n\",\"текст\"]"},
      {"call_offer", json{{"sdp", "v=0\r\n"}, {"nested", {{"z", 1}, {"a", false}}}},
       R"(42["call_offer",{"nested":{"a":false,"z":1},"sdp":"v=0\r\n"}])"},
      // Broken UTF-8 must not stop the sender; it goes out replaced.
      {std::string("bad\xff"), 1, "42[\"bad\xEF\xBF\xBD\",1]"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(encode_socket_emit(c.name, c.payload), c.wire);
  }
  EXPECT_EQ(encode_socket_connect("at-1"), R"(40{"token":"at-1"})");
  EXPECT_EQ(encode_socket_connect("a\"b\\c"), R"(40{"token":"a\"b\\c"})");
}

TEST(SocketPackets, ConnectErrorHelpers) {
  EXPECT_EQ(connect_error_message(json::parse(R"({"message":"x"})")), "x");
  EXPECT_EQ(connect_error_message(json::parse(R"({"message":1})")), std::nullopt);
  EXPECT_EQ(connect_error_message(json::parse("[\"message\"]")), std::nullopt);
  // With exceptions turned off, parsing bad text yields a discarded value; the helper must accept
  // that and return nothing.
  EXPECT_EQ(connect_error_message(json::parse("nope", nullptr, false)), std::nullopt);

  struct Case {
    const char* text;
    bool token;
  };
  // The words match anywhere in the text after upper-casing, so "oauth" counts through AUTH.
  for (const Case& c : std::vector<Case>{{"Invalid TOKEN", true},
                                          {"oauth failed", true},
                                          {"JwT", true},
                                          {"unauthorized", true},
                                          {"autѕh", false},  // Cyrillic letter in the middle
                                          {"ẗoken", false},   // upper case is T + combining mark
                                          {"jwẗ", true},      // ... which still ends the word JWT
                                          {"ſtoken", true},
                                          {"rate limited", false},
                                          {"", false}}) {
    EXPECT_EQ(connect_error_names_token(c.text), c.token) << c.text;
  }

  // The result is the index of the opening bracket: "/ns,12" takes positions 0 to 5. Without a
  // bracket there is no result, which is why an object after 42 is ignored.
  EXPECT_EQ(socket_packet_json_start("/ns,12[1]"), 6u);
  EXPECT_EQ(socket_packet_json_start("{}"), std::nullopt);
}

}  // namespace
}  // namespace zz::socket
