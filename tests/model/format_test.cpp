#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <limits>
#include <ctime>
#include <string>
#include <vector>

#include "model/format.h"
#include "support/in_zone.h"

namespace zz::model {
namespace {

using zz::test::InZone;

std::time_t utc(int y, int mo, int d, int h, int mi) { return zz::test::utc_time(y, mo, d, h, mi); }

TEST(FormatLocalTime, OtherDaysShowDayAndMonthInLocalTime) {
  const std::time_t long_ago = utc(2001, 1, 1, 12, 0);
  struct Case {
    const char* zone;
    std::string time;
    std::string short_text, long_text;
  };
  const Case cases[] = {
      {"<+03>-3", "2024-05-01T22:30:15.123Z", "02.05", "02.05 01:30"},
      {"<-05>5", "2024-05-01T22:30:15.123Z", "01.05", "01.05 17:30"},
      {"UTC0", "2024-05-01 22:30:15", "01.05", "01.05 22:30"},  // space instead of T
      {"UTC0", "2024-05-01T07:05:09", "01.05", "01.05 07:05"},
      // The offset of the date itself counts, not today's.
      {"CET-1CEST,M3.5.0,M10.5.0/3", "2024-07-10T10:00:00Z", "10.07", "10.07 12:00"},
      {"CET-1CEST,M3.5.0,M10.5.0/3", "2024-01-10T10:00:00Z", "10.01", "10.01 11:00"},
      {"<+03>-3", "2024-12-31T23:59:59Z", "01.01", "01.01 02:59"},
      {"<+03>-3", "2024-+5-01T10:00:00Z", "01.05", "01.05 13:00"},  // plus sign for a digit
      // Dates the calendar refuses are shown as they came, without conversion.
      {"<+03>-3", "2024-13-01T10:00:00Z", "01.13", "01.13 10:00"},
      {"<+03>-3", "2024-04-31T10:00:00Z", "31.04", "31.04 10:00"},
      {"<+03>-3", "2023-02-29T10:00:00Z", "29.02", "29.02 10:00"},
      {"<+03>-3", "2024-02-29T22:00:00Z", "01.03", "01.03 01:00"},
      {"<+03>-3", "1500-06-01T10:00:00Z", "01.06", "01.06 10:00"},
      {"<+03>-3", "2024-06-01T24:00:00Z", "01.06", "01.06 24:00"},
  };
  for (const Case& c : cases) {
    InZone zone(c.zone);
    EXPECT_EQ(format_local_time_at(c.time, true, long_ago), c.short_text) << c.zone << " " << c.time;
    EXPECT_EQ(format_local_time_at(c.time, false, long_ago), c.long_text) << c.zone << " " << c.time;
  }
}

TEST(FormatLocalTime, TodayShowsOnlyHourAndMinute) {
  struct Case {
    const char* zone;
    std::string time;
    std::time_t now;
    std::string text;
  };
  const Case cases[] = {
      {"<+03>-3", "2024-05-01T08:07:00Z", utc(2024, 5, 1, 20, 0), "11:07"},
      // Still the day before in UTC, already today locally.
      {"<+14>-14", "2024-05-01T15:00:00Z", utc(2024, 5, 2, 0, 0), "05:00"},
      {"<-10>10", "2024-05-02T03:00:00Z", utc(2024, 5, 1, 20, 0), "17:00"},
      // The same local clock time on another day is not today.
      {"<+03>-3", "2024-04-30T08:07:00Z", utc(2024, 5, 1, 20, 0), "30.04"},
      {"<+03>-3", "2023-05-01T08:07:00Z", utc(2024, 5, 1, 20, 0), "01.05"},
  };
  for (const Case& c : cases) {
    InZone zone(c.zone);
    EXPECT_EQ(format_local_time_at(c.time, true, c.now), c.text) << c.zone << " " << c.time;
  }
}

TEST(FormatLocalTime, NowOnTheSystemClockIsToday) {
  InZone zone("<+05>-5");
  const std::time_t now = std::time(nullptr);
  std::tm utc_now{};
  ::gmtime_r(&now, &utc_now);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S.000Z", &utc_now);
  const std::string shown = format_local_time(text, false);
  // Five hours east of UTC, on today's date: only "HH:MM".
  ASSERT_EQ(shown.size(), 5u) << shown;
  EXPECT_EQ(std::stoi(shown.substr(0, 2)), (utc_now.tm_hour + 5) % 24);
  EXPECT_EQ(std::stoi(shown.substr(3, 2)), utc_now.tm_min);
}

TEST(FormatLocalTime, TextsThatAreNotTimesGiveNothing) {
  InZone zone("UTC0");
  const std::time_t now = utc(2024, 5, 1, 12, 0);
  const std::string cases[] = {
      "",
      "2024-05-01T10:20",          // 16 characters, no seconds
      "2024-05-01T10:20:3",        // 18 bytes
      "2024-0x-01T10:20:30Z",
      "2024-05-01T10:20:+Z",       // a plus sign needs a digit after it
      "2024-05-01Т10:20:30Z",      // a two-byte letter shifts the fields
      "yesterday at noon, maybe",
      " 2024-05-01T10:20:30Z",
      "-024-05-01T10:20:30Z",
  };
  for (const std::string& c : cases) EXPECT_EQ(format_local_time_at(c, true, now), "") << c;
}

// Only the digits of the fields are read: the separators and what follows the seconds are
// not checked, and a year may start with a plus sign (such dates stay as they came).
TEST(FormatLocalTime, FieldsAreReadWhereTheyStand) {
  InZone zone("UTC0");
  const std::time_t now = utc(2024, 5, 1, 12, 0);
  struct Case {
    std::string time, shown;
  };
  const Case cases[] = {
      {"2024-05-01T10:20:30Z", "10:20"},
      {"2024-05-01T10:20:30", "10:20"},
      {"2024/05/01 10.20.30 and more", "10:20"},
      {"2024-04-30T23:59:59.999Z", "30.04"},
      {"+024-05-01T10:20:30Z", "01.05"},
      {"2024-+5-01T10:20:30Z", "10:20"},
      {"2024-05-01T1:20:30Z", ""},
      {"2024-05-01T10:20:3aZ", ""},
      {"2024-05-01T10:20:+aZ", ""},
      {"2024-05-01T10:2/:30Z", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(format_local_time_at(c.time, true, now), c.shown) << c.time;
    zz::model::LocalTimeFormatter list(now);
    EXPECT_EQ(list.format(c.time, true), c.shown) << c.time;
  }
}

std::string service_time(std::time_t t) {
  std::tm tm{};
  ::gmtime_r(&t, &tm);
  char text[40];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S.000Z", &tm);
  return text;
}

// The list formatter gives the one-by-one texts for every time, in zones with summer time
// (changes at night, at midnight, by half an hour, south of the equator, "negative" summer
// time), far from UTC and from the zone data, over the days around each change, the turn of
// the year and a leap day, seen from "now" on such days too; one formatter serves a whole
// zone's times, as it serves a whole list.
TEST(LocalTimeFormatter, SameTextsAsFormattingEachTime) {
  struct Zone {
    const char* rule;
    std::vector<std::time_t> around;  // moments whose neighbourhood is walked
  };
  // The turn of a year, a leap day, and a day that shares a cache slot with the first.
  const std::vector<std::time_t> year_edges = {utc(2023, 12, 31, 12, 0), utc(2024, 2, 29, 0, 0),
                                               utc(2023, 12, 31, 12, 0) + 1024 * 86400};
  auto with = [&](std::vector<std::time_t> extra) {
    extra.insert(extra.end(), year_edges.begin(), year_edges.end());
    return extra;
  };
  const std::vector<Zone> zones = {
      {"UTC0", with({})},
      {"CET-1CEST,M3.5.0,M10.5.0/3", with({utc(2024, 3, 31, 1, 0), utc(2024, 10, 27, 1, 0)})},
      {"EST5EDT,M3.2.0,M11.1.0", with({utc(2024, 3, 10, 7, 0), utc(2024, 11, 3, 6, 0)})},
      {"<+1030>-10:30<+11>-11,M10.1.0,M4.1.0", with({utc(2024, 4, 6, 15, 0), utc(2024, 10, 5, 15, 30)})},
      {"<-0330>3:30<-0230>,M3.2.0,M11.1.0", with({utc(2024, 3, 10, 5, 30), utc(2024, 11, 3, 4, 30)})},
      {"IST-1GMT0,M10.5.0,M3.5.0/1", with({utc(2024, 3, 31, 1, 0), utc(2024, 10, 27, 1, 0)})},
      {"<-03>3<-02>,M10.1.0/0,M2.3.0/0", with({utc(2023, 10, 1, 3, 0), utc(2024, 2, 18, 2, 0)})},
      {"<+0545>-5:45", with({})},
      {"<+14>-14", with({})},
      {"<-12>12", with({})},
      // From the zone data when the system has it (else they act as UTC, still compared).
      {"Europe/Moscow", with({utc(2011, 3, 26, 23, 0), utc(2014, 10, 25, 22, 0)})},
      {"Pacific/Apia", with({utc(2011, 12, 30, 10, 0)})},
      {"Australia/Lord_Howe", with({utc(2024, 4, 6, 15, 0)})},
      {"Asia/Gaza", with({utc(2024, 4, 20, 0, 0)})},
  };
  for (const Zone& z : zones) {
    InZone zone(z.rule);
    std::vector<std::string> texts = {"1601-01-01T00:00:00Z", "1969-12-31T23:59:59Z", "1970-01-01T00:00:00Z",
                                      "9999-12-31T23:59:59Z", "2024-13-01T10:00:00Z", "2024-04-31T10:00:00Z",
                                      "2024-06-01T24:00:00Z", "no time", ""};
    for (std::time_t mid : z.around)
      for (std::time_t t = mid - 2 * 86400; t <= mid + 2 * 86400; t += 7 * 60 + 13) texts.push_back(service_time(t));
    std::vector<std::time_t> nows = z.around;
    nows.push_back(utc(2001, 1, 1, 12, 0));
    for (std::time_t now : nows) {
      zz::model::LocalTimeFormatter list(now);
      for (const std::string& text : texts) {
        for (bool short_form : {true, false}) {
          ASSERT_EQ(list.format(text, short_form), format_local_time_at(text, short_form, now))
              << z.rule << " " << text << " now " << now << (short_form ? " short" : " long");
        }
      }
    }
  }
}

TEST(FormatFileSize, UnitsAndRoundingAtTheBoundaries) {
  struct Case {
    std::int64_t bytes;
    std::string text;
  };
  const Case cases[] = {
      {-5, ""},
      {0, ""},
      {1, "1 Б"},
      {1023, "1023 Б"},
      {1024, "1.0 КБ"},
      {1280, "1.2 КБ"},  // 1.25: the half goes to the even digit
      {1331, "1.3 КБ"},
      {1792, "1.8 КБ"},  // 1.75: to the even digit
      {1048575, "1024.0 КБ"},
      {1048576, "1.0 МБ"},
      {1572864, "1.5 МБ"},
      {1073741823, "1024.0 МБ"},
      {1073741824, "1.0 ГБ"},
      {5905580032, "5.5 ГБ"},
      {std::numeric_limits<std::int64_t>::max(), "8589934592.0 ГБ"},
  };
  for (const Case& c : cases) EXPECT_EQ(format_file_size(c.bytes), c.text) << c.bytes;
}

TEST(FormatFileSize, PointSeparatorEvenUnderACommaLocale) {
  // The UI process runs with the user's locale; a Russian one writes decimals with a comma.
  const char* comma = std::setlocale(LC_ALL, "ru_RU.UTF-8");
  if (!comma) comma = std::setlocale(LC_ALL, "de_DE.UTF-8");
  if (!comma) GTEST_SKIP() << "no locale with a decimal comma is installed";
  EXPECT_EQ(format_file_size(1536), "1.5 КБ");
  EXPECT_EQ(duration_text("1,5"), "");
  EXPECT_EQ(duration_text("90.4"), "1:30");
  std::setlocale(LC_ALL, "C");
}

TEST(DurationText, SecondsBecomeMinutesAndSeconds) {
  struct Case {
    std::string in, out;
  };
  const Case cases[] = {
      {"65.4", "1:05"},
      {"59.5", "1:00"},   // halves away from zero
      {"0.5", "0:01"},
      {"0.4", "0:00"},
      {"3600", "60:00"},  // no hour field
      {" 7 ", "0:07"},
      {"+12", "0:12"},
      {"1e2", "1:40"},
      {".5", "0:01"},
      {"1:23", "1:23"},
      {"  01:02:03 \n", "01:02:03"},
      {"abc:def", "abc:def"},
      {"0", ""},
      {"-3", ""},
      {"-0.0", ""},
      {"word", ""},
      {"", ""},
      {"5s", ""},
      {"--5", ""},
      {"+-5", ""},
      {"1e-400", ""},  // reads as 0
      {"1e400", "307445734561825860:15"},  // clamps at the top of the unsigned range
      {"inf", "307445734561825860:15"},
      {"nan", ""},
      {"-inf", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(duration_text(c.in), c.out) << c.in;
}

TEST(FirstLinkInText, FindsTheFirstPlainLink) {
  const std::string long_link = "https://example.org/" + std::string(1980, 'a');  // 2000 bytes
  const std::string longest_link = "https://example.org/" + std::string(1979, 'a');  // 1999 bytes
  struct Case {
    std::string text, link;
  };
  const Case cases[] = {
      {"see https://example.org/page now", "https://example.org/page"},
      {"<https://example.org/a>", "https://example.org/a"},
      {"«http://example.org/b»", "http://example.org/b"},
      {"(\"https://example.org/c\"),", "https://example.org/c"},
      {"go to https://example.org/d.", "https://example.org/d"},
      {"really?! https://example.org/e?!;:", "https://example.org/e"},
      {"(https://example.org/f).", "https://example.org/f)"},  // each strip runs once
      {"http://ab", ""},                  // 9 bytes
      {"http://abcd", "http://abcd"},     // 11 bytes
      {"https://", ""},
      {"www.example.org", ""},
      {"HTTPS://EXAMPLE.ORG", ""},
      {"ftp://example.org/x https://example.org/y", "https://example.org/y"},
      {"one\u00a0https://example.org/nbsp\u2003two", "https://example.org/nbsp"},
      {long_link + " https://example.org/short", "https://example.org/short"},
      {longest_link, longest_link},
      {"no links here", ""},
      {"", ""},
      {"\xffhttps://x.y \xab", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(first_link_in_text(c.text), c.link) << c.text.substr(0, 60);
}

}  // namespace
}  // namespace zz::model
