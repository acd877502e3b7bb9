#pragma once

// The signed-in demo screens of "DUVUVURA_ZAZI_SCREEN": each name drives the window into one
// screen through the features' own actions, looking its chats up in the chat list. The
// sign-in card fills its own screens; any other name, or a missing chat, does nothing.

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/chat.h"
#include "platform/startup_actions.h"

namespace zz::shell {

struct AppState;

// What a demo screen does, one method per feature action.
class DemoScreenActions {
 public:
  virtual ~DemoScreenActions() = default;
  virtual void open_chat(const std::string& chat_id) = 0;
  // The open chat's last pinned message, when it has any.
  virtual void jump_to_last_pinned() = 0;
  virtual void open_chat_info() = 0;
  // The members picker of that chat (none: the picker finds nothing to list).
  virtual void open_members_picker(const std::optional<std::string>& chat_id) = 0;
  virtual void open_chat_search() = 0;
  virtual void open_sticker_panel(int tab) = 0;
  virtual void open_own_profile() = 0;
  virtual void edit_profile() = 0;
  virtual void open_privacy_picker(const std::string& key) = 0;
  virtual void open_blocked_users() = 0;
  virtual void open_new_chat_picker(const std::string& kind) = 0;
  // Puts the text into the open picker's search field and runs the search as an edit would.
  virtual void search_picker(const std::string& text) = 0;
  virtual void open_scheduled_list() = 0;
  virtual void select_side_tab(int tab) = 0;
  // Runs `step` once after `delay`, with the actions of the state as it is then (nothing when
  // there is no state any more).
  virtual void after(std::chrono::milliseconds delay, std::function<void(DemoScreenActions&)> step) = 0;
};

// The two chats the screens look up (by kind and exact title, in list order).
std::vector<platform::DemoChat> demo_chats_of(model::ChatRange chats);

// The query "new-chat" types: the first two letters of the product word in Cyrillic.
inline constexpr std::string_view kDemoNewChatQuery = "Ду";
// The query "search" types into the in-chat search.
inline constexpr std::string_view kDemoSearchQuery = "ст";

// Fills the named screen; true when the name is one of the signed-in screens.
bool fill_demo_screen(std::string_view name, const std::vector<platform::DemoChat>& chats,
                      DemoScreenActions& actions);

// The actions over the application state's features. `single_shot` runs a step on the UI
// thread after its delay; the step borrows the state again (`with_state`).
class StateDemoActions final : public DemoScreenActions {
 public:
  using SingleShot = std::function<void(std::chrono::milliseconds, std::function<void()>)>;
  using WithState = std::function<void(const std::function<void(AppState&)>&)>;
  StateDemoActions(AppState& state, SingleShot single_shot, WithState with_state)
      : s_(state), single_shot_(std::move(single_shot)), with_state_(std::move(with_state)) {}

  void open_chat(const std::string& chat_id) override;
  void jump_to_last_pinned() override;
  void open_chat_info() override;
  void open_members_picker(const std::optional<std::string>& chat_id) override;
  void open_chat_search() override;
  void open_sticker_panel(int tab) override;
  void open_own_profile() override;
  void edit_profile() override;
  void open_privacy_picker(const std::string& key) override;
  void open_blocked_users() override;
  void open_new_chat_picker(const std::string& kind) override;
  void search_picker(const std::string& text) override;
  void open_scheduled_list() override;
  void select_side_tab(int tab) override;
  void after(std::chrono::milliseconds delay, std::function<void(DemoScreenActions&)> step) override;

 private:
  AppState& s_;
  SingleShot single_shot_;
  WithState with_state_;
};

// The filler start-up schedules: the named screen over the state's chat list.
void fill_demo_screen(AppState& state, std::string_view name, StateDemoActions::SingleShot single_shot,
                      StateDemoActions::WithState with_state);

}  // namespace zz::shell
