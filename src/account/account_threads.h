#pragma once

// How the account's parts (and the chats feature, which runs its requests the same way) start
// work off the UI thread and hand results back. Names no window type, so a feature that
// borrows these is not rebuilt when the account's view changes.

#include <functional>

namespace zz::account {

struct AccountThreads {
  std::function<void(std::function<void()>)> run_worker;  // starts the work off the UI thread
  std::function<void(std::function<void()>)> post_to_ui;  // hands a closure back
  std::function<void(std::function<void()>)> defer;       // a zero-delay single-shot UI timer
};

}  // namespace zz::account
