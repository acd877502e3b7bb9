#include "shell/features.h"

#include <chrono>
#include <ctime>

#include "account/account_actions.h"
#include "call/call_feature.h"
#include "chats/chats_feature.h"
#include "messages/messages_feature.h"
#include "shell/account_wiring.h"
#include "shell/call_wiring.h"
#include "shell/app_state.h"
#include "shell/callback_gate.h"
#include "shell/chats_wiring.h"
#include "shell/media_wiring.h"
#include "shell/messages_wiring.h"
#include "shell/session.h"
#include "shell/trace_log.h"
#include "shell/ui_thread.h"
#include "shell/update_wiring.h"
#include "window/root_view.h"

namespace zz::shell {

AppState::AppState() = default;
AppState::~AppState() = default;

void AppState::set_window(std::shared_ptr<window::RootView> root) {
  root_view = std::move(root);
  window = root_view.get();
}

window::UpdaterView& AppState::updater_window() { return *root_view; }
window::CallView& AppState::call_window() { return *root_view; }

account::AccountThreads account_threads() {
  account::AccountThreads threads;
  threads.run_worker = worker_runner("account");
  threads.post_to_ui = ui_poster();
  threads.defer = [](std::function<void()> fn) {
    ui_single_shot(std::chrono::milliseconds(0), [fn = std::move(fn)](AppState&) { fn(); });
  };
  return threads;
}

namespace {

// Rows of the pickers that messages opens come back to it with the row's item.
void route_messages_pickers(AppState& state) {
  if (!state.chat_list) return;
  for (const model::PickerMode mode :
       {model::PickerMode::forward, model::PickerMode::message_search, model::PickerMode::scheduled}) {
    state.chat_list->set_picker_mode_handler(mode, [&state, mode](const std::string& row_id, const std::string&) {
      if (!state.messages) return;
      chats::PickerItem item{row_id, {}, {}, {}};
      if (state.chat_list) {
        if (const chats::PickerItem* shown = state.chat_list->picker_dialog().shown_item(row_id)) item = *shown;
      }
      state.messages->picker_choice(mode, item);
    });
  }
}

}  // namespace

void install_features(AppState& state, std::shared_ptr<account::AccountApi> account_api,
                      std::shared_ptr<messages::MessagesApi> messages_api, account::AccountThreads threads,
                      messages::MessagesThreads message_threads) {
  window::RootView& window = *state.root_view;
  state.session_controller = std::make_unique<SessionController>(state);
  state.account_services = std::make_unique<AccountServices>(state);
  // The account fills the chats feature's profile panel, and the chats feature opens the
  // account's edit form for a group, each through the other's interface.
  state.account = std::make_unique<account::AccountActions>(account_api, window, *state.session_controller,
                                                            *state.account_services, *state.account_services,
                                                            *state.desktop, threads);
  state.account->show_stored_choices();
  {
    AppUpdateHost host(state);
    updater::show_update_choices(host);
  }
  state.shell_callbacks = std::make_unique<ShellCallbackRoutes>(state);
  state.updater_callbacks = std::make_unique<UpdaterCallbackRoutes>(state);
  state.callback_gate = std::make_unique<StateCallbackGate>();

  state.chats_services = std::make_unique<ChatsServices>(state);
  // One "today" for the times shown: a profile's last-seen time, which the account reads into
  // the chats feature's panel, is made again there at the day's change as the contacts' are.
  state.account->set_clock([&state] { return state.chats_services->now(); });
  state.chats.set_clock([&state] { return state.chats_services->now(); });
  // The open chat (history, composer, header) before the chat list that opens chats into it.
  install_messages(state, std::move(messages_api), std::move(message_threads));
  chats::ChatsThreads chat_threads;
  chat_threads.base = threads;
  chat_threads.single_shot = [](std::chrono::milliseconds delay, std::function<void()> fn) {
    ui_single_shot(delay, [fn = std::move(fn)](AppState&) { fn(); });
  };
  state.chat_list = std::make_unique<chats::ChatsFeature>(
      account_api, window, *state.session_controller, *state.account_services, *state.chats_services,
      state.account->profile(), *state.open_chat_view, state.chats, std::move(chat_threads));
  state.chats.add_observer(*state.chat_list);
  // The account's pickers: a privacy choice (the picker's context is the setting) and a
  // blocked user to unblock.
  state.chat_list->set_picker_mode_handler(model::PickerMode::privacy, [&state](const std::string& row_id, const std::string& key) {
    if (state.account) state.account->privacy().picker_choice(key, row_id);
  });
  state.chat_list->set_picker_mode_handler(model::PickerMode::blocked, [&state](const std::string& row_id, const std::string&) {
    if (state.account) state.account->privacy().blocked_choice(row_id);
  });
  route_messages_pickers(state);
}

void install_messages(AppState& state, std::shared_ptr<messages::MessagesApi> api, messages::MessagesThreads threads) {
  state.messages_services = std::make_unique<MessagesServices>(state);
  state.messages = std::make_unique<messages::MessagesFeature>(std::move(api), *state.root_view,
                                                               *state.messages_services, std::move(threads));
  // The open chat's header, pinned bar and list follow the chat records through it.
  auto view = std::make_unique<MessagesChatView>(state);
  if (state.chat_list) state.chat_list->set_open_chat_view(*view);
  if (auto* old = dynamic_cast<chats::ChatStoreObserver*>(state.open_chat_view.get())) state.chats.remove_observer(*old);
  state.chats.add_observer(*view);
  state.open_chat_view = std::move(view);
  route_messages_pickers(state);
}

void local_day_changed(AppState& state) {
  if (state.chat_list) state.chat_list->local_day_changed();
  if (state.messages) state.messages->local_day_changed();
  if (state.account) state.account->local_day_changed();
}

std::time_t next_local_day(std::time_t now) {
  std::tm day{};
  if (!localtime_r(&now, &day)) return now + 86400;
  day.tm_mday += 1;
  day.tm_hour = 0;
  day.tm_min = 0;
  day.tm_sec = 0;
  day.tm_isdst = -1;  // the next day's own offset
  const std::time_t next = std::mktime(&day);
  // A day that starts at no midnight of its own (the clock jumps past it) begins where
  // mktime puts it, after the jump; a failed conversion waits a day.
  return next > now ? next : now + 86400;
}

}  // namespace zz::shell
