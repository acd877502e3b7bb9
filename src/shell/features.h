#pragma once

// Where the program's features join the application state: each feature is built here once,
// over the window, the desktop and the client that start-up (or a test) put into the state,
// and gets the shell's services it asks for through its own interfaces.

#include <ctime>
#include <memory>

#include "account/account_actions.h"
#include "messages/messages_host.h"
#include "shell/messages_wiring.h"

namespace zz::shell {

struct AppState;

// The account's workers on detached threads, their results handed back through post_to_ui,
// and a zero-delay single-shot for deferred steps.
account::AccountThreads account_threads();

// Builds the session controller, the account, the messages and chats features and the
// window's callback targets. The state's window, desktop, client and connection must be set.
void install_features(AppState& state, std::shared_ptr<account::AccountApi> account_api,
                      std::shared_ptr<messages::MessagesApi> messages_api,
                      account::AccountThreads threads = account_threads(),
                      messages::MessagesThreads message_threads = messages_threads());

// Builds the messages feature anew over the window and the shell's services (install_features
// does it once; a test replaces it with one over its own service).
void install_messages(AppState& state, std::shared_ptr<messages::MessagesApi> api, messages::MessagesThreads threads);

// The local day changed: each list shown whose times depend on the day shows them against the
// new one (the chat rows, contacts and call history, the open chat's messages), once.
void local_day_changed(AppState& state);
// When the local day after `now`'s begins: its midnight, in that day's own offset from UTC
// (a day of a clock change is 23 or 25 hours long).
std::time_t next_local_day(std::time_t now);

}  // namespace zz::shell
