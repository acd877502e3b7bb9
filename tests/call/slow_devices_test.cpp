// Sound devices that are slow to start (a sound server's source can take seconds, within the
// 5 s a call waits for them): the offer and the answer go out at once, the call connects while
// the devices start, and the sound joins once they answer.

#include <gtest/gtest.h>

#include "call/call_elements.h"
#include "linked_call.h"
#include "tone_judge.h"

namespace zz::call {
namespace {

using namespace std::chrono_literals;

TEST(CallDevices, SlowSoundCardsHoldNeitherTheOfferNorTheAnswer) {
  ASSERT_EQ(missing_call_elements(), "") << "GStreamer elements missing";
  prepare_call_certificate();
  LinkedCall call({}, {}, nullptr);
  // Each stream (microphone, speaker) takes this long to start, on both sides.
  call.caller->audio.set_start_delay(1500ms);
  call.callee->audio.set_start_delay(1500ms);
  ASSERT_TRUE(call.start());
  ASSERT_TRUE(call.route_until([&] { return !call.callee->signals("call_answer").empty(); }, 10s));
  // Each signal left before its side's microphone started (its first buffer): judged on the
  // times of each side alone, as the routing between them may take longer than the devices
  // on a busy machine.
  auto first_buffer = [](test::SessionProbe& side) {
    const auto times = side.audio.input_buffer_times();
    return times.empty() ? std::chrono::steady_clock::time_point::max() : times.front();
  };
  const auto offered = call.caller->arrivals<CallEvent::Signal>();
  const auto answered = call.callee->arrivals<CallEvent::Signal>();
  ASSERT_FALSE(offered.empty());
  ASSERT_FALSE(answered.empty());
  EXPECT_LT(offered.front(), first_buffer(*call.caller)) << "the offer waited for the caller's devices";
  EXPECT_LT(answered.front(), first_buffer(*call.callee)) << "the answer waited for the callee's devices";

  ASSERT_TRUE(call.connect(20s));
  // Once the devices answer, each side hears the other's tone.
  call.route_until(
      [&] {
        return test::tone_in_some_half_second(call.callee->heard_since(0), 440, 660) &&
               test::tone_in_some_half_second(call.caller->heard_since(0), 660, 440);
      },
      20s);
  EXPECT_TRUE(test::tone_in_some_half_second(call.callee->heard_since(0), 440, 660));
  EXPECT_TRUE(test::tone_in_some_half_second(call.caller->heard_since(0), 660, 440));
  EXPECT_EQ(call.caller->audio.started_streams(), 2);
  EXPECT_EQ(call.callee->audio.started_streams(), 2);
  EXPECT_TRUE(call.caller->failures().empty());
  EXPECT_TRUE(call.callee->failures().empty());
}

}  // namespace
}  // namespace zz::call
