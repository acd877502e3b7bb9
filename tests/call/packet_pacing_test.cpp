// The pace of the voice packets on the wire: two of our sessions talk over loopback (in the
// test's own network namespace) and every RTP packet each one sends is seen as it leaves. A
// receiver's jitter buffer expects one packet every 20 ms; packets sent in bursts (the frames
// of one device buffer together) cost it delay and concealed sound.
//
// The pace must come from the capture clock: each 20 ms buffer the microphone hands over
// leaves as one packet at once. So each packet is judged against the buffer it was sent for
// (the stand-in microphone notes when it handed each over), not by the gaps on the wire
// alone: on a busy machine the microphone's own thread wakes late, which moves the gaps
// whatever the program does, while a program that batches frames or sends on a clock of its
// own shows here on any machine. Both times are read on the wall clock, the one the kernel
// stamps packets with: a packet leaves about a millisecond after its buffer, so a guessed
// offset between two clocks a few milliseconds off (one read of each, the thread preempted
// between them) put most packets of both sides past their 5 ms.

#include <gtest/gtest.h>

#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

#include <algorithm>
#include <iostream>
#include <map>
#include <regex>
#include <sstream>

#include "call/call_elements.h"
#include "call/opus_audio.h"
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

// The streams seen, for messages: "SSRC: packets; ...".
std::string streams(const std::map<std::uint32_t, std::vector<LoopbackCapture::Sent>>& sent) {
  std::ostringstream out;
  for (const auto& [ssrc, packets] : sent) out << ssrc << ": " << packets.size() << "; ";
  return out.str();
}

// The SSRC a description announces for its stream (0: none).
std::uint32_t announced_ssrc(const std::string& sdp) {
  std::smatch m;
  static const std::regex line("a=ssrc:([0-9]+)");
  return std::regex_search(sdp, m, line) ? static_cast<std::uint32_t>(std::stoul(m[1].str())) : 0;
}

struct Pace {
  std::size_t packets = 0;
  std::size_t quiet_frames = 0;     // sent while the microphone counted as quiet (the call's ticks)
  std::size_t quiet_slots = 0;      // 20 ms slots of the capture's gaps once it counted as quiet
  std::size_t alone = 0;            // the only packet after their buffer
  std::size_t on_their_buffer = 0;  // alone, and left within the allowed delay of it
  std::size_t buffers = 0;          // handed over while the packets were watched
  std::size_t timestamp_steps = 0;  // consecutive packets one frame apart in RTP time
  std::size_t timestamp_restarts = 0;  // consecutive packets stamped anew, a frame and kSlack apart or more
  double buffer_ms = 0;                // the microphone's period, over all its buffers
  double lateness_p99_ms = 0;          // how late its thread woke for 99 % of the watched buffers
  double allowed_delay_ms = 0;         // after its buffer, for a packet to count as sent for it
  double longest_send_gap_ms = 0, longest_capture_gap_ms = 0;
  std::vector<double> send_gaps_ms, capture_gaps_ms, delays_ms;
};

// The time a packet may take to leave after its buffer was handed over on an idle machine:
// encoding a frame, sealing it and the kernel's send take about a millisecond.
constexpr double kSendWorkMs = 5.0;

// Each packet against the microphone's buffers: the last one handed over before it left.
//
// A microphone that hands over nothing for MicrophoneSend::kMicrophoneQuiet counts as stalled,
// and the call's own ticks send a frame every 20 ms until it hands over again. On a busy
// machine the stand-in microphone's thread is held that long at times (the figures show a
// capture gap that long), and its late buffers follow the ticks' frames. So a packet that left
// kMicrophoneQuiet or more after the last buffer is the ticks', judged apart: there may be no
// more of them than 20 ms slots in the capture's gaps past kMicrophoneQuiet. The take-over
// itself is judged by AStalledMicrophoneLeavesNoLongHole.
//
// How late the microphone's thread wakes is what the machine's scheduler does, in the same
// seconds, to a thread woken every 20 ms; the packet is sent on that same thread (or on the
// call's, woken likewise), which the scheduler can hold as long between handing a buffer over
// and sending it. So a packet may leave kSendWorkMs plus the lateness that only 1 % of the
// wake-ups exceeded, measured in the watched window: on an idle machine that is a fraction of
// a millisecond, and a program sending on a clock of its own (packets up to 20 ms after their
// buffers) fails; under load the bound grows with what the machine did to the microphone.
Pace judge(const std::vector<LoopbackCapture::Sent>& sent,
           const std::vector<std::chrono::system_clock::time_point>& buffers) {
  Pace pace;
  std::vector<std::int64_t> handed;  // ns of the wall clock, as the packets' stamps
  for (std::chrono::system_clock::time_point t : buffers) handed.push_back(t.time_since_epoch() / 1ns);
  if (sent.empty() || handed.size() < 2) return pace;
  const std::int64_t first = sent.front().at, last = sent.back().at;
  // The microphone keeps to a grid of its own (a late buffer is followed by quicker ones), so
  // its period is the whole span over the buffers, and a buffer's lateness is how far it is
  // behind the earliest on that grid in the second before it (a window short enough that
  // the wall clock's slewing does not count).
  const double period = double(handed.back() - handed.front()) / double(handed.size() - 1);
  pace.buffer_ms = period / 1e6;
  std::vector<double> lateness_ms;
  constexpr std::size_t kGridWindow = 50;
  for (std::size_t i = 0; i < handed.size(); ++i) {
    if (handed[i] < first || handed[i] > last) continue;
    const auto offset = [&](std::size_t k) { return double(handed[k]) - double(k) * period; };
    double earliest = offset(i);
    for (std::size_t k = i >= kGridWindow ? i - kGridWindow : 0; k < i; ++k) earliest = std::min(earliest, offset(k));
    lateness_ms.push_back((offset(i) - earliest) / 1e6);
  }
  std::sort(lateness_ms.begin(), lateness_ms.end());
  if (!lateness_ms.empty())
    pace.lateness_p99_ms = lateness_ms[std::min(lateness_ms.size() - 1, lateness_ms.size() * 99 / 100)];
  pace.allowed_delay_ms = kSendWorkMs + pace.lateness_p99_ms;

  const std::int64_t quiet = MicrophoneSend::kMicrophoneQuiet / 1ns;
  constexpr std::int64_t kFrame = 20'000'000;
  std::map<std::size_t, int> sends_per_buffer;
  std::vector<std::pair<std::size_t, std::int64_t>> matched;  // buffer index, delay
  for (const LoopbackCapture::Sent& s : sent) {
    const std::int64_t at = s.at;
    const auto after = std::upper_bound(handed.begin(), handed.end(), at);
    if (after == handed.begin()) continue;
    const auto index = static_cast<std::size_t>(after - handed.begin() - 1);
    if (at - handed[index] >= quiet) {
      ++pace.quiet_frames;
      continue;
    }
    ++sends_per_buffer[index];
    matched.emplace_back(index, at - handed[index]);
  }
  // The ticks send from kMicrophoneQuiet into a gap on, one frame per 20 ms, until the next
  // buffer (or the last packet watched).
  for (std::size_t i = 0; i < handed.size() && handed[i] <= last; ++i) {
    const std::int64_t end = i + 1 < handed.size() ? std::min(handed[i + 1], last) : last;
    if (end < first || end - handed[i] < quiet) continue;
    pace.quiet_slots += static_cast<std::size_t>((end - handed[i] - quiet) / kFrame) + 1;
  }
  pace.packets = sent.size();
  for (const auto& [index, delay] : matched) {
    pace.delays_ms.push_back(double(delay) / 1e6);
    if (sends_per_buffer[index] != 1) continue;
    ++pace.alone;
    if (double(delay) / 1e6 <= pace.allowed_delay_ms) ++pace.on_their_buffer;
  }
  for (std::size_t i = 0; i < handed.size(); ++i) {
    if (handed[i] < first || handed[i] > last) continue;
    ++pace.buffers;
    if (i > 0 && handed[i - 1] >= first) pace.capture_gaps_ms.push_back(double(handed[i] - handed[i - 1]) / 1e6);
  }
  // In RTP time (48 kHz): one frame, and the least a new start leaves (FrameStamps).
  constexpr std::uint32_t kFrameTicks = 960;
  constexpr auto kRestartTicks = static_cast<std::uint32_t>((FrameStamps::kFrameNs + FrameStamps::kSlack) * 48 /
                                                            1'000'000);
  for (std::size_t i = 1; i < sent.size(); ++i) {
    pace.send_gaps_ms.push_back(double(sent[i].at - sent[i - 1].at) / 1e6);
    if (static_cast<std::uint16_t>(sent[i - 1].seq + 1) != sent[i].seq) continue;
    const std::uint32_t step = sent[i].timestamp - sent[i - 1].timestamp;
    if (step == kFrameTicks) ++pace.timestamp_steps;
    if (step > kRestartTicks && step < 0x80000000u) ++pace.timestamp_restarts;
  }
  if (!pace.send_gaps_ms.empty())
    pace.longest_send_gap_ms = *std::max_element(pace.send_gaps_ms.begin(), pace.send_gaps_ms.end());
  if (!pace.capture_gaps_ms.empty())
    pace.longest_capture_gap_ms = *std::max_element(pace.capture_gaps_ms.begin(), pace.capture_gaps_ms.end());
  return pace;
}

// Our two sides linked on loopback, connected and past the first packets, which may leave
// together.
void connect_past_first_packets(LinkedCall& call) {
  ASSERT_TRUE(call.start());
  ASSERT_TRUE(call.connect(20s));
  call.route_until([] { return false; }, 1s);
}

TEST(CallPacketPacing, EachSideSendsOnePacketEvery20Ms) {
  if (const std::string why = LoopbackCapture::unavailable(); !why.empty()) GTEST_SKIP() << why;
  ASSERT_EQ(missing_call_elements(), "") << "GStreamer elements missing";
  prepare_call_certificate();
  LinkedCall call({}, {}, nullptr);
  ASSERT_NO_FATAL_FAILURE(connect_past_first_packets(call));

  // Watched until each side has sent some 6 s of sound, however long a busy machine takes.
  constexpr std::size_t kWatched = 300;
  LoopbackCapture capture(111);
  ASSERT_TRUE(capture.open());
  const bool both_sent = call.route_until(
      [&] {
        const auto seen = capture.sent();
        return seen.size() == 2 &&
               std::all_of(seen.begin(), seen.end(), [](const auto& s) { return s.second.size() >= kWatched; });
      },
      60s);
  const auto sent = capture.sent();
  ASSERT_TRUE(call.caller->failures().empty() && call.callee->failures().empty());
  ASSERT_TRUE(both_sent) << "not both sides sent " << kWatched << " packets in 60 s; seen " << streams(sent)
                         << "; the link lost, caller "
                         << test::SessionProbe::count<CallEvent::Reconnecting>(call.caller->events())
                         << " times, callee "
                         << test::SessionProbe::count<CallEvent::Reconnecting>(call.callee->events()) << " times";
  ASSERT_EQ(capture.drops(), 0u) << "the capture fell behind: packets seen are fewer than those sent";

  // One stream per side, told apart by the SSRC the offer names.
  ASSERT_EQ(sent.size(), 2u) << streams(sent);
  const auto offers = call.caller->signals("call_offer");
  ASSERT_EQ(offers.size(), 1u);
  const std::uint32_t caller_ssrc = announced_ssrc(offers[0]["offer"]["sdp"].get<std::string>());
  ASSERT_TRUE(sent.contains(caller_ssrc))
      << "the offer's SSRC " << caller_ssrc << " sent nothing; seen " << streams(sent);
  for (const auto& [ssrc, packets] : sent) {
    test::SessionProbe& side = ssrc == caller_ssrc ? *call.caller : *call.callee;
    const char* name = ssrc == caller_ssrc ? "caller" : "callee";
    SCOPED_TRACE(name);
    const Pace pace = judge(packets, side.audio.input_buffer_times());
    const std::string figures = [&] {
      std::ostringstream out;
      out << name << ": " << pace.packets << " packets for " << pace.buffers << " buffers, one every " << pace.buffer_ms
          << " ms; " << pace.quiet_frames << " sent while the microphone was quiet, in " << pace.quiet_slots
          << " slots of 20 ms; " << pace.alone << " alone after their buffer, " << pace.on_their_buffer << " within "
          << pace.allowed_delay_ms << " ms of it (the microphone woke up to " << pace.lateness_p99_ms
          << " ms late for 99 % of its buffers); longest gap on the wire " << pace.longest_send_gap_ms
          << " ms, in the capture " << pace.longest_capture_gap_ms << " ms; on the wire "
          << histogram(pace.send_gaps_ms) << " the microphone's buffers " << histogram(pace.capture_gaps_ms)
          << " delays after their buffers " << histogram(pace.delays_ms) << " RTP steps of a frame "
          << pace.timestamp_steps << ", started anew " << pace.timestamp_restarts;
      return out.str();
    }();
    std::cout << figures << "\n";
    EXPECT_GE(pace.packets, kWatched);
    // The program asks for buffers of one frame; how fast the stand-in hands them over is up
    // to the machine (a held thread catches up with a burst, or falls behind for a while).
    ASSERT_EQ(side.audio.input_buffer_sound(), 20ms) << "the microphone's buffers hold 20 ms of sound";
    // One packet per 20 ms of captured sound: as many packets as the buffers handed over
    // while they were watched (two at the ends, where a buffer and its packet fall apart),
    // besides the ticks' frames while the microphone was quiet.
    const std::size_t from_buffers = pace.packets - pace.quiet_frames;
    EXPECT_LE(from_buffers, pace.buffers + 2) << "more packets than captured frames; " << figures;
    EXPECT_LE(pace.quiet_frames, pace.quiet_slots)
        << "more frames of the ticks' own than 20 ms slots while the microphone was quiet; " << figures;
    EXPECT_GE(pace.packets + 2 * pace.packets / 100, pace.buffers)
        << "captured frames that left as no packet; " << figures;
    // None held back and none made on another clock: each leaves alone, soon after the
    // buffer it carries (see judge for the delay allowed). Frames sent together (three of a
    // 60 ms buffer) or on a timer of the program's own fail this on an idle machine as on a
    // busy one.
    EXPECT_GE(double(pace.on_their_buffer), 0.95 * double(from_buffers)) << figures;
    // The longest hole on the wire is not judged here. Beyond the capture's own longest gap
    // it is the longest hold between a buffer and its packet, and no figure of this call
    // bounds that on a busy machine: the lateness allowed above is what 99 % of the
    // microphone's wake-ups met, and the scheduler holds the sending thread past it now and
    // then (36.7 ms against 35.9 allowed, seen with every core busy) as readily as a stall
    // of the program's would. A stall the program makes every few frames (a lock held, frames
    // held back together) fails the shares above on any machine; a one-off hole is a figure
    // of call_setup_bench (CallThreadsCpu: the longest gap on the wire beside the longest
    // between the microphones' buffers).
    // Stamped one frame apart on the media clock, whenever they left; anew only where a frame
    // left more than FrameStamps::kSlack behind its place (a jump forward of a frame and more
    // than kSlack), never a step stretched less or shortened, as stamps read off a late
    // wake-up would be.
    EXPECT_GE(double(pace.timestamp_steps + pace.timestamp_restarts), 0.99 * double(pace.packets - 1)) << figures;
  }
}

// The link-local IPv6 address of an interface of the namespace, once usable (its duplicate
// check done), or nullopt.
std::optional<sockaddr_in6> link_local_of(const char* interface) {
  const auto end = std::chrono::steady_clock::now() + 20s;
  while (std::chrono::steady_clock::now() < end) {
    ifaddrs* all = nullptr;
    std::optional<sockaddr_in6> found;
    if (::getifaddrs(&all) == 0) {
      for (ifaddrs* a = all; a; a = a->ifa_next)
        if (a->ifa_addr && a->ifa_addr->sa_family == AF_INET6 && std::string(a->ifa_name) == interface) {
          const auto address = *reinterpret_cast<const sockaddr_in6*>(a->ifa_addr);
          if (IN6_IS_ADDR_LINKLOCAL(&address.sin6_addr)) found = address;
        }
      ::freeifaddrs(all);
    }
    if (found) {
      // A tentative address cannot be bound yet.
      const int probe = ::socket(AF_INET6, SOCK_DGRAM, 0);
      found->sin6_port = 0;
      const bool usable = ::bind(probe, reinterpret_cast<const sockaddr*>(&*found), sizeof *found) == 0;
      ::close(probe);
      if (usable) return found;
    }
    std::this_thread::sleep_for(50ms);
  }
  return std::nullopt;
}

// Every datagram the sessions send is seen once, whichever way it leaves: over loopback, and
// between the link-local addresses of the two ends of the namespace's veth pair, a pair of
// candidates a call may take, whose datagrams cross the pair and never touch loopback.
TEST(CallPacketPacing, TheCaptureSeesEachDatagramOnceWhicheverWayItLeaves) {
  if (const std::string why = LoopbackCapture::unavailable(); !why.empty()) GTEST_SKIP() << why;
  const auto v4 = [](const char* text) {
    sockaddr_in6 mapped{};  // IPv4 as an IPv4-mapped IPv6 address: one socket type for all
    mapped.sin6_family = AF_INET6;
    const std::string text6 = std::string("::ffff:") + text;
    ::inet_pton(AF_INET6, text6.c_str(), &mapped.sin6_addr);
    return std::optional<sockaddr_in6>(mapped);
  };
  struct Case {
    const char* what;
    std::optional<sockaddr_in6> from, to;
  };
  const std::vector<Case> cases = {
      {"loopback", v4("127.0.0.1"), v4("127.0.0.1")},
      {"the namespace's private address", v4("10.213.7.1"), v4("10.213.7.1")},
      {"between the pair's link-local addresses", link_local_of("zz-host0"), link_local_of("zz-host1")},
  };
  std::uint32_t ssrc = 0x5a5a0000;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(c.from && c.to) << "no usable address";
    LoopbackCapture capture(111);
    ASSERT_TRUE(capture.open());
    const int receiver = ::socket(AF_INET6, SOCK_DGRAM, 0), sender = ::socket(AF_INET6, SOCK_DGRAM, 0);
    sockaddr_in6 to = *c.to, from = *c.from;
    socklen_t size = sizeof to;
    ASSERT_EQ(::bind(receiver, reinterpret_cast<const sockaddr*>(&to), sizeof to), 0) << std::strerror(errno);
    ASSERT_EQ(::getsockname(receiver, reinterpret_cast<sockaddr*>(&to), &size), 0);
    ASSERT_EQ(::bind(sender, reinterpret_cast<const sockaddr*>(&from), sizeof from), 0) << std::strerror(errno);
    // Sent as from the sender's side of a scoped candidate pair: through the sender's interface.
    if (IN6_IS_ADDR_LINKLOCAL(&to.sin6_addr)) to.sin6_scope_id = from.sin6_scope_id;
    ++ssrc;
    constexpr int kSent = 5;
    for (int i = 0; i < kSent; ++i) {
      // An RTP header: version 2, payload type 111, sequence i, timestamp 960 i, the SSRC.
      std::uint8_t rtp[32] = {0x80, 111, 0, static_cast<std::uint8_t>(i)};
      const std::uint32_t stamp = htonl(static_cast<std::uint32_t>(960 * i)), id = htonl(ssrc);
      std::memcpy(rtp + 4, &stamp, 4);
      std::memcpy(rtp + 8, &id, 4);
      ASSERT_EQ(::sendto(sender, rtp, sizeof rtp, 0, reinterpret_cast<const sockaddr*>(&to), sizeof to),
                ssize_t(sizeof rtp))
          << std::strerror(errno);
    }
    int arrived = 0;
    std::uint8_t got[64];
    while (arrived < kSent) {
      pollfd p{receiver, POLLIN, 0};
      if (::poll(&p, 1, 10000) <= 0) break;
      if (::recv(receiver, got, sizeof got, 0) > 0) ++arrived;
    }
    EXPECT_EQ(arrived, kSent) << "the datagrams did not arrive";
    const auto seen_all = [&] {
      const auto seen = capture.sent();
      return seen.contains(ssrc) && seen.at(ssrc).size() >= std::size_t{kSent};
    };
    const auto by = std::chrono::steady_clock::now() + 10s;
    while (!seen_all() && std::chrono::steady_clock::now() < by) std::this_thread::sleep_for(10ms);
    const auto seen = capture.sent();
    ASSERT_TRUE(seen.contains(ssrc)) << "none seen; seen " << streams(seen);
    EXPECT_EQ(seen.at(ssrc).size(), std::size_t{kSent}) << "each once";
    ::close(sender);
    ::close(receiver);
  }
}

// A microphone whose thread stops delivering (a stalled device) is taken over by the call's
// own ticks, which send silence, as soon as it counts as quiet: the peer meets no hole in the
// stream much longer than that wait, which it would take for lost packets. Twice, as where the
// stall falls against the call thread's checks changes the hole a late take-over leaves.
//
// The ticks run on the call's thread, which a busy machine wakes late at times: how late is
// read off the ticks' own frames while the microphone stands still (gaps past their 20 ms), in
// the same call, and allowed to the take-over too. A take-over that waits for anything else
// (a check every few hundred ms, a lock the stalled thread holds) leaves a hole well past
// that on any machine.
TEST(CallPacketPacing, AStalledMicrophoneLeavesNoLongHole) {
  if (const std::string why = LoopbackCapture::unavailable(); !why.empty()) GTEST_SKIP() << why;
  ASSERT_EQ(missing_call_elements(), "") << "GStreamer elements missing";
  prepare_call_certificate();
  LinkedCall call({}, {}, nullptr);
  ASSERT_NO_FATAL_FAILURE(connect_past_first_packets(call));
  auto forever = [] { return false; };
  LoopbackCapture capture(111);
  ASSERT_TRUE(capture.open());
  const auto wall_ns = [] { return std::chrono::system_clock::now().time_since_epoch() / 1ns; };
  std::vector<std::pair<std::int64_t, std::int64_t>> stalls;  // on the packets' clock
  for (int stall = 0; stall < 2; ++stall) {
    call.route_until(forever, 700ms);
    const std::int64_t from = wall_ns();
    call.caller->audio.stall_input(true);
    call.route_until(forever, 1500ms);
    call.caller->audio.stall_input(false);
    stalls.emplace_back(from, wall_ns());
  }
  call.route_until(forever, 500ms);
  const auto offers = call.caller->signals("call_offer");
  ASSERT_EQ(offers.size(), 1u);
  const auto sent = capture.sent();
  const auto caller = sent.find(announced_ssrc(offers[0]["offer"]["sdp"].get<std::string>()));
  ASSERT_NE(caller, sent.end()) << "the caller sent nothing; seen " << streams(sent);
  const auto& packets = caller->second;
  std::vector<double> gaps_ms;
  for (std::size_t i = 1; i < packets.size(); ++i) gaps_ms.push_back(double(packets[i].at - packets[i - 1].at) / 1e6);
  ASSERT_FALSE(gaps_ms.empty());
  const double longest = *std::max_element(gaps_ms.begin(), gaps_ms.end());
  const double quiet_ms = std::chrono::duration<double, std::milli>(MicrophoneSend::kMicrophoneQuiet).count();
  // Of the packets sent during each stall, the one after the longest gap is the take-over's
  // first; the gaps after it are the ticks' own.
  double ticks_late_ms = 0;
  std::size_t tick_gaps = 0;
  for (const auto& [from, to] : stalls) {
    std::size_t hole = 0;
    double hole_ms = -1;
    for (std::size_t i = 1; i < packets.size(); ++i)
      if (packets[i].at > from && packets[i].at <= to && gaps_ms[i - 1] > hole_ms) {
        hole = i;
        hole_ms = gaps_ms[i - 1];
      }
    for (std::size_t i = hole + 1; hole > 0 && i < packets.size() && packets[i].at <= to; ++i, ++tick_gaps)
      ticks_late_ms = std::max(ticks_late_ms, gaps_ms[i - 1] - 20);
  }
  ASSERT_GE(tick_gaps, 2u * 25) << "the ticks did not send through the stalls; gaps " << histogram(gaps_ms);
  std::cout << "longest gap " << longest << " ms; the ticks woke up to " << ticks_late_ms << " ms late\n";
  EXPECT_LE(longest, quiet_ms + 100 + ticks_late_ms)
      << "the ticks woke up to " << ticks_late_ms << " ms late; gaps " << histogram(gaps_ms);
  EXPECT_TRUE(call.caller->failures().empty() && call.callee->failures().empty());
}

}  // namespace
}  // namespace zz::call
