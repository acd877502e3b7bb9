/*
 * Turns a screen name into a short script of feature actions: some run at once, others a few
 * seconds later. The script is written against the DemoScreenActions interface, and
 * StateDemoActions carries it out over the application state, skipping a step whose feature is
 * absent. Delayed steps outlive the StateDemoActions object that scheduled them, so each gets a
 * new one built over the state borrowed at that moment.
 */
#include "shell/demo_screen.h"

#include "account/account_actions.h"
#include "chats/chats_feature.h"
#include "messages/messages_feature.h"
#include "shell/app_state.h"
#include "shell/trace_log.h"
#include "shell/window_helpers.h"
#include "window/shell_view.h"

namespace zz::shell {

using namespace std::chrono_literals;
using platform::DemoScreen;

std::vector<platform::DemoChat> demo_chats_of(model::ChatRange chats) {
  std::vector<platform::DemoChat> out;
  out.reserve(chats.size());
  for (const model::ChatEntry& c : chats) out.push_back({c.id, c.kind, c.title});
  return out;
}

// The result tells whether the name was handled, not whether anything appeared: "group" with no
// matching chat does nothing and still returns true. An unknown name and a sign-in screen both
// return false before any action runs.
bool fill_demo_screen(std::string_view name, const std::vector<platform::DemoChat>& chats,
                      DemoScreenActions& actions) {
  const std::optional<DemoScreen> screen = platform::demo_screen_from_name(name);
  if (!screen || platform::is_sign_in_demo_screen(*screen)) return false;
  const std::optional<std::string> favourite = platform::demo_favourite_chat(chats);
  // Looked up only by the cases that call it, whereas the favourite chat is looked up for every
  // signed-in screen.
  auto test_group = [&] { return platform::demo_test_group(chats); };
  switch (*screen) {
    case DemoScreen::group:
      if (auto group = test_group()) actions.open_chat(*group);
      break;
    case DemoScreen::jump:
      if (auto group = test_group()) {
        actions.open_chat(*group);
        // The step must use its own parameter and not capture `actions`, which may be gone after 3
        // seconds. It jumps in whichever chat is open by then.
        actions.after(3s, [](DemoScreenActions& a) { a.jump_to_last_pinned(); });
      }
      break;
    case DemoScreen::group_info:
      if (auto group = test_group()) {
        actions.open_chat(*group);
        actions.after(2s, [](DemoScreenActions& a) { a.open_chat_info(); });
      }
      break;
    case DemoScreen::members:
      // A missing group is passed on as an empty optional, unlike in the cases above, so the
      // picker is still asked to open.
      actions.open_members_picker(test_group());
      break;
    case DemoScreen::search:
      if (favourite) actions.open_chat(*favourite);
      // Runs with or without the chat: the search has its own empty state.
      actions.after(3s, [](DemoScreenActions& a) {
        a.open_chat_search();
        a.search_picker(std::string(kDemoSearchQuery));
      });
      break;
    case DemoScreen::emoji:
    case DemoScreen::stickers:
      if (favourite) actions.open_chat(*favourite);
      // Emoji is tab 0 and stickers tab 1, the two cases sharing everything else.
      actions.open_sticker_panel(*screen == DemoScreen::emoji ? 0 : 1);
      break;
    case DemoScreen::profile:
      actions.open_own_profile();
      break;
    case DemoScreen::edit:
      actions.open_own_profile();
      actions.after(2s, [](DemoScreenActions& a) { a.edit_profile(); });
      break;
    case DemoScreen::privacy:
      actions.open_privacy_picker("online");
      break;
    case DemoScreen::blocked:
      actions.open_blocked_users();
      break;
    case DemoScreen::new_chat:
      actions.open_new_chat_picker("chat");
      actions.search_picker(std::string(kDemoNewChatQuery));
      break;
    case DemoScreen::new_group:
      actions.open_new_chat_picker("group");
      break;
    case DemoScreen::scheduled:
      actions.open_scheduled_list();
      break;
    case DemoScreen::settings:
      actions.select_side_tab(3);
      break;
    default:
      return false;
  }
  return true;
}

void StateDemoActions::open_chat(const std::string& chat_id) {
  if (s_.chat_list) s_.chat_list->open_chat(chat_id);
}

// Reads the chat open at the time of the call, so it has to follow open_chat. With no open chat,
// or one without pinned messages, nothing happens.
void StateDemoActions::jump_to_last_pinned() {
  const std::optional<std::string> open = open_chat_id(s_);
  if (!s_.messages || !open) return;
  for (const model::ChatEntry& c : s_.chats) {
    if (c.id == *open && !c.pinned_messages.empty()) {
      s_.messages->on_jump_to_message(c.pinned_messages.back().message_id);
      return;
    }
  }
}

void StateDemoActions::open_chat_info() {
  if (s_.chat_list) s_.chat_list->open_chat_info();
}

void StateDemoActions::open_members_picker(const std::optional<std::string>& chat_id) {
  if (s_.chat_list) s_.chat_list->open_members_of(chat_id);
}

void StateDemoActions::open_chat_search() {
  if (s_.messages) s_.messages->on_open_chat_search();
}

void StateDemoActions::open_sticker_panel(int tab) {
  if (!s_.window) return;
  // The tab is set before the panel opens, so it opens on the right one. The feature is told last
  // and may be absent, in which case the window still shows the panel.
  s_.window->set_emoji_panel_tab(tab);
  s_.window->set_emoji_panel_open(true);
  if (s_.messages) s_.messages->on_open_sticker_panel(tab);
}

void StateDemoActions::open_own_profile() {
  if (s_.account) s_.account->profile().open_own_profile();
}

void StateDemoActions::edit_profile() {
  if (s_.account) s_.account->on_edit_profile();
}

void StateDemoActions::open_privacy_picker(const std::string& key) {
  if (s_.account) s_.account->privacy().open_picker(key);
}

void StateDemoActions::open_blocked_users() {
  if (s_.account) s_.account->privacy().open_blocked_users();
}

void StateDemoActions::open_new_chat_picker(const std::string& kind) {
  if (s_.chat_list) s_.chat_list->open_new_chat_picker(kind);
}

void StateDemoActions::search_picker(const std::string& text) {
  if (s_.chat_list) s_.chat_list->show_picker_search(text);
}

void StateDemoActions::open_scheduled_list() {
  if (s_.messages) s_.messages->on_schedule_menu("list");
}

void StateDemoActions::select_side_tab(int tab) {
  if (s_.chat_list) s_.chat_list->show_side_tab(tab);
}

// For "jump", open_chat runs now, and 3 seconds later single_shot_ calls the outer function, which
// borrows the state through with_state and runs the step on new actions. Both functions are
// captured by copy, and neither `this` nor s_ is, because this object is usually destroyed before
// the delay ends. The copies also let a step schedule another one.
void StateDemoActions::after(std::chrono::milliseconds delay, std::function<void(DemoScreenActions&)> step) {
  // Without a timer the delayed part is dropped, while the immediate part of the screen has still
  // run.
  if (!single_shot_) return;
  single_shot_(delay, [single_shot = single_shot_, with_state = with_state_, step = std::move(step)] {
    with_state([&](AppState& s) {
      StateDemoActions actions(s, single_shot, with_state);
      step(actions);
    });
  });
}

void fill_demo_screen(AppState& state, std::string_view name, StateDemoActions::SingleShot single_shot,
                      StateDemoActions::WithState with_state) {
  StateDemoActions actions(state, std::move(single_shot), std::move(with_state));
  // Traced only for a name that was not handled; a known screen whose chat is missing leaves no
  // trace.
  if (!fill_demo_screen(name, demo_chats_of(state.chats.all()), actions))
    trace_log("demo screen " + std::string(name) + ": nothing to fill");
}

}  // namespace zz::shell
