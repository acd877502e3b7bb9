#pragma once

// The action confirmation dialog: one pending action and the dispatcher of its answer.

#include <string>
#include <vector>

namespace zz::shell {

struct AppState;

// Fills the dialog and stores the pending action, replacing an earlier one (whose files, if
// it was a file sending, are dropped with it). extra_label names the optional middle button;
// empty means none, whatever an earlier question showed.
void request_confirmation(AppState& state, std::string key, std::string argument,
                          const std::string& question, const std::string& confirm_label,
                          const std::string& extra_label = {});

// The chat menu's request: key "chat-" + action word, the chat id as argument.
void ask_confirmation(AppState& state, const std::string& chat_id, const std::string& action_word,
                      const std::string& question, const std::string& confirm_label);

// A file sending (dropped or pasted files) asks to be confirmed. While another question is
// open it does not replace that question behind the user's back: the files are refused with
// a toast and false is answered.
bool request_send_files_confirmation(AppState& state, const std::string& chat_id,
                                     std::vector<std::string> paths, const std::string& question,
                                     const std::string& confirm_label);

// The dialog's answer: true for the confirming button, false for cancel.
void on_confirm_dialog_result(AppState& state, bool confirmed);

// The middle button: takes the pending action; a pending scheduled message is deleted.
void on_confirm_dialog_extra(AppState& state);

// The toast shown when files arrive while another question is open.
inline constexpr const char* kFilesWhileQuestionOpen = "Сначала ответьте на открытый вопрос";

}  // namespace zz::shell
