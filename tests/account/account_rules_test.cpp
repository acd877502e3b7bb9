// Profile reading, edit-form rules, privacy rows, sessions, two-step answers and the blocked
// list: the pure rules behind the account settings.

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "account/preferences.h"
#include "account/privacy.h"
#include "account/profile.h"
#include "account/security.h"

namespace zz::account {
namespace {

// Exceptions are off, so malformed text gives a discarded value instead of a throw; a typo in a
// test literal then shows as a failed expectation.
Json body(const char* text) { return Json::parse(text, nullptr, false); }

// Times are shown in local time; the tests run in UTC with a fixed "now".
class UtcClock : public ::testing::Test {
 protected:
  // TZ belongs to the whole process and is not put back, so tests that run later in the same
  // process see UTC too.
  void SetUp() override {
    setenv("TZ", "UTC", 1);
    // The C library takes up the changed TZ here; without this call localtime_r, for one, may go
    // on using the old zone.
    tzset();
  }
  // 2026-03-10 12:00:00 UTC
  static constexpr std::time_t kNow = 1773144000;
};

// The expected column holds either the request body or the error text. Rows with two broken fields
// fix the order of the rules: "Я" with "ab" reports the name, "ab" with a 301-letter bio reports
// the handle, so the bio is judged last.
TEST(ProfileEdit, FirstBrokenRuleWins) {
  struct Case {
    const char* name;
    const char* handle;
    const char* bio;
    // The handle the account has now. "@same" against an entered "same" counts as unchanged, and
    // the body then has no "handle" key.
    const char* current;
    const char* expect;  // body dump or error text
  };
  const std::string bio300(300, 'a');
  const std::string bio301(301, 'a');
  // "ж" takes two bytes in UTF-8, so a limit counted with size() would see 600 here and refuse a
  // bio that is allowed.
  const std::string bio300_cyr = [] { std::string s; for (int i = 0; i < 300; ++i) s += "ж"; return s; }();
  // Name, handle and bio are trimmed, and leading "@" signs are dropped from the handle. The
  // alphabet with "0123456" makes 26 + 7 = 33 characters, one too many; with "012345" it makes 32
  // and passes. An empty handle is left out of the body, while an empty bio is sent as "". Keys
  // stand in alphabetical order, as dump() prints them.
  const Case cases[] = {
      {" Я ", "", "", "", "Имя — хотя бы 2 символа"},
      {"Ян", "", "", "", R"({"bio":"","username":"Ян"})"},
      {" Ян ", "@@new_handle", " о себе ", "@old", R"({"bio":"о себе","handle":"new_handle","username":"Ян"})"},
      {"Ян", "same", "", "@same", R"({"bio":"","username":"Ян"})"},
      {"Ян", "ab", "", "", "Ссылка: 3–32 символа, латиница, цифры и _"},
      {"Ян", "abcdefghijklmnopqrstuvwxyz0123456", "", "", "Ссылка: 3–32 символа, латиница, цифры и _"},
      {"Ян", "abcdefghijklmnopqrstuvwxyz012345", "", "", R"({"bio":"","handle":"abcdefghijklmnopqrstuvwxyz012345","username":"Ян"})"},
      {"Ян", "имя", "", "", "Ссылка: 3–32 символа, латиница, цифры и _"},
      {"Ян", "a-b", "", "", "Ссылка: 3–32 символа, латиница, цифры и _"},
      {"Я", "ab", "", "", "Имя — хотя бы 2 символа"},
      {"Ян", "ab", bio301.c_str(), "", "Ссылка: 3–32 символа, латиница, цифры и _"},
      {"Ян", "", bio301.c_str(), "", "«О себе» — не больше 300 символов"},
  };
  for (const auto& c : cases) {
    auto r = check_profile_edit(c.name, c.handle, c.bio, c.current);
    // One comparison serves both outcomes: the dumped body if there is one, otherwise the error.
    // The left side is a std::string, so the text is compared and not the pointers.
    EXPECT_EQ(r.body ? r.body->dump() : r.error, c.expect) << c.name << "|" << c.handle;
  }
  EXPECT_TRUE(check_profile_edit("Ян", "", bio300, "").body.has_value());
  // Counted in characters, not bytes: 300 Cyrillic letters are 600 bytes.
  EXPECT_TRUE(check_profile_edit("Ян", "", bio300_cyr, "").body.has_value());
  EXPECT_FALSE(check_profile_edit("Ян", "", bio300_cyr + "ж", "").body.has_value());
}

// The limits count characters: 50 times "ё" is 100 bytes and 255 times "д" is 510 bytes, and both
// are accepted. One letter more of either is refused.
TEST(GroupEdit, TitleAndDescriptionLimits) {
  std::string title50, desc255;
  for (int i = 0; i < 50; ++i) title50 += "ё";
  for (int i = 0; i < 255; ++i) desc255 += "д";
  struct Case {
    std::string title;
    std::string description;
    const char* error;  // empty: accepted
  };
  // The third title is a space, a no-break space and a tab. All three are trimmed, which leaves 0
  // characters, below the minimum of 1. An empty description is no error of its own: in the second
  // and third rows the title is what fails.
  const Case cases[] = {
      {title50, desc255, ""},
      {title50 + "ё", "", "Название — от 1 до 50 символов"},
      {" \u00a0\t", "", "Название — от 1 до 50 символов"},
      {"Г", desc255 + "д", "Описание — не больше 255 символов"},
      {"  Группа  ", "  описание ", ""},
  };
  for (const auto& c : cases) {
    auto r = check_group_edit(c.title, c.description);
    EXPECT_EQ(r.error, c.error) << c.title;
    // The flag and the text must agree: an accepted edit carries no error, a refused one carries
    // its reason.
    EXPECT_EQ(r.ok, std::string(c.error).empty());
  }
  // The caller gets the trimmed texts back, so what was measured is also what can be sent.
  auto trimmed = check_group_edit("  Группа  ", "  описание ");
  EXPECT_EQ(trimmed.title, "Группа");
  EXPECT_EQ(trimmed.description, "описание");
}

using UserProfile = UtcClock;

// The rows rank the sources of the status line: "это вы" for the own profile wins over online, a
// bot wins over online, then comes the last visit, and "был(а) недавно" stands when nothing is
// known.
TEST_F(UserProfile, StatusLineHandleAndAbout) {
  struct Case {
    const char* answer;
    bool own;
    const char* status;
    const char* handle;
  };
  // With "now" at noon on 10 March, a visit the same day reads as the time 09:05 and one on 8
  // March as the date 08.03. Only the boolean true in "isBot" marks a bot; the string "true" does
  // not. If "user" is not an object, the fields are read from the answer itself. A handle is shown
  // with exactly one "@", and an empty one stays empty.
  const Case cases[] = {
      {R"({"user":{"status":"online","role":"bot"}})", false, "бот", ""},
      {R"({"isBot":true,"status":"online"})", false, "бот", ""},
      {R"({"isBot":"true","status":"online"})", false, "в сети", ""},
      {R"({"lastSeen":"2026-03-10T09:05:00.000Z"})", false, "был(а) 09:05", ""},
      {R"({"lastSeen":"2026-03-08T09:05:00.000Z"})", false, "был(а) 08.03", ""},
      {R"({"handle":"@@anna"})", false, "был(а) недавно", "@anna"},
      {R"({"handle":"anna","status":"online"})", true, "это вы", "@anna"},
      {R"({"handle":""})", false, "был(а) недавно", ""},
      {R"({"user":"not an object","handle":"x"})", false, "был(а) недавно", "@x"},
  };
  for (const auto& c : cases) {
    ProfileView v = read_user_profile(body(c.answer), c.own, kNow);
    EXPECT_EQ(v.status, c.status) << c.answer;
    EXPECT_EQ(v.handle, c.handle) << c.answer;
  }
  ProfileView v = read_user_profile(
      body(R"({"user":{"id":7,"customName":"Борис &amp; Ко","bio":"a &lt;b&gt; &amp;lt;","numericId":1042,"birthdayDate":"01.02","avatar":"/uploads/a.jpg"}})"),
      false, kNow);
  // Ids may come as numbers; they are turned into text, here 7 into "7" and 1042 into "1042".
  EXPECT_EQ(v.id, "7");
  EXPECT_EQ(v.name, "Борис & Ко");
  // One level of escaping is removed: "&amp;lt;" stays a visible "&lt;".
  EXPECT_EQ(v.about, "a <b> &lt;");
  EXPECT_EQ(v.numeric_id, "1042");
  EXPECT_EQ(v.birthday, "01.02");
  EXPECT_EQ(v.avatar_url, "/uploads/a.jpg");
}

// The same reader takes {"user": {...}} and a bare user object, an id under "_id" or "id", and a
// name under "name" or "username".
TEST(OwnProfile, UserUnderUserKeyOrTheWholeAnswer) {
  OwnProfile wrapped = read_own_profile(
      body(R"({"user":{"_id":"u1","name":"Демо","avatar":"/a.png","settings":{"privacy":{"online":"nobody"}}}})"));
  EXPECT_EQ(wrapped.id, "u1");
  EXPECT_EQ(wrapped.name, "Демо");
  EXPECT_EQ(wrapped.avatar_url, "/a.png");
  EXPECT_EQ(wrapped.privacy, body(R"({"online":"nobody"})"));

  OwnProfile bare = read_own_profile(body(R"({"id":5,"username":"demo","settings":{}})"));
  EXPECT_EQ(bare.id, "5");
  EXPECT_EQ(bare.name, "demo");
  // Settings without a privacy part give null, the value for which privacy_rows shows the
  // defaults.
  EXPECT_TRUE(bare.privacy.is_null());
}

// An unknown word ("weird"), a value of the wrong type (7) and a missing key all read as the
// default "Все", so a bad stored value does not cost the page a row.
TEST(Privacy, RowsFollowTheStoredValues) {
  Json stored = body(R"({"online":"contacts","bio":"nobody","messages":"permission","calls":"weird","avatar":7})");
  auto rows = privacy_rows(stored);
  // Must stop the test on a mismatch: the loop below indexes the seven expected entries by
  // rows.size().
  ASSERT_EQ(rows.size(), 7u);
  // Rows come in this fixed order, whatever the order of keys in the stored object.
  const std::pair<const char*, const char*> expected[] = {
      {"online", "Мои контакты"}, {"avatar", "Все"},          {"bio", "Никто"},     {"calls", "Все"},
      {"messages", "По запросу"}, {"forwards", "Все"},        {"groupInvites", "Все"},
  };
  for (std::size_t i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(rows[i].id, expected[i].first);
    EXPECT_EQ(rows[i].subtitle, expected[i].second) << rows[i].id;
  }
  EXPECT_EQ(rows[4].title, "Кто может мне писать");
  // Not loaded yet: every row reads as the default.
  for (const auto& row : privacy_rows(nullptr)) EXPECT_EQ(row.subtitle, "Все");
}

// Read receipts count as on unless the stored value is the boolean false. The string "false", a
// missing key, null and an array leave them on.
TEST(Privacy, ReadReceiptsOffOnlyForTheBooleanFalse) {
  const std::pair<const char*, bool> cases[] = {
      {R"({"readReceipts":false})", false}, {R"({"readReceipts":"false"})", true},
      {R"({"readReceipts":true})", true},   {R"({})", true},
      {"null", true},                        {"[false]", true},
  };
  for (const auto& [text, on] : cases) EXPECT_EQ(read_receipts_on(body(text)), on) << text;
}

TEST(Privacy, PickerMarksTheCurrentChoice) {
  const auto* messages = find_privacy_setting("messages");
  // The pointer is dereferenced in the next step, so a failed lookup has to end the test here.
  ASSERT_NE(messages, nullptr);
  auto items = privacy_picker_items(*messages, body(R"({"messages":"permission"})"));
  ASSERT_EQ(items.size(), 3u);
  EXPECT_EQ(items[2].id, "permission");
  EXPECT_EQ(items[2].title, "По запросу");
  EXPECT_EQ(items[2].subtitle, "выбрано сейчас");
  EXPECT_EQ(items[0].subtitle, "");

  // A stored value that is none of the choices marks nothing.
  auto online = privacy_picker_items(*find_privacy_setting("online"), body(R"({"online":"friends"})"));
  // "friends" is not among the choices, so no item claims to be selected and the default is not
  // marked in its place.
  for (const auto& item : online) EXPECT_EQ(item.subtitle, "") << item.id;
  // Ids are matched with case: "Online" is not "online", and the lookup answers with a null
  // pointer.
  EXPECT_EQ(find_privacy_setting("Online"), nullptr);
  // The body carries just the changed key, nested under settings and privacy.
  EXPECT_EQ(privacy_save_body("readReceipts", Json(false)).dump(), R"({"settings":{"privacy":{"readReceipts":false}}})");
}

using Sessions = UtcClock;

// The title joins device and client with " · ", or uses the one present, or falls back to
// "Устройство". The subtitle joins the place and the last activity in the same way. For the
// current session "этот компьютер" replaces both, so Москва and 09:05 do not appear in the fifth
// row.
TEST_F(Sessions, DeviceAndDetailLines) {
  Json answer = body(R"([
    {"id":"s1","deviceName":"Pixel","clientName":"Android","city":"Казань","country":"Россия","lastActive":"2026-03-10T09:05:00Z"},
    {"id":"s2","clientName":"Web","lastActive":"2026-03-01T09:05:00Z"},
    {"id":"s3","city":"Казань","lastActive":"вчера"},
    {"id":"s4","deviceName":"","clientName":null},
    {"id":5,"isCurrent":true,"deviceName":"Ноутбук","city":"Москва","lastActive":"2026-03-10T09:05:00Z"},
    {"isCurrent":"true","country":"Россия"},
    {"isCurrent":"true","lastActive":"вчера"}
  ])");
  auto rows = session_rows(answer, kNow).value();
  // Seven elements go in. The sixth has no id but is kept, because its country gives the row
  // something to tell; the seventh has only an unreadable time, and "true" as a string does not
  // make it current.
  ASSERT_EQ(rows.size(), 6u);  // the last one, with no id and nothing its row would tell, is junk
  struct Expect {
    const char* id;
    const char* title;
    const char* subtitle;
    bool current;
  };
  // 10 March is the day of kNow, so s1 shows a time, while s2 from 1 March shows a date. The time
  // "вчера" cannot be read and is left out, so s3 keeps only its city. Empty and null names count
  // as missing in s4.
  const Expect expected[] = {
      {"s1", "Pixel · Android", "Казань, Россия · был активен 09:05", false},
      {"s2", "Web", "был активен 01.03", false},
      {"s3", "Устройство", "Казань", false},
      {"s4", "Устройство", "", false},
      {"5", "Ноутбук", "этот компьютер", true},
      {"", "Устройство", "Россия", false},
  };
  for (std::size_t i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(rows[i].id, expected[i].id);
    EXPECT_EQ(rows[i].title, expected[i].title) << i;
    EXPECT_EQ(rows[i].subtitle, expected[i].subtitle) << i;
    EXPECT_EQ(rows[i].flag, expected[i].current) << i;
  }
  // The list has to be the answer itself; wrapped in an object it gives no value, which differs
  // from an empty list.
  EXPECT_FALSE(session_rows(body(R"({"sessions":[{"id":"x"}]})"), kNow).has_value());
}

// An unverified email decides the caption even when two-step sign-in is on, yet the flag still
// reports true. Only booleans count: in the third row the strings "true" and "false" neither
// switch it on nor mark the email as unverified. A missing "emailVerified" does not bring up the
// email caption.
TEST(Security, CaptionFromStatus) {
  const std::tuple<const char*, bool, const char*> cases[] = {
      {R"({"twoFactorEnabled":true,"emailVerified":false})", true,
       "Сначала подтвердите почту — без этого 2FA не включить"},
      {R"({"twoFactorEnabled":true})", true, "Включена: при входе с нового устройства нужен код"},
      {R"({"twoFactorEnabled":"true","emailVerified":"false"})", false, "Выключена: включите для защиты аккаунта"},
      {"null", false, "Выключена: включите для защиты аккаунта"},
  };
  for (const auto& [text, on, caption] : cases) {
    auto s = read_security_status(body(text));
    EXPECT_EQ(s.two_factor_enabled, on) << text;
    EXPECT_EQ(s.caption, caption) << text;
  }
}

TEST(TwoFactor, OnlyAnExplicitSuccessIsAccepted) {
  struct Case {
    const char* answer;
    bool accepted;
    const char* error;
  };
  // If "error" is missing, the text is "Неверный код". A string is shown as it is, null gives an
  // empty text, and an object is shown as its JSON.
  const Case cases[] = {
      {R"({"success":true})", true, ""},
      {R"({"success":false})", false, "Неверный код"},
      {R"({"success":false,"error":"Код не подошёл"})", false, "Код не подошёл"},
      {R"({"success":false,"error":null})", false, ""},
      {R"({"success":false,"error":{"code":3}})", false, R"({"code":3})"},
      // Answers that do not say the change was made are not reported as made.
      {R"({})", false, "Неверный код"},
      {R"({"success":"true"})", false, "Неверный код"},
      {"null", false, "Неверный код"},
  };
  for (const auto& c : cases) {
    auto r = read_two_factor_confirm(body(c.answer));
    EXPECT_EQ(r.accepted, c.accepted) << c.answer;
    EXPECT_EQ(r.error, c.error) << c.answer;
  }
  // An empty message is replaced by the standard hint, while a number is shown as text.
  EXPECT_EQ(two_factor_request_message(body(R"({"message":""})")),
            "Мы отправили код на почту аккаунта. Введите его ниже.");
  EXPECT_EQ(two_factor_request_message(body(R"({"message":5})")), "5");
  EXPECT_EQ(two_factor_request_message(body(R"({"message":"Код отправлен"})")), "Код отправлен");
}

// Sessions and blocked people under the one rule of list answers: an element without what its
// row needs is junk, skipped (a session needs its id or something its row tells, a blocked
// person the id the row unblocks); a list of nothing but junk gives nothing (told as
// «Неверный ответ сервера», the rows shown kept); an empty list is an empty answer.
TEST(RecordLists, SessionsAndBlockedPeopleSkipJunk) {
  using Ids = std::optional<std::vector<std::string>>;
  // A refused answer stays nullopt and an accepted empty list becomes an empty vector, so the
  // comparison below can tell the two apart.
  const auto ids = [](const auto& rows) -> Ids {
    if (!rows) return std::nullopt;
    std::vector<std::string> out;
    for (const auto& r : *rows) out.push_back(r.id);
    return out;
  };
  struct Case {
    const char* what;
    std::string answer;
    // Ids() means that no list was accepted; `none` means an accepted list with no elements.
    Ids sessions, blocked;
  };
  const std::vector<std::string> none;
  // {"_id":5} shows the difference between the readers: the blocked list reads "_id" and keeps
  // "5", while for a session it is neither an id nor a detail, so it is junk. In the third row
  // "isCurrent" as a string and the time "x" tell nothing either.
  const Case cases[] = {
      {"empty", "[]", none, none},
      {"the junk of the call log and the history", R"([1,"x",null,true,{"_id":5},{"_id":"zz","type":7}])", Ids(),
       std::vector<std::string>{"5", "zz"}},
      {"without ids", R"([1,[],{"id":"","_id":""},{"id":null,"_id":null,"isCurrent":"true","lastActive":"x"}])", Ids(),
       Ids()},
      // A session without its id is still shown (it cannot be ended); a blocked person is not.
      {"a session without its id", R"([{"deviceName":"Ноутбук","name":"Оля"},7])", std::vector<std::string>{""}, Ids()},
      {"junk beside a record", R"([{"_id":5},{"id":"r","_id":"r"},7])", std::vector<std::string>{"r"},
       std::vector<std::string>{"5", "r"}},
      {"no list", R"({"sessions":[{"id":"r"}],"users":[{"_id":"r"}]})", Ids(), Ids()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The time passed is 0 because only ids are compared, and they do not depend on it.
    EXPECT_EQ(ids(session_rows(body(c.answer.c_str()), 0)), c.sessions);
    EXPECT_EQ(ids(blocked_user_items(body(c.answer.c_str()))), c.blocked);
  }
}

TEST(Blocked, ItemsFromTheAnswer) {
  auto items = *blocked_user_items(body(R"([
    {"_id":"u1","customName":"Спамер &lt;bot&gt;","handle":"spam","avatar":"/a.jpg"},
    {"_id":"u2","username":"boris"},
    {"id":"u3","name":"only id"},
    {"_id":"","name":"empty id"},
    {"_id":"u4","name":"Анна","handle":"@anna"}
  ])"));
  // Five elements give three rows: an entry with "id" but no "_id" and one with an empty "_id" are
  // skipped, since there is nothing to unblock them by.
  ASSERT_EQ(items.size(), 3u);
  EXPECT_EQ(items[0].title, "Спамер <bot>");
  EXPECT_EQ(items[0].subtitle, "@spam");
  EXPECT_EQ(items[0].avatar_url, "/a.jpg");
  EXPECT_EQ(items[1].subtitle, "");
  EXPECT_EQ(items[2].subtitle, "@anna");  // a handle that has its "@" gets no second one
  EXPECT_FALSE(blocked_user_items(body(R"({"users":[]})")).has_value());
}

// The theme ids are the theme table's (tests/model).
TEST(Preferences, TextSize) {
  // Sizes are held between 12 and 22. 4294967310 is 2^32 + 14: cut to 32 bits before the check it
  // would become 14 and pass as valid, so the clamp has to work on the full 64-bit value.
  const std::pair<std::int64_t, int> sizes[] = {
      {-5, 12}, {0, 12}, {11, 12}, {12, 12}, {17, 17}, {22, 22}, {23, 22}, {4294967310LL, 22}, {-4294967296LL, 12},
  };
  for (const auto& [given, clamped] : sizes) EXPECT_EQ(clamp_font_size(given), clamped) << given;
}

}  // namespace
}  // namespace zz::account
