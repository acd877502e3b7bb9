/*
 * Keeps the application state in a slot of the UI thread and lends it to one action at a time.
 * Other threads post a closure: it passes through the installed loop, which runs it on the UI
 * thread, where with_app_state borrows the state for it. The loop pointer is shared by all threads
 * under a lock, while the state itself needs none because with_app_state refuses foreign threads.
 * A loop and a state must both be installed before posted work has an effect; until then it is
 * dropped.
 */
#include "shell/ui_thread.h"

#include <atomic>
#include <cassert>
#include <mutex>
#include <shared_mutex>
#include <thread>
#include <utility>

#include "platform/threads.h"
#include "shell/app_state.h"
#include "shell/trace_log.h"

namespace zz::shell {

namespace {

// Hand-overs hold this shared and so can run side by side; installing or withdrawing the loop
// takes it exclusively.
std::shared_mutex loop_mutex;
std::shared_ptr<UiLoop> loop_slot;
std::atomic<UiProxyState> proxy_state{UiProxyState::NotSet};

struct Slot {
  std::unique_ptr<AppState> state;
  bool borrowed = false;
  std::function<void(AppState&)> after_each;
};

Slot& ui_slot() {
  thread_local Slot slot;
  return slot;
}

// The thread that last installed a state: the UI thread. Empty until a state is installed.
std::atomic<std::thread::id> ui_thread_id{};

// Runs fn with the current loop under the shared lock, so that withdraw_ui_loop cannot
// pull the loop away in between.
template <typename F>
bool with_loop(F&& fn) {
  // The lock stays held while fn runs, so fn must not install or withdraw the loop: that would
  // wait for this very lock.
  std::shared_lock lock(loop_mutex);
  if (!loop_slot || proxy_state.load() != UiProxyState::Ready) return false;
  return fn(*loop_slot);
}

}  // namespace

UiProxyState ui_proxy_state() { return proxy_state.load(); }
bool ui_proxy_ready() { return proxy_state.load() == UiProxyState::Ready; }

void install_ui_loop(std::shared_ptr<UiLoop> loop) {
  std::unique_lock lock(loop_mutex);
  proxy_state = UiProxyState::BeingSet;
  loop_slot = std::move(loop);
  proxy_state = loop_slot ? UiProxyState::Ready : UiProxyState::NotSet;
}

void withdraw_ui_loop() {
  std::shared_ptr<UiLoop> old;
  {
    std::unique_lock lock(loop_mutex);
    proxy_state = UiProxyState::NotSet;
    // old outlives the inner block, so if this was the last reference, the loop is destroyed after
    // the lock is released and its destructor may still call in here.
    old = std::move(loop_slot);
  }
}

namespace {
std::atomic<std::uint64_t> posted_count{0};
std::atomic<BeforePostedAction> before_posted{nullptr};
}  // namespace

void post_to_ui(std::function<void(AppState&)> action) {
  if (!action) return;
  // fetch_add gives the count before the addition, so the first action gets number 1. The number
  // is used up even if the action is then dropped.
  const std::uint64_t posted_as = posted_count.fetch_add(1) + 1;
  post_to_ui_unhooked([action = std::move(action), posted_as](AppState& state) {
    // The hook is read when the action runs, not when it was posted, so a hook set in between
    // still applies.
    if (const BeforePostedAction hook = before_posted.load()) hook(state, posted_as);
    action(state);
  });
}

std::uint64_t actions_posted() { return posted_count.load(); }

void set_before_posted_action(BeforePostedAction hook) { before_posted.store(hook); }

void post_to_ui_unhooked(std::function<void(AppState&)> action) {
  if (!action) return;
  auto task = [action = std::move(action)]() { with_app_state(action); };
  with_loop([&](UiLoop& loop) { return loop.hand_to_event_loop(std::move(task)); });
}

void ui_single_shot(std::chrono::milliseconds delay, std::function<void(AppState&)> action) {
  if (!action) return;
  auto task = [action = std::move(action)]() { with_app_state(action); };
  with_loop([&](UiLoop& loop) {
    loop.start_single_shot(delay, std::move(task));
    return true;
  });
}

void stop_event_loop() {
  with_loop([](UiLoop& loop) {
    loop.stop_event_loop();
    return true;
  });
}

bool with_app_state(const std::function<void(AppState&)>& action) {
  // An empty id means no state was ever installed; the call then passes this check and ends at the
  // empty slot below.
  const std::thread::id ui = ui_thread_id.load();
  if (ui != std::thread::id{} && ui != std::this_thread::get_id()) {
    // The state belongs to the UI thread; another thread hands its work over with post_to_ui.
    assert(!"with_app_state called off the UI thread");
    trace_log("with_app_state called off the UI thread: refused");
    return false;
  }
  Slot& slot = ui_slot();
  if (slot.borrowed) {
    // Re-entered from inside another action: run it on the next turn instead.
    std::function<void(AppState&)> later = action;
    // The copy is needed because action is only a reference and may be gone by the next turn.
    with_loop([&](UiLoop& loop) {
      return loop.hand_to_event_loop([later = std::move(later)]() { with_app_state(later); });
    });
    return false;
  }
  if (!slot.state) return false;
  // Ends the borrow on every way out, an exception included; otherwise each later action would be
  // put off to the next turn forever.
  struct Release {
    Slot& s;
    ~Release() { s.borrowed = false; }
  } release{slot};
  slot.borrowed = true;
  action(*slot.state);
  if (slot.after_each) slot.after_each(*slot.state);
  return true;
}

void set_after_each_action(std::function<void(AppState&)> check) { ui_slot().after_each = std::move(check); }

void install_app_state(std::unique_ptr<AppState> state) {
  Slot& slot = ui_slot();
  // Replacing the state under a running action would pull it from under that action.
  if (slot.borrowed) return;
  // Installing an empty pointer clears the slot but leaves the UI thread's identity as it was.
  if (state) ui_thread_id = std::this_thread::get_id();
  // The former state is destroyed on return, when the slot already holds the new one.
  std::unique_ptr<AppState> old = std::move(slot.state);
  slot.state = std::move(state);
}

std::unique_ptr<AppState> take_app_state() {
  Slot& slot = ui_slot();
  if (slot.borrowed) return nullptr;
  return std::move(slot.state);
}

bool run_on_worker(const char* name, std::function<void()> body) {
  return platform::WorkerPool::program().submit(name, std::move(body));
}

std::function<void(std::function<void()>)> worker_runner(const char* who) {
  return [who = std::string(who)](std::function<void()> work) {
    if (!run_on_worker(nullptr, std::move(work))) trace_log(who + " worker could not start");
  };
}

std::function<void(std::function<void()>)> ui_poster() {
  return [](std::function<void()> fn) {
    // fn runs while the state is borrowed, so a with_app_state call inside it is put off to a
    // later turn.
    post_to_ui([fn = std::move(fn)](AppState&) { fn(); });
  };
}

}  // namespace zz::shell
