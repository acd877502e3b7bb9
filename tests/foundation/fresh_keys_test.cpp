// Which keys a question that cannot be taken back hears: each story a row of steps, on a
// clock of the test's own (milliseconds from the first step).

#include <gtest/gtest.h>

#include <Qt>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "foundation/fresh_keys.h"

namespace zz::ui {
namespace {

// `elsewhere`: a press that went to something else (the menu entry, a call button).
enum class Op { cover, uncover, focus, elsewhere, press, repeat, release };

// One event of a story. The loop takes steps in the order written and doesn't sort them, so the
// handled times, `ms + late`, must not run backwards from row to row. Cover, uncover and focus
// rows leave the last three fields at their defaults.
struct Step {
  Op op;
  int ms = 0;          // when it happens, on the clock and as the event's stamp
  int key = 0;         // for presses and releases
  bool heard = false;  // for presses and releases: let through to the question
  // Splits when a key was stamped from when the window got to it. A press at 800 with `late` 1100
  // is handled at 1900 but still carries stamp 800.
  int late = 0;        // for presses and releases: handled this long after their stamp
};

// Qt gives the main Enter and the keypad Enter different codes, so both need rows and both need
// their record cleared before a story.
constexpr int kEnter = Qt::Key_Return;
constexpr int kPad = Qt::Key_Enter;
// Space clicks a button on its release, so the Space rows check the release as closely as the
// press: a release let through without its press would still answer the question.
constexpr int kSpace = Qt::Key_Space;

// Table-driven: each story gets a new `FreshKeys`, and each press, repeat and release in it is
// compared with the row's `heard`.
TEST(FreshKeys, AQuestionHearsOnlyAKeyPressedForIt) {
  struct Story {
    const char* what;
    std::vector<Step> steps;
  };
  // Several rows pin exact edges. With the focus back at 510, a press at 1509 (999 ms on) is
  // unheard and one at 1510 (1000 ms on) is heard, so the quiet time is 1000 ms with its end
  // counted as over. A story without a cover has no quiet time. A release and a press with one
  // stamp are a held key when the press before lies 20 ms back (500, then 520), yet separate taps
  // when it lies 9 ms back (203, then 212).
  const Story stories[] = {
      {"opened by the user: the next fresh Enter answers at once",
       {{Op::press, 0, kEnter, true}, {Op::release, 80, kEnter, true}}},
      {"Enter held on the menu entry that asked: its repeats and its release go unheard, a fresh Enter answers",
       {{Op::repeat, 700, kEnter, false},
        {Op::repeat, 740, kEnter, false},
        {Op::repeat, 780, kEnter, false},
        {Op::release, 800, kEnter, false},
        {Op::press, 900, kEnter, true}}},
      {"Enter held on a call button while the question waited behind: nothing till the quiet time is over",
       {{Op::cover, 0},
        {Op::uncover, 1000},
        {Op::focus, 1010},
        {Op::repeat, 1020, kEnter, false},
        {Op::repeat, 2500, kEnter, false},
        {Op::release, 2600, kEnter, false},
        {Op::press, 3000, kEnter, true}}},
      {"a fresh Enter meant for «Завершить», landing 0 ms after the call screen went",
       {{Op::cover, 0},
        {Op::uncover, 500},
        {Op::focus, 500},
        {Op::press, 500, kEnter, false},
        {Op::release, 560, kEnter, false},
        {Op::press, 1500, kEnter, true}}},
      {"a fresh Enter meant for «Принять», landing 300 ms after",
       {{Op::cover, 0},
        {Op::uncover, 500},
        {Op::focus, 510},
        {Op::press, 810, kEnter, false},
        {Op::press, 1509, kEnter, false},
        {Op::press, 1510, kEnter, true}}},
      {"a keypad Enter 600 ms after",
       {{Op::cover, 0},
        {Op::uncover, 500},
        {Op::focus, 500},
        {Op::press, 1100, kPad, false},
        {Op::release, 1150, kPad, false},
        {Op::press, 1600, kPad, true}}},
      {"the quiet time runs from the focus coming back, not from the call screen going",
       {{Op::cover, 0},
        {Op::uncover, 100},
        {Op::focus, 700},
        {Op::press, 1200, kEnter, false},
        {Op::press, 1700, kEnter, true}}},
      {"a focus move inside the question later (Tab) starts no quiet time",
       {{Op::cover, 0}, {Op::uncover, 100}, {Op::focus, 100}, {Op::focus, 1500}, {Op::press, 1600, kEnter, true}}},
      {"covered again before it was answered: its own quiet time anew",
       {{Op::cover, 0},
        {Op::uncover, 100},
        {Op::focus, 100},
        {Op::cover, 1200},
        {Op::press, 1300, kEnter, false},
        {Op::uncover, 5000},
        {Op::focus, 5000},
        {Op::press, 5900, kEnter, false},
        {Op::press, 6000, kEnter, true}}},
      {"Space on a button, which clicks on the release: a press in the quiet time and its release go unheard",
       {{Op::cover, 0},
        {Op::uncover, 100},
        {Op::focus, 100},
        {Op::press, 300, kSpace, false},
        {Op::release, 1300, kSpace, false},
        {Op::press, 1400, kSpace, true},
        {Op::release, 1450, kSpace, true}}},
      {"Space held from before: its repeats and release are never heard, nor a release seen twice",
       {{Op::repeat, 700, kSpace, false},
        {Op::release, 900, kSpace, false},
        {Op::press, 1000, kSpace, true},
        {Op::release, 1050, kSpace, true},
        {Op::release, 1060, kSpace, false}}},
      {"Enter held from before on a desktop that sends its repeats as a release and a press of one time, unmarked",
       {{Op::elsewhere, 0, kEnter},
        {Op::release, 700, kEnter, false},
        {Op::press, 700, kEnter, false},
        {Op::release, 740, kEnter, false},
        {Op::press, 740, kEnter, false},
        {Op::release, 790, kEnter, false},
        {Op::press, 1300, kEnter, true}}},
      {"the same held on a call button, repeating on past the quiet time",
       {{Op::cover, 0},
        {Op::elsewhere, 50, kEnter},
        {Op::uncover, 100},
        {Op::focus, 110},
        {Op::release, 1400, kEnter, false},
        {Op::press, 1400, kEnter, false},
        {Op::release, 1440, kEnter, false},
        {Op::press, 1440, kEnter, false},
        {Op::release, 1460, kEnter, false},
        {Op::press, 1500, kEnter, true}}},
      {"a program's taps, each a press and a release within a few ms, one right after the other: each heard",
       {{Op::press, 200, kEnter, true},
        {Op::release, 200, kEnter, true},
        {Op::press, 200, kEnter, true},
        {Op::release, 203, kEnter, true},
        {Op::press, 203, kEnter, true},
        {Op::release, 212, kEnter, true},
        {Op::press, 212, kEnter, true}}},
      {"the desktop repeating a held key 50 times a second, unmarked: none heard",
       {{Op::elsewhere, 0, kEnter},
        {Op::release, 500, kEnter, false},
        {Op::press, 500, kEnter, false},
        {Op::release, 520, kEnter, false},
        {Op::press, 520, kEnter, false},
        {Op::release, 530, kEnter, false},
        {Op::press, 900, kEnter, true}}},
      {"a fresh press a millisecond after the key's release is heard",
       {{Op::press, 10, kEnter, true}, {Op::release, 60, kEnter, true}, {Op::press, 61, kEnter, true}}},
      {"a fresh Enter meant for «Завершить», pressed 300 ms after the call screen went and handled 1.1 s later "
       "(a busy window): unheard, and a fresh Enter once the window is free again is heard",
       {{Op::cover, 0},
        {Op::elsewhere, 50, Qt::Key_Tab},
        {Op::uncover, 500},
        {Op::focus, 500},
        {Op::press, 800, kEnter, false, 1100},
        {Op::release, 860, kEnter, false, 1040},
        {Op::press, 1900, kEnter, true}}},
      {"the same when no key was seen for minutes before the call screen went",
       {{Op::elsewhere, 10, Qt::Key_Tab},
        {Op::cover, 100'000},
        {Op::uncover, 400'000},
        {Op::focus, 400'000},
        {Op::press, 400'700, kEnter, false, 900},
        {Op::press, 401'650, kEnter, true}}},
      {"a press the busy window got late, pressed after the quiet time: heard",
       {{Op::cover, 0},
        {Op::elsewhere, 50, Qt::Key_Tab},
        {Op::uncover, 500},
        {Op::focus, 500},
        {Op::press, 1500, kEnter, true, 700}}},
      {"a press stamped on another clock, long before the keys seen: judged by when it is handled",
       {{Op::cover, 0},
        {Op::elsewhere, 30'000, Qt::Key_Tab},
        {Op::uncover, 30'500},
        {Op::focus, 30'500},
        {Op::press, 5'000, kEnter, false, 25'900},
        {Op::press, 5'000, kEnter, true, 26'500}}},
      {"a key pressed before the question was covered: its release goes to the overlay above",
       {{Op::press, 0, kSpace, true},
        {Op::cover, 50},
        {Op::uncover, 100},
        {Op::focus, 100},
        {Op::release, 1500, kSpace, false}}},
  };
  for (const Story& story : stories) {
    SCOPED_TRACE(story.what);
    FreshKeys keys;
    // These presses are recorded on the class, not on `keys`, so a new object does not clear them.
    // Setting all three keys back to stamp 0 keeps a late stamp from one story, such as 401'650,
    // out of the next, which starts again near 0.
    for (int key : {kEnter, kPad, kSpace}) FreshKeys::pressed_anywhere(key, 0);
    // The clock's epoch serves as the first step's time, so here a stamp and a clock time with the
    // same number mean the same moment. The next test sets the two clocks apart.
    const FreshKeys::Clock::time_point t0{};
    int n = 0;
    for (const Step& s : story.steps) {
      SCOPED_TRACE("step " + std::to_string(++n));
      // The handled time includes the delay, the stamp below does not. In the busy-window story
      // the focus returns at 500 and a press stamped 800 is handled at 1900: by its stamp it is
      // 300 ms into the quiet time and unheard, by its handling it would be 1400 ms in and heard.
      const auto at = t0 + std::chrono::milliseconds(s.ms + s.late);
      const auto stamp = std::uint64_t(s.ms);
      // Only key events carry a stamp, so the other steps are left out. This goes before the
      // switch because the press about to be judged also counts as a key seen.
      if (s.op == Op::elsewhere || s.op == Op::press || s.op == Op::repeat || s.op == Op::release)
        FreshKeys::key_seen(stamp, at);
      switch (s.op) {
        case Op::cover:
          // Takes no time, since the quiet time is not measured from here. Covering also drops a
          // press already heard: in the last story Space goes down at 0, the cover comes at 50,
          // and the release at 1500 is unheard.
          keys.covered();
          break;
        case Op::uncover:
          keys.uncovered(at);
          break;
        case Op::focus:
          // Only the first focus after an uncover starts the quiet time. With focus at 100 and
          // again at 1500, a press at 1600 is heard; had the second one counted, it would fall 100
          // ms into a new quiet time.
          keys.focus_in(at);
          break;
        case Op::elsewhere:
          // The question's own object is not asked, so there is nothing to expect here. The record
          // is what lets later unmarked release and press pairs be known as repeats of this press.
          FreshKeys::pressed_anywhere(s.key, stamp);
          break;
        case Op::press:
          // Recorded before the question judges it, the same order as for a repeat and in the test
          // below.
          FreshKeys::pressed_anywhere(s.key, stamp);
          EXPECT_EQ(keys.press(s.key, false, stamp, at), s.heard);
          break;
        case Op::repeat:
          FreshKeys::pressed_anywhere(s.key, stamp);
          EXPECT_EQ(keys.press(s.key, true, stamp, at), s.heard);
          break;
        case Op::release:
          // A release is judged by what became of its press, so it takes no handled time. A second
          // release after one press is unheard, as the Space row at 1060 shows.
          EXPECT_EQ(keys.release(s.key, false, stamp), s.heard);
          break;
      }
    }
  }
}

// A press the window gets to late (busy meanwhile) is judged by when it was pressed: one
// stamped within the quiet time is unheard whenever it is handled, one stamped after it is
// heard once, its repeats not. The desktop's clock is told by the desktop where it can be
// asked, else by the keys seen before; with neither, nothing tells when the press was
// pressed, and it goes by when it was handled.
TEST(FreshKeys, APressHandledLateIsJudgedByWhenItWasPressed) {
  using ms = std::chrono::milliseconds;
  // Far enough from zero that a key five minutes earlier, at 700'000, still gives a positive time
  // for the unsigned stamp.
  const FreshKeys::Clock::time_point t{ms(1'000'000)};  // the focus comes back: the quiet time begins
  // The desktop's clock, on which the keys are stamped: its own origin.
  const auto stamp_of = [](FreshKeys::Clock::time_point at) {
    // The shift of 7'000'000 makes a stamp useless as a clock time until the distance between the
    // clocks is known: a press at t + 200 is stamped 8'000'200.
    return std::uint64_t(std::chrono::duration_cast<ms>(at.time_since_epoch()).count()) + 7'000'000;
  };
  struct Seen {
    const char* what;
    std::vector<std::pair<int, int>> keys;  // each key seen before: pressed, handled (ms from t)
  };
  // In the third row the two keys suggest different distances between the clocks: 7'000'000 from
  // the prompt one, 6'999'100 from the one handled 900 ms late. Trusting the late one would place
  // a press made at +200 at +1100, past the quiet time, and wrongly let it through.
  const Seen seen[] = {
      {"the last key seen five minutes before", {{-300'000, -300'000}}},
      {"the last key seen just before", {{-50, -50}}},
      {"the last key seen just before, got to late itself (one before it at once)", {{-5000, -5000}, {-1000, -100}}},
      {"no key seen", {}},
  };
  struct Press {
    int pressed, handled;
  };
  // All six are handled after the quiet time, so judging by handling alone would let each through.
  // The first four were pressed inside it and the last two after it.
  const Press presses[] = {{200, 1800}, {200, 2200}, {600, 1800}, {600, 2200}, {1200, 1800}, {1200, 2200}};
  for (const bool desktop_asked : {true, false})
    for (const Seen& before : seen)
      for (const Press& p : presses) {
        SCOPED_TRACE(std::string(desktop_asked ? "the desktop asked, " : "the desktop not asked, ") + before.what +
                     ", pressed at +" + std::to_string(p.pressed) + " ms, handled at +" + std::to_string(p.handled));
        FreshKeys::Clock::time_point now = t;
        // Nothing told of the desktop's clock yet (a new clock forgets it).
        FreshKeys::use_clock([&now] { return now; });
        // A null function stands for a desktop that cannot be asked. The other reads `now` at the
        // moment of the call, so both clocks move together.
        FreshKeys::use_desktop_clock(desktop_asked ? std::function([&] { return std::optional(stamp_of(now)); })
                                                   : nullptr);
        // What the window's own filter tells of every key event, as it gets to it.
        const auto seen_as_handled = [&](std::uint64_t stamp, FreshKeys::Clock::time_point handled) {
          // `now` moves first, so that a clock read during `key_seen` agrees with the handled time
          // passed to it.
          now = handled;
          FreshKeys::key_seen(stamp, handled);
        };
        for (const auto& [pressed, handled] : before.keys) seen_as_handled(stamp_of(t + ms(pressed)), t + ms(handled));
        FreshKeys keys;
        keys.covered();
        now = t - ms(10);
        keys.uncovered(now);
        now = t;
        keys.focus_in(now);

        // `kSettle` is compared as a count of milliseconds, and a press exactly at its end counts
        // as after.
        const bool pressed_after = p.pressed >= FreshKeys::kSettle.count();
        // For a press at +200 handled at +1800, either source of the desktop's time gives unheard.
        // With neither, it is placed at +1800 and heard.
        const bool heard = desktop_asked || !before.keys.empty() ? pressed_after : true;
        const std::uint64_t stamp = stamp_of(t + ms(p.pressed));
        seen_as_handled(stamp, t + ms(p.handled));
        FreshKeys::pressed_anywhere(kEnter, stamp);
        EXPECT_EQ(keys.press(kEnter, false, stamp, now), heard);
        // Held on: the desktop repeats it, unheard; let go, its release is heard as its press was.
        seen_as_handled(stamp + 500, now + ms(500));
        FreshKeys::pressed_anywhere(kEnter, stamp + 500);
        // The repeat must stay unheard even though it comes after the quiet time and, in some
        // rounds, follows a press that was heard.
        EXPECT_FALSE(keys.press(kEnter, true, stamp + 500, now));
        seen_as_handled(stamp + 600, now + ms(100));
        EXPECT_EQ(keys.release(kEnter, false, stamp + 600), heard);
      }
  // Both hooks hold references to variables of this test, so they must be replaced before it ends.
  // The checks above are EXPECTs, which carry on after a failure, so these lines are still
  // reached.
  FreshKeys::use_clock({});
  FreshKeys::use_desktop_clock({});
}

// Escape, Tab and the other keys that don't activate a button must stay outside the filter, or the
// question could not be dismissed or moved through during the quiet time.
TEST(FreshKeys, OnlyTheKeysThatPressAreHeldBack) {
  const struct {
    int key;
    bool held_back;
  } cases[] = {{Qt::Key_Return, true}, {Qt::Key_Enter, true},    {Qt::Key_Space, true}, {Qt::Key_Escape, false},
               {Qt::Key_Tab, false},   {Qt::Key_Backtab, false}, {Qt::Key_A, false},    {Qt::Key_Down, false}};
  for (const auto& c : cases) EXPECT_EQ(FreshKeys::presses(c.key), c.held_back) << c.key;
}

}  // namespace
}  // namespace zz::ui
