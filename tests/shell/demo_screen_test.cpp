// The signed-in demo screens: each name drives its actions, in order, with the delayed steps
// after their delays; a wrong name or a missing chat does nothing.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shell/demo_screen.h"

namespace zz::shell {
namespace {

using namespace std::chrono_literals;

// Records each action as one line; delayed steps wait in a queue until run.
class RecordingActions final : public DemoScreenActions {
 public:
  std::vector<std::string> calls;
  // Steps in the order they were queued. The stored delay is not read by `run_later`; a test
  // checks it through the "after N ms" line in `calls`.
  std::vector<std::pair<std::chrono::milliseconds, std::function<void(DemoScreenActions&)>>> later;

  void open_chat(const std::string& id) override { calls.push_back("open_chat " + id); }
  void jump_to_last_pinned() override { calls.push_back("jump_to_last_pinned"); }
  void open_chat_info() override { calls.push_back("open_chat_info"); }
  // An absent id is written as "(none)", so a picker opened without a chat still leaves a line
  // that the tests can compare.
  void open_members_picker(const std::optional<std::string>& id) override {
    calls.push_back("open_members_picker " + id.value_or("(none)"));
  }
  void open_chat_search() override { calls.push_back("open_chat_search"); }
  void open_sticker_panel(int tab) override { calls.push_back("open_sticker_panel " + std::to_string(tab)); }
  void open_own_profile() override { calls.push_back("open_own_profile"); }
  void edit_profile() override { calls.push_back("edit_profile"); }
  void open_privacy_picker(const std::string& key) override { calls.push_back("open_privacy_picker " + key); }
  void open_blocked_users() override { calls.push_back("open_blocked_users"); }
  void open_new_chat_picker(const std::string& kind) override { calls.push_back("open_new_chat_picker " + kind); }
  void search_picker(const std::string& text) override { calls.push_back("search_picker " + text); }
  void open_scheduled_list() override { calls.push_back("open_scheduled_list"); }
  void select_side_tab(int tab) override { calls.push_back("select_side_tab " + std::to_string(tab)); }
  // Logs the delay at once but only stores the step, so everything a step does lands in `calls`
  // behind its "after" line. That is how one flat list can check both the delay and the order.
  void after(std::chrono::milliseconds delay, std::function<void(DemoScreenActions&)> step) override {
    calls.push_back("after " + std::to_string(delay.count()) + " ms");
    later.emplace_back(delay, std::move(step));
  }
  // Runs the waiting steps (and any they add) as their timers would.
  void run_later() {
    // The step is moved out and erased before it runs, because it may call `after` on this object:
    // that appends to `later` and could reallocate the vector under a step still stored in it.
    // Testing for empty on each pass picks up such added steps.
    while (!later.empty()) {
      auto step = std::move(later.front().second);
      later.erase(later.begin());
      step(*this);
    }
  }
};

// The order matters: a private chat stands before the favourite and a group before the test group,
// so a lookup by kind alone would open "c-anna" or "c-fake-group" and fail the cases below.
const std::vector<platform::DemoChat> kChats = {
    {"c-anna", "private", "Анна"},
    {"c-fake-group", "group", "Тестовая"},  // too short a title: not the test group
    {"c-fav", "private", "Избранное"},
    {"c-group", "group", "Тестовая группа · Зази"},
    {"c-bot", "bot", "Помощник"},  // after the favourite: the first match wins
};

// For "jump", `fill_demo_screen` logs "open_chat c-group" and "after 3000 ms", then `run_later`
// adds "jump_to_last_pinned". The three lines together must equal the expected list.
TEST(DemoScreen, EachNameRunsItsActions) {
  struct Case {
    const char* name;
    std::vector<std::string> calls;  // the immediate ones, then those of the delayed steps
  };
  const Case cases[] = {
      {"group", {"open_chat c-group"}},
      {"jump", {"open_chat c-group", "after 3000 ms", "jump_to_last_pinned"}},
      {"group-info", {"open_chat c-group", "after 2000 ms", "open_chat_info"}},
      {"members", {"open_members_picker c-group"}},
      {"search", {"open_chat c-fav", "after 3000 ms", "open_chat_search", "search_picker ст"}},
      {"emoji", {"open_chat c-fav", "open_sticker_panel 0"}},
      {"stickers", {"open_chat c-fav", "open_sticker_panel 1"}},
      {"profile", {"open_own_profile"}},
      {"edit", {"open_own_profile", "after 2000 ms", "edit_profile"}},
      {"privacy", {"open_privacy_picker online"}},
      {"blocked", {"open_blocked_users"}},
      {"new-chat", {"open_new_chat_picker chat", "search_picker Ду"}},
      {"new-group", {"open_new_chat_picker group"}},
      {"scheduled", {"open_scheduled_list"}},
      {"settings", {"select_side_tab 3"}},
  };
  for (const Case& c : cases) {
    // A new recorder for each case keeps lines and waiting steps of one screen out of the next.
    RecordingActions a;
    EXPECT_TRUE(fill_demo_screen(c.name, kChats, a)) << c.name;
    a.run_later();
    EXPECT_EQ(a.calls, c.calls) << c.name;
  }
}

// Names must match in full: a capital letter, a trailing space or an added digit is enough to be
// refused. The sign-in names get false here too, and a refused name must leave no action behind.
TEST(DemoScreen, OtherNamesAndTheSignInScreensDoNothingHere) {
  for (const char* name : {"Group", "group ", "", "settings2", "sign-in", "sign-in-2fa"}) {
    RecordingActions a;
    EXPECT_FALSE(fill_demo_screen(name, kChats, a)) << name;
    EXPECT_TRUE(a.calls.empty()) << name;
  }
}

TEST(DemoScreen, WithoutItsChatAScreenDoesOnlyWhatNeedsNoChat) {
  // The channel's title begins like the test group's, but its kind is not "group", so it must not
  // be opened; nor may the private chat pass for the favourite.
  const std::vector<platform::DemoChat> none = {{"c-anna", "private", "Анна"}, {"c-ch", "channel", "Тестовая группа 2"}};
  struct Case {
    const char* name;
    std::vector<std::string> calls;
  };
  // "jump" and "group-info" must not even start their delay without the group, while "stickers"
  // just skips opening a chat and still shows its panel.
  const Case cases[] = {
      {"group", {}},
      {"jump", {}},
      {"group-info", {}},
      {"members", {"open_members_picker (none)"}},
      // The search still opens after its delay, without a chat.
      {"search", {"after 3000 ms", "open_chat_search", "search_picker ст"}},
      {"stickers", {"open_sticker_panel 1"}},
  };
  for (const Case& c : cases) {
    RecordingActions a;
    // The answer is not checked here, only the recorded actions.
    fill_demo_screen(c.name, none, a);
    a.run_later();
    EXPECT_EQ(a.calls, c.calls) << c.name;
  }
}

// Runs the chat list's own entries through `demo_chats_of` first. The private chat titled "Dot" is
// taken for "stickers", and a group title with nothing after "Тестовая группа" is enough for
// "group".
TEST(DemoScreen, ChatsAreLookedUpByKindAndExactTitle) {
  std::vector<model::ChatEntry> chats(3);
  chats[0] = {};
  chats[0].id = "a";
  chats[0].kind = "private";
  chats[0].title = "Dot";
  chats[1].id = "b";
  chats[1].kind = "group";
  chats[1].title = "Тестовая группа";
  chats[2].id = "c";
  chats[2].kind = "bot";
  chats[2].title = "x";
  // Both screens share this recorder, so the expected list holds their actions one after the
  // other. Neither queues a delayed step, so `run_later` is not needed.
  RecordingActions a;
  fill_demo_screen("stickers", demo_chats_of(chats), a);
  fill_demo_screen("group", demo_chats_of(chats), a);
  EXPECT_EQ(a.calls, (std::vector<std::string>{"open_chat a", "open_sticker_panel 1", "open_chat b"}));
}

}  // namespace
}  // namespace zz::shell
