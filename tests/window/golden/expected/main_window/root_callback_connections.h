// Generated from root_properties.tsv by gen_root_properties.py. Do not edit.
#pragma once

#include "main_window/app_window_base.h"
#include "window/callback_gate.h"
#include "window/account_callbacks.h"
#include "window/shell_callbacks.h"
#include "window/updater_callbacks.h"
#include "window/chats_callbacks.h"
#include "window/messages_callbacks.h"
#include "window/call_callbacks.h"

namespace zz::ui {

// Connects every callback of the window, once, to the method of the feature that owns it,
// through the gate. The gate and the owners must outlive the window's signals (the program
// keeps them for its life).
void connect_root_callbacks(AppWindowBase& window, window::CallbackGate& gate, window::AccountCallbacks& account, window::ShellCallbacks& shell, window::UpdaterCallbacks& updater, window::ChatsCallbacks& chats, window::MessagesCallbacks& messages, window::CallCallbacks& call);

}  // namespace zz::ui
