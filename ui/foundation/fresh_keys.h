#pragma once

// The keys an answer that cannot be taken back listens to (a question that deletes a chat,
// clears a history, leaves a group): only a key pressed for it, while it is shown and holds
// the keys.
//
// Two kinds of key reach such a question without being meant for it:
// - a key held down before it showed (Enter held on the menu entry that asks it, or on a call
//   button while the question waits behind the call screen): the desktop repeats it after its
//   delay, and each repeat is a press the question would take. A repeat never answers, nor
//   does the release of a press the question did not let through. On some desktops a repeat
//   comes as a release and a press stamped with the same time, which the toolkit marks as a
//   repeat only when the press is already waiting as it reads the release; a busy window
//   misses it. A press stamped with the time of its key's last release is a repeat however it
//   is marked (no hand lets a key go and presses it again within the same millisecond), unless
//   that release came within a few milliseconds of its own press: a tap sent by a program (a
//   test, an input tool), which may send the next one at once. The desktop repeats a held key
//   some tens of times a second, so a repeat's release comes long after the press before it.
// - a fresh press meant for something that went just before it landed: the other side hangs
//   up as the user presses «Завершить» or «Принять», the call screen goes, and the press lands
//   on the question that was waiting behind it. Nothing in the key tells it apart from a press
//   meant for the question; only its time does. A press goes down a reaction time after the
//   user decided on it, and a person cannot take back a press already under way: one aimed at
//   the call lands up to half a second after the screen changed. A question that gets the
//   keys back from an overlay that covered it therefore hears no press for a second after the
//   focus came back into it: twice that time, and less than anyone needs to see what is asked
//   and decide. The quiet time is the user's: a press goes by when it was pressed (its stamp,
//   read on the desktop's clock as the desktop or the keys seen tell it), not by when a busy
//   window got to it, which may be over a second later. A question opened by the user's own
//   key or click shows because of what was just pressed, and hears the next fresh press at
//   once. The window beneath the call screen
//   is heard the same way once the screen goes with nothing left over it: the Enter meant for
//   «Завершить» lands in the composer, whose draft it would send.
// The keys that answer are those that press (Enter, Return, Space); Escape and Tab stay
// free, so the user can always back out.

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace zz::ui {

class FreshKeys {
 public:
  using Clock = std::chrono::steady_clock;
  // How long a question that got the keys back hears no press.
  static constexpr std::chrono::milliseconds kSettle{1000};
  // A release this soon after its own press is a program's tap, never a repeat's.
  static constexpr std::uint64_t kTapMs = 10;
  // A press stamped this long before the quiet time began is on another clock than the keys
  // seen before it (a desktop's clock started again, a test's own stamps): its stamp tells
  // nothing, only when it was handled.
  static constexpr std::uint64_t kStampsAgreeMs = 10000;

  // Whether `key` (a Qt::Key) is one that presses, which the rule holds back.
  static bool presses(int key);

  // Another overlay holds the keys over the question (the call screen).
  void covered();
  // The overlay over it went at `now`; the focus comes back into the question meanwhile.
  void uncovered(Clock::time_point now);
  // The focus came into the question at `now`: after an uncovering, the quiet time runs from
  // here.
  void focus_in(Clock::time_point now);

  // A press of `key` reaches the question at `now`, stamped `stamp` (the event's time in ms,
  // 0 when it has none): true when it may act on it.
  bool press(int key, bool auto_repeat, std::uint64_t stamp, Clock::time_point now);
  // A release of `key` reaches it: true when its press was let through (a button that clicks
  // on the release: Space). Told also of releases while the focus is not yet back in it.
  bool release(int key, bool auto_repeat, std::uint64_t stamp);

  // A press of `key` stamped `stamp` reached the application, wherever it went (the window's
  // keyboard helpers tell every one): a release right after it is a tap's.
  static void pressed_anywhere(int key, std::uint64_t stamp);
  // A key event stamped `stamp` reached the application at `now`: how the desktop's clock
  // reads against ours. The quiet time is kept on both.
  static void key_seen(std::uint64_t stamp, Clock::time_point now);

  // The clock the window's traps read (steady_clock's when none was given); a test gives one
  // of its own to step over the quiet time without waiting.
  static Clock::time_point now();
  static void use_clock(std::function<Clock::time_point()> clock);
  // What the desktop's clock of key stamps reads now (none when it cannot be asked), asked
  // as a quiet time begins: the program gives the desktop's, a test one of its own.
  static void use_desktop_clock(std::function<std::optional<std::uint64_t>()> clock);

 private:
  bool covered_ = false;
  bool focus_coming_ = false;
  void quiet_from(Clock::time_point now);

  std::optional<Clock::time_point> quiet_until_;
  std::vector<int> down_;  // keys whose press was let through, not yet released
  struct Release {
    int key;
    std::uint64_t stamp;
    bool tap;  // within kTapMs of its own press: a program's tap
  };
  std::vector<Release> released_;  // each key's last release
};

}  // namespace zz::ui
