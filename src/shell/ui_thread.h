#pragma once

// The UI thread's ownership of the application state and the one way back to it from
// every other thread.
//
// The UI toolkit is hidden behind UiLoop: the program installs a loop backed by its event
// loop; tests install a loop they drive by hand.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace zz::shell {

struct AppState;

// What the hand-back needs of an event loop.
class UiLoop {
 public:
  virtual ~UiLoop() = default;
  // Any thread: runs the task on the UI thread at a later turn of the loop, tasks of one
  // thread in the order they were handed over. False when the loop can take no more work.
  virtual bool hand_to_event_loop(std::function<void()> task) = 0;
  // UI thread: runs the task once after the delay (0: after the current event).
  virtual void start_single_shot(std::chrono::milliseconds delay, std::function<void()> task) = 0;
  // UI thread: the loop returns after its current turn.
  virtual void stop_event_loop() = 0;
};

// The global hand-back. It is not set until the toolkit's application object exists; it
// becomes ready once the loop is installed. Work handed over while it is not ready is
// dropped with everything it owns.
enum class UiProxyState { NotSet, BeingSet, Ready };
UiProxyState ui_proxy_state();
bool ui_proxy_ready();
void install_ui_loop(std::shared_ptr<UiLoop> loop);
// Withdraws the loop before the toolkit's application object goes away, so that a late
// worker's result is dropped instead of reaching a dead loop. Waits for hand-overs that
// are running.
void withdraw_ui_loop();

// Any thread: hands a callable that owns its data to the UI thread, where it runs once
// inside with_app_state (and does nothing when no state is there). Never blocks.
void post_to_ui(std::function<void(AppState&)> action);

// Any thread: the number of actions handed over with post_to_ui so far.
std::uint64_t actions_posted();
// Any thread: what runs on the UI thread before each action handed over with post_to_ui, with
// the number it was handed over as (actions_posted() once it was). The socket's inbox, which
// takes its events at most once a frame, takes there those that came before the action: an
// answer posted after an event is never applied before it. nullptr: none.
using BeforePostedAction = void (*)(AppState&, std::uint64_t posted_as);
void set_before_posted_action(BeforePostedAction hook);
// Any thread: post_to_ui for an action the hook above does not run before (the inbox's own).
void post_to_ui_unhooked(std::function<void(AppState&)> action);

// UI thread: a single-shot timer whose action borrows the state anew when it fires.
void ui_single_shot(std::chrono::milliseconds delay, std::function<void(AppState&)> action);

// UI thread: asks the event loop to return (no-op while the hand-back is not ready).
void stop_event_loop();

// UI thread: borrows the state exclusively and runs the action with it. Does nothing (and
// answers false) when the slot is empty. The UI thread is the one that installed the state:
// a call from any other thread is a fault (an assertion in debug builds; a trace line and
// a refusal, false, otherwise). An entry while the state is already borrowed (the
// toolkit calling back synchronously from inside a handler) is not run inside the other
// action: it is handed to the next turn of the event loop and answers false now.
bool with_app_state(const std::function<void(AppState&)>& action);

// UI thread: runs after every action that borrowed the state, with the state still borrowed
// (the action's own borrow; nested entries are handed on and get their own). The program
// starts and stops its ticks there, so that a tick runs only while the state has work for it.
// One at a time; an empty function removes it.
void set_after_each_action(std::function<void(AppState&)> check);

// UI thread: puts the state into the slot (dropping what was there) or takes it out.
void install_app_state(std::unique_ptr<AppState> state);
std::unique_ptr<AppState> take_app_state();

// Runs the body on the program's worker pool (platform::WorkerPool::program(): 2 MiB stacks,
// counted with platform::running_workers() from here until it has returned). name (at most
// 15 characters) names the thread while it runs; nullptr leaves it the name it inherited.
// False when no thread could take it.
bool run_on_worker(const char* name, std::function<void()> body);

// The features' "run this off the UI thread": run_on_worker, with a trace line naming `who`
// when the work could not start.
std::function<void(std::function<void()>)> worker_runner(const char* who);
// The features' "hand this back to the UI thread": post_to_ui, for a closure that needs no
// state of the shell's.
std::function<void(std::function<void()>)> ui_poster();

}  // namespace zz::shell
