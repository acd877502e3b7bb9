// Scheduled messages: the target moment, its wall-clock text and offset across zones and
// daylight-saving changes, the 60 s rule, the text limits and the composer around a request.

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "messages/schedule.h"
#include "messages_harness.h"
#include "support/in_zone.h"

namespace zz::messages::test {
namespace {

using std::chrono::system_clock;
using zz::test::InZone;

// The fields are UTC whatever zone a test has set, so one moment can be written once and read in
// any zone. Milliseconds are added separately because a time_t holds whole seconds.
system_clock::time_point utc(int y, int mo, int d, int h, int mi, int s = 0, int ms = 0) {
  return system_clock::from_time_t(zz::test::utc_time(y, mo, d, h, mi, s)) + std::chrono::milliseconds(ms);
}

// POSIX zone strings count the offset west of UTC as positive, the reverse of the offsets expected
// below: "-5" is +300 minutes and "3:30" is -210.
constexpr const char* kPlus5 = "ZZA-5";
constexpr const char* kMinus330 = "ZZB3:30";
// Summer time runs from the last Sunday of March at 02:00, the default hour when the rule names
// none, to the last Sunday of October at 03:00 summer time.
constexpr const char* kBerlin = "CET-1CEST,M3.5.0,M10.5.0/3";

TEST(Schedule, KeysTimesAndZones) {
  struct Case {
    const char* name;
    const char* zone;
    system_clock::time_point now;
    const char* key;
    // nullopt: the key gives no target, and then offset and label are not compared.
    std::optional<std::string> at;
    int offset;
    const char* label;
  };
  // "tonight" needs more than 60 s of lead: at 19:58:59 the target is 61 s away and accepted, at
  // 19:59:00 it is exactly 60 s away and refused. The "h" keys add real time, not wall-clock time.
  // In spring 23:30 UTC is 00:30 in Berlin, and three hours later it is 04:30, not 03:30. In
  // autumn 00:30 UTC is 02:30 summer time, and an hour later the clock reads 02:30 again, so only
  // the offset, 60 instead of 120, tells the two apart.
  const Case cases[] = {
      {"h1 keeps the minute, drops seconds", kPlus5, utc(2026, 5, 1, 9, 20, 31, 250), "h1", "2026-05-01T15:20:00", 300,
       "через 1 час"},
      {"h1 at 23:30 is tomorrow", kMinus330, utc(2026, 5, 2, 3, 0), "h1", "2026-05-02T00:30:00", -210, "через 1 час"},
      {"h3 at 23:30", kMinus330, utc(2026, 5, 2, 3, 0), "h3", "2026-05-02T02:30:00", -210, "через 3 часа"},
      {"tomorrow at a month end", kPlus5, utc(2026, 1, 31, 5, 0), "tomorrow", "2026-02-01T09:00:00", 300, "завтра в 9:00"},
      {"tomorrow at a year end", kMinus330, utc(2027, 1, 1, 2, 0), "tomorrow", "2027-01-01T09:00:00", -210,
       "завтра в 9:00"},
      {"tonight at 19:58:59", kPlus5, utc(2026, 5, 1, 14, 58, 59), "tonight", "2026-05-01T20:00:00", 300,
       "сегодня в 20:00"},
      {"tonight at 19:59:00", kPlus5, utc(2026, 5, 1, 14, 59, 0), "tonight", std::nullopt, 0, ""},
      {"tonight at 21:00", kPlus5, utc(2026, 5, 1, 16, 0), "tonight", std::nullopt, 0, ""},
      {"unknown key", kPlus5, utc(2026, 5, 1, 9, 0), "h2", std::nullopt, 0, ""},
      {"list is no time", kPlus5, utc(2026, 5, 1, 9, 0), "list", std::nullopt, 0, ""},
      // Berlin, spring change (29 March 2026): the offset is the one in force at the target.
      {"spring: tomorrow from the winter evening", kBerlin, utc(2026, 3, 28, 21, 0), "tomorrow", "2026-03-29T09:00:00",
       120, "завтра в 9:00"},
      {"spring: three real hours over the gap", kBerlin, utc(2026, 3, 28, 23, 30), "h3", "2026-03-29T04:30:00", 120,
       "через 3 часа"},
      {"spring: tonight on the change day", kBerlin, utc(2026, 3, 29, 8, 0), "tonight", "2026-03-29T20:00:00", 120,
       "сегодня в 20:00"},
      // Berlin, autumn change (25 October 2026).
      {"autumn: tomorrow from the summer evening", kBerlin, utc(2026, 10, 24, 20, 0), "tomorrow", "2026-10-25T09:00:00",
       60, "завтра в 9:00"},
      {"autumn: one real hour into the repeated hour", kBerlin, utc(2026, 10, 25, 0, 30), "h1", "2026-10-25T02:30:00",
       60, "через 1 час"},
  };
  for (const Case& c : cases) {
    // Set before the call, since schedule_target gets only the key and the moment and no zone.
    InZone zone(c.zone);
    const std::optional<ScheduleTarget> t = schedule_target(c.key, c.now);
    // Once this holds, a present t means a present c.at, so both can be dereferenced below.
    ASSERT_EQ(t.has_value(), c.at.has_value()) << c.name;
    if (!t) continue;
    EXPECT_EQ(t->scheduled_at, *c.at) << c.name;
    EXPECT_EQ(t->utc_offset_minutes, c.offset) << c.name;
    EXPECT_EQ(t->label, c.label) << c.name;
  }
}

TEST(Schedule, TextLimitsAndTheRequest) {
  InZone zone(kPlus5);
  std::string cyrillic, astral;
  // The limit counts characters, not bytes or UTF-16 units: 2000 of these letters take 4000 bytes
  // in UTF-8, and 2000 of the emoji take 8000 bytes or 4000 UTF-16 units.
  for (int i = 0; i < 2000; ++i) cyrillic += "ж", astral += "😀";
  struct Case {
    const char* name;
    std::string text;
    const char* toast;  // empty: sent
    // The text expected in the request, with outer blanks removed. Trimming comes before counting:
    // the astral case types 2003 characters and still passes.
    std::string sent;
  } cases[] = {
      {"two spaces", "  ", "Сначала напишите сообщение", ""},
      {"2000 Cyrillic letters", cyrillic, "", cyrillic},
      {"2001 Cyrillic letters", cyrillic + "ж", "Отложенное сообщение — до 2000 символов", ""},
      {"2000 astral characters", "  " + astral + "\n", "", astral},
      {"2001 astral characters", astral + "😀", "Отложенное сообщение — до 2000 символов", ""},
  };
  for (const Case& c : cases) {
    MessagesFixture f;
    f.loop.wall = utc(2026, 5, 1, 9, 20, 31, 250);
    f.open_with("c1", Json::array());
    f.api->reply("POST /messages/scheduled", Json::object());
    // Drops the page request made by opening the chat, so that the counts below cover scheduling
    // alone.
    f.api->clear();
    f.type(c.text);
    f.view.clear_calls();
    f.feature->on_schedule_menu("h1");
    f.loop.run_posted();
    if (*c.toast) {
      EXPECT_EQ(f.host.toasts.back(), c.toast) << c.name;
      EXPECT_TRUE(f.api->sent().empty()) << c.name;
      EXPECT_FALSE(f.view.was_set("composer_text")) << c.name;  // the typed text stays
      continue;
    }
    ASSERT_EQ(f.api->sent().size(), 1u) << c.name;
    // The time text names no zone, so the offset must go with it: 15:20 at +300 is 10:20 UTC.
    EXPECT_EQ(f.api->sent()[0].body, (Json{{"chatId", "c1"},
                                           {"clientUtcOffsetMinutes", 300},
                                           {"messageText", c.sent},
                                           {"scheduledAt", "2026-05-01T15:20:00"}}))
        << c.name;
    EXPECT_EQ(f.view.composer_text(), "") << c.name;
    EXPECT_EQ(f.host.toasts.back(), "Сообщение будет отправлено через 1 час") << c.name;
  }
}

TEST(Schedule, TooSoonOrNoChatSendsNothing) {
  InZone zone(kPlus5);
  MessagesFixture f;
  f.type("позже");
  f.feature->on_schedule_menu("h1");  // no chat open
  EXPECT_TRUE(f.api->sent().empty());
  f.open_with("c1", Json::array());
  f.api->clear();
  f.loop.wall = utc(2026, 5, 1, 14, 59, 30);  // 19:59:30 local
  // Typed again because opening a chat fills the composer from that chat's own draft. With text
  // present, the time is the only reason left to refuse.
  f.type("позже");
  f.view.clear_calls();
  f.feature->on_schedule_menu("tonight");
  EXPECT_TRUE(f.api->sent().empty());
  EXPECT_FALSE(f.view.was_set("composer_text"));
  // A target that is too near is refused without a word, unlike a blank or overlong text.
  EXPECT_TRUE(f.host.toasts.empty());
}

TEST(Schedule, FailureReturnsTheTextOnlyIntoAnEmptyComposerOfTheSameChat) {
  InZone zone(kPlus5);
  struct Case {
    const char* name;
    // Runs after the request is made and before its answer is handled.
    std::function<void(MessagesFixture&)> meanwhile;
    const char* restored;  // the text put back, or nullptr: the field is left as it is
  };
  const std::vector<Case> cases = {
      {"nothing typed", [](MessagesFixture&) {}, "запланированный текст"},
      {"new text typed", [](MessagesFixture& f) { f.type("новое"); }, nullptr},
      {"another chat opened", [](MessagesFixture& f) { f.feature->open_chat("c2"); }, nullptr},
  };
  for (const Case& c : cases) {
    MessagesFixture f;
    f.open_with("c1", Json::array());
    f.api->reply("GET /chats/c2/messages", Json::array());
    f.api->fail("POST /messages/scheduled", api::ApiError::http(400, Json{{"error", "слишком рано"}}));
    f.type("запланированный текст");
    // This key needs no fixed clock: 9:00 of the next day is at least nine hours away, well past
    // the 60 s rule.
    f.feature->on_schedule_menu("tomorrow");
    // The draft and the field are emptied at once, without waiting for the answer.
    EXPECT_EQ(f.feature->drafts().count("c1"), 0u);
    EXPECT_EQ(f.view.composer_text(), "") << c.name;
    c.meanwhile(f);
    // Forgets what the step above wrote to the view, so a recorded composer write can only come
    // from handling the failure.
    f.view.clear_calls();
    f.loop.run_posted();
    if (c.restored) {
      EXPECT_EQ(f.view.composer_text(), c.restored) << c.name;
    } else {
      EXPECT_FALSE(f.view.was_set("composer_text")) << c.name;
    }
    // The error is shown in every case, even when the text is not put back or another chat is
    // open.
    EXPECT_EQ(f.host.toasts.back(), "Не удалось запланировать: слишком рано") << c.name;
  }
}

}  // namespace
}  // namespace zz::messages::test
