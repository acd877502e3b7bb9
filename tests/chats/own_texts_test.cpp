// What the user wrote goes back out as written: the own profile's edit form, filled from the
// profile panel, and the panel's copy of the about text, with the panel, the account and the
// shell wired as start-up wires them over a scripted service that keeps what is saved. The
// panel shows names isolated and cut, and long runs broken; none of that may reach the
// service or the clipboard.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/json_access.h"
#include "shell/app_state.h"
#include "shell/chats_wiring.h"
#include "shell/session.h"
#include "shell/shell_fakes.h"
#include "support/isolated_home.h"

namespace {

using zz::chats::Json;
using zz::shell::AppState;

const std::filesystem::path kOwnTextsHome = zz::test::isolated_home();

std::string repeated(const std::string& piece, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += piece;
  return out;
}

// The signed-in user "me" over a service that answers the own profile with what it holds and
// takes in what "/users/update" sends, as the service does.
struct OwnProfileFixture : zz::test::ShellFixture {
  Json user;
  std::vector<std::string> clipboard;

  OwnProfileFixture(const std::string& name, const std::string& bio, const Json& chats = Json::array()) {
    user = Json{{"_id", "me"}, {"name", name}, {"handle", "demo_user"}, {"bio", bio}};
    api->reply("GET /chats", chats);
    api->on("GET /users/profile/me", [this](const zz::account::test::SentRequest&) {
      return zz::api::ApiResult<Json>(Json{{"user", user}});
    });
    api->on("POST /users/update", [this](const zz::account::test::SentRequest& r) {
      // The service keeps the name as the user's own ("customName") and escapes nothing
      // more than it was given.
      if (r.body.contains("username")) user["customName"] = r.body["username"];
      if (r.body.contains("bio")) user["bio"] = r.body["bio"];
      if (r.body.contains("handle")) user["handle"] = r.body["handle"];
      return zz::api::ApiResult<Json>(Json{{"user", user}});
    });
    on_state([](AppState& s) { s.session_controller->sign_in(zz::store::Session{"tok", "r", "me", "Я"}); });
    on_state([this](AppState& s) {
      s.chats_services->clipboard = [this](const std::string& text) {
        clipboard.push_back(text);
        return true;
      };
    });
    loop->run_posted();
  }
  void run(const std::function<void(AppState&)>& action) {
    on_state(action);
    loop->advance(std::chrono::milliseconds(0));
  }
  void open_own_profile() {
    run([](AppState& s) { s.account->on_open_own_profile(); });
  }
  // The bodies of "/users/update" sent so far.
  std::vector<Json> saves() const {
    std::vector<Json> out;
    for (const auto& r : api->sent_to("/users/update")) out.push_back(r.body);
    return out;
  }
};

struct OwnTexts {
  const char* what;
  std::string name;       // as the service holds it
  std::string about;      // as the service holds it
  std::string sent_name;  // as the user wrote it (the service's with its references decoded)
  std::string sent_about;
};

std::vector<OwnTexts> own_texts() {
  const std::string family = "\U0001F468\u200D\U0001F469\u200D\U0001F467";  // a joined sequence
  const std::string flags = "\U0001F1F7\U0001F1FA\U0001F1EF\U0001F1F5";     // two flags
  const std::string long_name = repeated("Анна-Мария ", 6) + "Анна-Мария";  // 76 characters
  const std::string link = "Мои проекты: https://zazi.test/users/demo/my-projects-and-other-things";
  return {
      {"right-to-left name", "שלום עולם", "כתבתי את זה בעצמי", "שלום עולם", "כתבתי את זה בעצמי"},
      {"a run of 41 letters", "Демо", repeated("я", 41), "Демо", repeated("я", 41)},
      {"a link in the about text", "Демо", link, "Демо", link},
      {"300 unbroken characters", "Демо", repeated("ж", 300), "Демо", repeated("ж", 300)},
      {"a name the panel cuts at 64", long_name, "Коротко", long_name, "Коротко"},
      {"emoji and joined sequences", "Семья " + family + " " + flags + " \U0001F44D\U0001F3FD",
       repeated(family, 15) + repeated(flags, 15), "Семья " + family + " " + flags + " \U0001F44D\U0001F3FD",
       repeated(family, 15) + repeated(flags, 15)},
      {"character references", "Том &amp; Джерри", "a &lt; b &amp;&amp; c &gt; d", "Том & Джерри", "a < b && c > d"},
  };
}

// Each text as the own profile holds it × what the user does with it: an unchanged save (twice:
// the second one from the profile the first one saved), a change of another field, and a copy
// of the about text. The form shows, the service gets and the clipboard holds exactly the
// user's text.
TEST(OwnTexts, TheFormTheServiceAndTheClipboardGetTheUsersText) {
  enum class Act { unchanged_twice, handle_changed, name_changed, about_changed, copy };
  const struct {
    const char* what;
    Act act;
  } acts[] = {{"unchanged save, twice", Act::unchanged_twice},
              {"the handle changed", Act::handle_changed},
              {"the name changed", Act::name_changed},
              {"the about text changed", Act::about_changed},
              {"copy of the about text", Act::copy}};
  // One case; a failed assertion ends only it.
  const auto check = [](const OwnTexts& t, Act act) {
    OwnProfileFixture f(t.name, t.about);
    f.open_own_profile();
    ASSERT_TRUE(f.window->profile_panel_open());
    ASSERT_FALSE(f.window->profile_loading());
    if (act == Act::copy) {
      f.run([](AppState& s) { s.chat_list->on_show_full_text("about"); });
      f.run([](AppState& s) { s.chat_list->on_copy_full_text(); });
      EXPECT_EQ(f.clipboard, std::vector<std::string>{t.sent_about});
      return;
    }
    f.run([](AppState& s) { s.account->on_edit_profile(); });
    ASSERT_TRUE(f.window->edit_form_open());
    // The fields hold the user's own text (a field tells a reader what it holds).
    EXPECT_EQ(f.window->edit_form_name(), t.sent_name);
    EXPECT_EQ(f.window->edit_form_username(), "demo_user");
    EXPECT_EQ(f.window->edit_form_bio(), t.sent_about);
    Json expected{{"username", t.sent_name}, {"bio", t.sent_about}};
    switch (act) {
      case Act::handle_changed:
        f.run([](AppState& s) { s.account->on_edit_form_username_edited("new_handle"); });
        expected["handle"] = "new_handle";
        break;
      case Act::name_changed:
        f.run([](AppState& s) { s.account->on_edit_form_name_edited("Новое имя"); });
        expected["username"] = "Новое имя";
        break;
      case Act::about_changed:
        f.run([](AppState& s) { s.account->on_edit_form_bio_edited("Новое о себе"); });
        expected["bio"] = "Новое о себе";
        break;
      default:
        break;
    }
    f.run([](AppState& s) { s.account->on_save_edit_form(); });
    EXPECT_EQ(f.window->edit_form_error(), "");
    ASSERT_EQ(f.saves().size(), 1u);
    EXPECT_EQ(f.saves()[0], expected);
    EXPECT_EQ(f.window->toast_text(), "Профиль сохранён");
    EXPECT_FALSE(f.window->edit_form_open());
    if (act != Act::unchanged_twice) return;
    // The panel has reloaded what was saved; saved again unchanged, it is the same again.
    f.run([](AppState& s) { s.account->on_edit_profile(); });
    EXPECT_EQ(f.window->edit_form_name(), t.sent_name);
    EXPECT_EQ(f.window->edit_form_bio(), t.sent_about);
    f.run([](AppState& s) { s.account->on_save_edit_form(); });
    EXPECT_EQ(f.window->edit_form_error(), "");
    ASSERT_EQ(f.saves().size(), 2u);
    EXPECT_EQ(f.saves()[1], expected);
  };
  for (const OwnTexts& t : own_texts()) {
    for (const auto& a : acts) {
      SCOPED_TRACE(std::string(t.what) + " × " + a.what);
      check(t, a.act);
    }
  }
}

// The group form, which starts from the group's record and its details as the service gave
// them: the same texts as a group's title and description, saved unchanged and copied.
TEST(OwnTexts, TheGroupFormSendsAndCopiesTheGroupsText) {
  const std::string family = "\U0001F468\u200D\U0001F469\u200D\U0001F467";
  const struct {
    const char* what;
    std::string title, description;            // as the service holds them
    std::string sent_title, sent_description;  // as written
  } cases[] = {
      {"right-to-left", "שלום עולם", "כתבתי את זה בעצמי", "שלום עולם", "כתבתי את זה בעצמי"},
      {"long runs", repeated("я", 41), repeated("ж", 255), repeated("я", 41), repeated("ж", 255)},
      {"a link", "Проект", "Сайт: https://zazi.test/projects/our-very-long-project-name-here", "Проект",
       "Сайт: https://zazi.test/projects/our-very-long-project-name-here"},
      {"joined sequences", "Семья " + family, repeated(family, 30), "Семья " + family, repeated(family, 30)},
      // A title comes with its references, a description as it was written.
      {"character references", "Том &amp; Джерри", "a < b & c", "Том & Джерри", "a < b & c"},
  };
  // One case; a failed assertion ends only it.
  const auto check = [](const auto& c) {
    OwnProfileFixture f("Демо", "",
                        Json::array({Json{{"_id", "g1"},
                                          {"name", c.title},
                                          {"type", "group"},
                                          {"owner", "me"},
                                          {"updatedAt", "2024-05-01T10:00:00Z"}}}));
    f.api->reply("GET /chats/g1/info", Json{{"owner", "me"}, {"description", c.description}});
    f.api->reply("PUT /chats/g1", Json::object());
    f.run([](AppState& s) { s.chat_list->on_open_chat("g1"); });
    f.run([](AppState& s) { s.chat_list->on_open_chat_info(); });
    f.run([](AppState& s) { s.chat_list->on_show_full_text("description"); });
    f.run([](AppState& s) { s.chat_list->on_copy_full_text(); });
    EXPECT_EQ(f.clipboard, std::vector<std::string>{c.sent_description});
    f.run([](AppState& s) { s.chat_list->on_close_full_text(); });
    f.run([](AppState& s) { s.chat_list->on_edit_group_info(); });
    EXPECT_EQ(f.window->edit_form_name(), c.sent_title);
    EXPECT_EQ(f.window->edit_form_bio(), c.sent_description);
    f.run([](AppState& s) { s.account->on_save_edit_form(); });
    EXPECT_EQ(f.window->edit_form_error(), "");
    const auto sent = f.api->sent_to("/chats/g1");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].body, (Json{{"name", c.sent_title}, {"description", c.sent_description}}));
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    check(c);
  }
}

}  // namespace
