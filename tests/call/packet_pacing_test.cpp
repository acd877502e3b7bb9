// The pace of the voice packets on the wire: two of our sessions talk over loopback (in the
// test's own network namespace) and every RTP packet each one sends is seen as it leaves. A
// receiver's jitter buffer expects one packet every 20 ms; packets sent in bursts (the frames
// of one device buffer together) cost it delay and concealed sound.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <sstream>

#include "call/call_elements.h"
#include "linked_call.h"
#include "loopback_capture.h"

namespace zz::call {
namespace {

using namespace std::chrono_literals;
using test::LoopbackCapture;

// Gaps between consecutive packets, in 5 ms bins ("0-5: 12, 20-25: 230, ..."), for messages.
std::string histogram(const std::vector<double>& gaps_ms) {
  std::map<int, int> bins;
  for (double g : gaps_ms) ++bins[static_cast<int>(g / 5)];
  std::ostringstream out;
  for (auto [bin, count] : bins) out << bin * 5 << "-" << bin * 5 + 5 << " ms: " << count << "; ";
  return out.str();
}

TEST(CallPacketPacing, EachSideSendsOnePacketEvery20Ms) {
  if (const std::string why = LoopbackCapture::unavailable(); !why.empty()) GTEST_SKIP() << why;
  ASSERT_EQ(missing_call_elements(), "") << "GStreamer elements missing";
  prepare_call_certificate();
  LinkedCall call({}, {}, nullptr);
  ASSERT_TRUE(call.start());
  ASSERT_TRUE(call.connect(20s));
  auto forever = [] { return false; };
  call.route_until(forever, 1s);  // past the first packets, which may leave together

  LoopbackCapture capture(111);
  ASSERT_TRUE(capture.open());
  call.route_until(forever, 6s);
  const auto sent = capture.sent();
  ASSERT_TRUE(call.caller->failures().empty() && call.callee->failures().empty());

  // One stream per side, each of some 300 packets.
  ASSERT_EQ(sent.size(), 2u);
  for (const auto& [ssrc, times] : sent) {
    SCOPED_TRACE("ssrc " + std::to_string(ssrc));
    EXPECT_GE(times.size(), 250u);
    std::vector<double> gaps;
    for (std::size_t i = 1; i < times.size(); ++i) gaps.push_back(double(times[i] - times[i - 1]) / 1e6);
    const auto paced = std::count_if(gaps.begin(), gaps.end(), [](double g) { return g >= 15.0 && g <= 25.0; });
    EXPECT_GE(double(paced), 0.95 * double(gaps.size())) << histogram(gaps);
  }
}

}  // namespace
}  // namespace zz::call
