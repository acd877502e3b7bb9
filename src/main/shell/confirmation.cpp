/*
 * Runs the confirmation dialog as a small state machine: asking stores a key and an argument in
 * the state and fills the window, and the answer takes them out again and picks the action by key.
 * At most one question is pending at a time. Files awaiting confirmation sit in a separate list
 * that belongs to the "send-files" question, so it is emptied when that question is declined or
 * replaced. An action whose hook is empty is skipped silently.
 */
#include "main/shell/confirmation.h"

#include <chrono>

#include "main/shell/app_state.h"
#include "main/shell/ui_thread.h"
#include "main/shell/window_helpers.h"

namespace zz {

namespace {

void hide_dialog(AppState& state) {
  if (!state.window) return;
  set_flag(*state.window, "confirm_dialog_open", false);
  // Asking sets the extra label only when there is one, so it is emptied here to keep the next
  // question from inheriting it.
  set_text(*state.window, "confirm_extra_text", "");
}

// Confirmed files go, one every 1.5 s, to the chat they were confirmed for, whatever chat is
// open when each one's turn comes.
void send_confirmed_files(AppState& state, const std::string& chat_id) {
  // The list is taken out before any timer is set, so files of a later question can't mix with
  // this batch.
  std::vector<std::string> paths = std::move(state.pending_files);
  state.pending_files.clear();
  if (chat_id.empty()) return;
  for (std::size_t i = 0; i < paths.size(); ++i) {
    // The delays count from now, not from the end of the previous send: three files start at 0,
    // 1500 and 3000 ms. Each timer holds its own copy of the path and chat id.
    ui_single_shot(std::chrono::milliseconds(1500 * static_cast<std::int64_t>(i)),
                   [path = paths[i], chat_id](AppState& s) {
                     if (s.hooks.send_file_to_chat) s.hooks.send_file_to_chat(s, path, chat_id);
                   });
  }
}

}  // namespace

void request_confirmation(AppState& state, std::string key, std::string argument,
                          const std::string& question, const std::string& confirm_label,
                          const std::string& extra_label) {
  // The new question overwrites a pending one without an answer, so files that waited for the old
  // one are dropped here.
  if (state.pending_confirmation && state.pending_confirmation->key == "send-files") state.pending_files.clear();
  state.pending_confirmation = PendingConfirmation{std::move(key), std::move(argument)};
  if (!state.window) return;
  set_text(*state.window, "confirm_text", question);
  set_text(*state.window, "confirm_ok_text", confirm_label);
  if (!extra_label.empty()) set_text(*state.window, "confirm_extra_text", extra_label);
  set_flag(*state.window, "confirm_dialog_open", true);
}

void ask_confirmation(AppState& state, const std::string& chat_id, const std::string& action_word,
                      const std::string& question, const std::string& confirm_label) {
  request_confirmation(state, "chat-" + action_word, chat_id, question, confirm_label);
}

bool request_send_files_confirmation(AppState& state, const std::string& chat_id,
                                     std::vector<std::string> paths, const std::string& question,
                                     const std::string& confirm_label) {
  // Unlike a plain question, this one never replaces another: the new paths are refused, and the
  // pending question keeps its own files and argument.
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
  // Moving from an optional leaves it engaged, hence the reset below. Clearing before the action
  // runs lets that action ask a new question, and a second answer finds nothing to do.
  std::optional<PendingConfirmation> pending = std::move(state.pending_confirmation);
  state.pending_confirmation.reset();
  if (!pending) return;
  const std::string& key = pending->key;
  std::string& arg = pending->argument;
  if (!confirmed) {
    if (key == "send-files") state.pending_files.clear();
    return;
  }
  ShellHooks& h = state.hooks;
  if (key == "send-files") {
    send_confirmed_files(state, arg);
  } else if (key == "unblock") {
    if (h.unblock_user) h.unblock_user(state, arg);
  } else if (key == "scheduled") {
    if (h.run_scheduled_action) h.run_scheduled_action(state.api_client, std::move(arg), true);
  } else if (key == "remove-member") {
    remove_group_member(state, arg);
  } else if (key.rfind("chat-", 0) == 0) {
    // Undoes the prefix that ask_confirmation adds: "chat-leave" arrives here and the hook gets
    // "leave".
    if (h.run_chat_action) h.run_chat_action(state, key.substr(5), arg);
  } else if (key == "delete-all") {
    if (h.delete_message_worker) h.delete_message_worker(std::move(arg), state.api_client, true);
  } else if (key == "delete-me") {
    if (h.delete_message_worker) h.delete_message_worker(std::move(arg), state.api_client, false);
  }
  // Any other key is not an action this dialog knows: nothing runs (it must never turn
  // into deleting a message).
}

void on_confirm_dialog_extra(AppState& state) {
  hide_dialog(state);
  std::optional<PendingConfirmation> pending = std::move(state.pending_confirmation);
  state.pending_confirmation.reset();
  if (!pending) return;
  if (pending->key == "scheduled") {
    // The extra button is the second choice for a scheduled message: the same hook as on
    // confirmation, but with send_now false.
    if (state.hooks.run_scheduled_action)
      state.hooks.run_scheduled_action(state.api_client, std::move(pending->argument), false);
  } else if (pending->key == "send-files") {
    state.pending_files.clear();
  }
}

void remove_group_member(AppState& state, const std::string& argument) {
  // Splits at the first colon: "12:34" gives chat "12" and user "34". An argument without a colon
  // names no member, so nothing is removed.
  const auto colon = argument.find(':');
  if (colon == std::string::npos) return;
  if (state.hooks.remove_member_worker)
    state.hooks.remove_member_worker(state.api_client, argument.substr(0, colon), argument.substr(colon + 1));
}

}  // namespace zz
