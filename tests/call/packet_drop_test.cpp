// A call through five seconds of lost packets: two of our sessions talk over loopback (in the
// test's own network namespace), then every UDP datagram is dropped for 5 s and let through
// again. The sessions must say they are reconnecting while nothing gets through, be connected
// again after, and the tones must come back; the far ends hear silence meanwhile, which shows
// the outage was real.

#include <gtest/gtest.h>

#include <sstream>

#include "call/call_elements.h"
#include "linked_call.h"
#include "udp_blackout.h"

namespace zz::call {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using test::UdpBlackout;

long ms(Clock::duration d) { return static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(d).count()); }

// One side's trace and events, for failure messages.
std::string story(LinkedCall& call, bool caller) {
  std::ostringstream out;
  for (const char* prefix : {"peer connection: ", "ice connection: "})
    for (const std::string& line : call.traced(caller, prefix)) out << prefix << line << "; ";
  test::SessionProbe& side = caller ? *call.caller : *call.callee;
  for (const std::string& f : side.failures()) out << "failed: " << f << "; ";
  return out.str();
}

TEST(CallPacketDrop, FiveSecondsOfLostPacketsThenTheCallGoesOn) {
  if (const std::string why = UdpBlackout::unavailable(); !why.empty()) GTEST_SKIP() << why;
  ASSERT_EQ(missing_call_elements(), "") << "GStreamer elements missing";
  prepare_call_certificate();
  LinkedCall call({}, {}, nullptr);
  ASSERT_TRUE(call.start());
  ASSERT_TRUE(call.connect(20s)) << story(call, true) << " / " << story(call, false);
  auto forever = [] { return false; };
  call.route_until(forever, 1s);
  // Each side hears the other's tone whole in some half second from `skip_*` on. A busy machine
  // starves the audio threads now and then, so the listening lasts until that holds (or 15 s).
  auto both_heard_since = [&](std::size_t skip_a, std::size_t skip_b) {
    auto next_look = Clock::now() + 1500ms;  // judging the sound is costly: twice a second
    call.route_until([&] {
      if (Clock::now() < next_look) return false;
      next_look = Clock::now() + 500ms;
      return test::tone_in_some_half_second(call.callee->heard_since(skip_b), 440, 660) &&
             test::tone_in_some_half_second(call.caller->heard_since(skip_a), 660, 440);
    }, 15s);
    EXPECT_TRUE(test::tone_in_some_half_second(call.callee->heard_since(skip_b), 440, 660));
    EXPECT_TRUE(test::tone_in_some_half_second(call.caller->heard_since(skip_a), 660, 440));
  };
  both_heard_since(call.caller->audio.played().size(), call.callee->audio.played().size());
  ASSERT_FALSE(HasFailure());

  UdpBlackout outage;
  // The outage surely holds from when its rule is in place until its removal begins (the
  // rule tool may take a while to start and end on a busy machine).
  ASSERT_TRUE(outage.begin());
  const auto dropped = Clock::now();
  call.route_until(forever, 5s);  // ends early only when a side fails
  const auto restored = Clock::now();
  ASSERT_TRUE(outage.end());
  ASSERT_TRUE(call.caller->failures().empty() && call.callee->failures().empty())
      << story(call, true) << " / " << story(call, false);

  // Back: both ends connected again and each tone heard at the far end.
  auto tone_back = [&](test::SessionProbe& side) {
    return side.audio.first_output(restored, [](float peak) { return peak > 0.05f; });
  };
  auto reconnected = [&](test::SessionProbe& side) {
    const auto r = side.arrivals<CallEvent::Reconnecting>(), c = side.arrivals<CallEvent::Connected>();
    return !r.empty() && !c.empty() && c.back() > r.front();
  };
  call.route_until([&] { return tone_back(*call.caller) && tone_back(*call.callee) &&
                                reconnected(*call.caller) && reconnected(*call.callee); },
                   30s);
  for (bool of_caller : {true, false}) {
    test::SessionProbe& side = of_caller ? *call.caller : *call.callee;
    const char* name = of_caller ? "caller" : "callee";
    SCOPED_TRACE(name);
    EXPECT_TRUE(side.failures().empty()) << story(call, of_caller);
    // Nothing reached the speaker from a second into the outage until it ended.
    const auto heard_in_outage = side.audio.first_output(dropped + 1s, [](float peak) { return peak > 0.05f; });
    const auto reconnecting = side.arrivals<CallEvent::Reconnecting>();
    const auto connected = side.arrivals<CallEvent::Connected>();
    // What this side went through, in ms since the packets were first dropped, for the
    // messages below (the times themselves print as bytes).
    std::ostringstream timeline;
    timeline << "ms since the drop: restored " << ms(restored - dropped);
    if (heard_in_outage) timeline << ", heard " << ms(*heard_in_outage - dropped);
    for (const auto at : reconnecting) timeline << ", reconnecting " << ms(at - dropped);
    for (const auto at : connected) timeline << ", connected " << ms(at - dropped);
    timeline << "; " << story(call, of_caller);
    const std::string when = timeline.str();
    ASSERT_TRUE(heard_in_outage.has_value()) << "the tone never came back: " << when;
    EXPECT_GE(*heard_in_outage, restored) << "sound during the outage: the packets were not dropped; " << when;
    ::testing::Test::RecordProperty(std::string(name) + "_sound_back_ms", std::to_string(ms(*heard_in_outage - restored)));
    EXPECT_LT(*heard_in_outage - restored, 3s) << when;

    // Reconnecting while the packets were lost, then Connected again.
    ASSERT_FALSE(reconnecting.empty()) << "never reconnecting: " << when;
    EXPECT_GT(reconnecting.front(), dropped) << when;
    EXPECT_LT(reconnecting.front(), restored)
        << "reconnecting only " << ms(reconnecting.front() - restored) << " ms after the outage; " << when;
    ASSERT_EQ(connected.size(), 2u) << when;
    EXPECT_GT(connected.back(), reconnecting.back()) << when;
    ::testing::Test::RecordProperty(std::string(name) + "_reconnecting_after_ms",
                                    std::to_string(ms(reconnecting.front() - dropped)));
    ::testing::Test::RecordProperty(std::string(name) + "_connected_again_ms",
                                    std::to_string(ms(connected.back() - restored)));
  }
  // The tones are whole again.
  both_heard_since(call.caller->audio.played().size(), call.callee->audio.played().size());
}

// The silence of a muted side is not an outage: a muted side still sends its (silent) frames,
// so the far end, which takes a path without packets for lost, stays connected.
TEST(CallPacketDrop, MutedPeerIsNotTakenForALostPath) {
  ASSERT_EQ(missing_call_elements(), "") << "GStreamer elements missing";
  prepare_call_certificate();
  LinkedCall call({}, {}, nullptr);
  ASSERT_TRUE(call.start());
  ASSERT_TRUE(call.connect(20s)) << story(call, true) << " / " << story(call, false);
  call.caller->send({CallCommand::SetMuted{true}});
  call.callee->send({CallCommand::SetMuted{true}});
  const auto muted = Clock::now();
  call.route_until([] { return false; }, 4s);
  for (bool of_caller : {true, false}) {
    test::SessionProbe& side = of_caller ? *call.caller : *call.callee;
    EXPECT_TRUE(side.arrivals<CallEvent::Reconnecting>().empty()) << story(call, of_caller);
    EXPECT_TRUE(side.failures().empty()) << story(call, of_caller);
    // Both muted: each speaker has been quiet since a moment after the mute.
    EXPECT_FALSE(side.audio.first_output(muted + 500ms, [](float peak) { return peak > 0.01f; }).has_value());
  }
}

// A far end that vanishes mid-call, without a word through the signalling: its session let go
// (its process ended or its peer connection closed), or every packet lost for good (its
// network cut). The side left behind shows the call reconnecting, then ends it within about
// ten seconds of the last packet, as a failed connection.
struct VanishCase {
  const char* name;
  bool cut_network;  // else the caller's session is let go
};
void PrintTo(const VanishCase& c, std::ostream* out) { *out << c.name; }

class CallVanishedPeer : public ::testing::TestWithParam<VanishCase> {};

TEST_P(CallVanishedPeer, TheSideLeftBehindEndsTheCallWithinSeconds) {
  const VanishCase& c = GetParam();
  if (c.cut_network) {
    if (const std::string why = UdpBlackout::unavailable(); !why.empty()) GTEST_SKIP() << why;
  }
  ASSERT_EQ(missing_call_elements(), "") << "GStreamer elements missing";
  prepare_call_certificate();
  LinkedCall call({}, {}, nullptr);
  ASSERT_TRUE(call.start());
  ASSERT_TRUE(call.connect(20s)) << story(call, true) << " / " << story(call, false);
  call.route_until([] { return false; }, 1s);

  UdpBlackout outage;
  if (c.cut_network) {
    ASSERT_TRUE(outage.begin());
  } else {
    call.caller->hang_up();
  }
  const auto vanished = Clock::now();
  test::SessionProbe& left = *call.callee;
  ASSERT_TRUE(left.wait([](const auto& events) { return test::SessionProbe::count<CallEvent::Failed>(events) > 0; },
                        40s))
      << story(call, false);
  const auto failed = left.arrivals<CallEvent::Failed>().front();
  EXPECT_EQ(left.failures(), std::vector<std::string>{"соединение не установилось"});
  ASSERT_FALSE(left.arrivals<CallEvent::Reconnecting>().empty()) << story(call, false);
  EXPECT_LT(left.arrivals<CallEvent::Reconnecting>().front(), failed);
  // About ten seconds after the last packet; a loaded machine may add a little.
  EXPECT_LT(failed - vanished, 13s) << ms(failed - vanished) << " ms";
  ::testing::Test::RecordProperty("vanished_to_failed_ms", std::to_string(ms(failed - vanished)));
}

INSTANTIATE_TEST_SUITE_P(Vanish, CallVanishedPeer,
                         ::testing::Values(VanishCase{"SessionLetGo", false}, VanishCase{"NetworkCut", true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zz::call
