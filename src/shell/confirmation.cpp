#include "shell/confirmation.h"

#include <optional>
#include <string_view>

#include "account/account_actions.h"
#include "chats/chats_feature.h"
#include "messages/messages_feature.h"
#include "shell/app_state.h"
#include "shell/media_wiring.h"
#include "shell/ui_thread.h"
#include "shell/update_wiring.h"
#include "shell/window_helpers.h"
#include "window/shell_view.h"

namespace zz::shell {

namespace {

void hide_dialog(AppState& state) {
  state.window->set_confirm_dialog_open(false);
  state.window->set_confirm_extra_text("");
}

// The questions asked from a row of a picker, which stays open under the question and goes
// with the answer, whichever it is. Closed as the question opens, it would take with it the
// row a screen reader last read the focus on, and a reader finding that row gone reads the
// question as the dialog of a window just opened: the window's name first.
std::optional<model::PickerMode> picker_under(const std::string& key) {
  if (key == "unblock") return model::PickerMode::blocked;
  if (key == "scheduled") return model::PickerMode::scheduled;
  return std::nullopt;
}

void close_picker_under(AppState& state, const std::string& key) {
  const std::optional<model::PickerMode> mode = picker_under(key);
  if (!mode || !state.chat_list) return;
  const chats::PickerState* picker = state.chat_list->picker();
  if (picker && picker->mode == *mode) state.chat_list->close_picker();
}

// An offer of files dropped unsent: pasted pictures written for it go with it.
void drop_pending_files(AppState& state) {
  if (state.media) state.media->pasted().discard(state.pending_files);
  state.pending_files.clear();
}

}  // namespace

void request_confirmation(AppState& state, std::string key, std::string argument,
                          const std::string& question, const std::string& confirm_label,
                          const std::string& extra_label) {
  if (state.pending_confirmation && state.pending_confirmation->key == "send-files") drop_pending_files(state);
  state.pending_confirmation = PendingConfirmation{std::move(key), std::move(argument)};
  window::ShellView& w = *state.window;
  w.set_confirm_text(question);
  w.set_confirm_ok_text(confirm_label);
  // Always written: a label left from an earlier question (one closed by signing out, say)
  // must not show on this one.
  w.set_confirm_extra_text(extra_label);
  w.set_confirm_dialog_open(true);
}

void ask_confirmation(AppState& state, const std::string& chat_id, const std::string& action_word,
                      const std::string& question, const std::string& confirm_label) {
  request_confirmation(state, "chat-" + action_word, chat_id, question, confirm_label);
}

bool request_send_files_confirmation(AppState& state, const std::string& chat_id,
                                     std::vector<std::string> paths, const std::string& question,
                                     const std::string& confirm_label) {
  if (state.pending_confirmation) {
    show_toast(state, kFilesWhileQuestionOpen);
    return false;
  }
  request_confirmation(state, "send-files", chat_id, question, confirm_label);
  state.pending_files = std::move(paths);
  return true;
}

void on_confirm_dialog_result(AppState& state, bool confirmed) {
  hide_dialog(state);
  std::optional<PendingConfirmation> pending = std::move(state.pending_confirmation);
  state.pending_confirmation.reset();
  if (!pending) return;
  const std::string& key = pending->key;
  std::string& arg = pending->argument;
  close_picker_under(state, key);
  if (!confirmed) {
    if (key == "send-files") drop_pending_files(state);
    return;
  }
  if (key == "quit") {
    quit_app(state);
    return;
  }
  if (key == "update-now") {
    AppUpdateHost host(state);
    updater::install_despite_transfers(state.update, host);
    return;
  }
  if (key == "unblock") {
    if (state.account) state.account->privacy().confirm_unblock(arg);
    return;
  }
  if ((key == "delete-me" || key == "delete-all") && state.messages) {
    state.messages->confirmed(key, arg);
    return;
  }
  if (key == "remove-member") {
    if (state.chat_list) state.chat_list->remove_member(arg);
    return;
  }
  if (key == "scheduled" && state.messages) {
    state.messages->confirmed(key, arg);
    return;
  }
  if (key == "send-files" && state.messages) {
    // Each confirmed file goes to the chat the question named, 1.5 s after the one before,
    // even when another chat is opened meanwhile.
    std::vector<std::string> paths = std::move(state.pending_files);
    state.pending_files = {};
    for (std::size_t i = 0; i < paths.size(); ++i) {
      ui_single_shot(std::chrono::milliseconds(1500 * static_cast<std::int64_t>(i)),
                     [path = paths[i], chat_id = arg](AppState& s) {
                       if (s.messages) s.messages->send_file_to_chat(path, chat_id);
                     });
    }
    return;
  }
  if (key.rfind("chat-", 0) == 0) {
    if (state.chat_list) state.chat_list->run_chat_action(key.substr(5), arg);
    return;
  }
  // Files confirmed while no messages feature can send them are let go.
  if (key == "send-files") drop_pending_files(state);
  // Any other key is not an action this dialog knows: nothing runs (it must never turn
  // into deleting a message).
}

void on_confirm_dialog_extra(AppState& state) {
  hide_dialog(state);
  std::optional<PendingConfirmation> pending = std::move(state.pending_confirmation);
  state.pending_confirmation.reset();
  if (!pending) return;
  close_picker_under(state, pending->key);
  if (pending->key == "scheduled") {
    if (state.messages) state.messages->confirmed_extra(pending->key, pending->argument);
  } else if (pending->key == "send-files") {
    drop_pending_files(state);
  }
}

}  // namespace zz::shell
