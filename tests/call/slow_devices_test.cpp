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
  // No device of either side answers until both signals are out: a side whose signal waited
  // for its devices never sends it. Held by the test rather than for a set time, which a busy
  // machine's set-up could outlast.
  call.caller->audio.hold_starts(true);
  call.callee->audio.hold_starts(true);
  ASSERT_TRUE(call.start());
  const bool answered = call.route_until([&] { return !call.callee->signals("call_answer").empty(); }, 10s);
  EXPECT_EQ(call.caller->audio.started_streams(), 0);
  EXPECT_EQ(call.callee->audio.started_streams(), 0);
  call.caller->audio.hold_starts(false);
  call.callee->audio.hold_starts(false);
  ASSERT_TRUE(answered) << "no answer while the devices were starting";
  ASSERT_EQ(call.caller->signals("call_offer").size(), 1u);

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
