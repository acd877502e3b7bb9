#pragma once

// The program's start-up and shutdown around the UI event loop.

#include <QObject>
#include <QPointer>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <chrono>
#include <cstdint>
#include <future>
#include <memory>
#include <optional>
#include <vector>

#include "app/feature_timers.h"
#include "app/program_tray.h"
#include "platform/threads.h"
#include "shell/session.h"
#include "store/session.h"


namespace zz::shell {
struct AppState;
}  // namespace zz::shell
namespace zz::platform {
class TrayIcon;
class SingleInstance;
class SoundPlayer;
}  // namespace zz::platform
namespace zz::audio {
class DeviceLayer;
}  // namespace zz::audio
namespace zz::tray {
enum class TrayEvent : std::uint8_t;
}  // namespace zz::tray
namespace zz::api {
class ApiClient;
}  // namespace zz::api
namespace zz::chats {
class ChatListHeadStart;
}  // namespace zz::chats

namespace zz::app {

class QtDesktop;

// How long the exit waits for the socket thread, and then for request workers, before the
// process ends without them.
inline constexpr std::chrono::milliseconds kSocketJoinLimit{1500};
inline constexpr std::chrono::milliseconds kWorkerExitWait{500};

struct StartOptions {
  bool background = false;  // "--background": stay hidden when a tray icon exists
  // The sound devices calls use; the desktop's when null (a test passes its own stand-ins).
  audio::DeviceLayer* call_devices = nullptr;
  // How long the window stays neutral while the stored session is opened (its key may sit
  // behind a Secret Service that does not answer), counted from `started`; the sign-in
  // screens show after it.
  std::chrono::milliseconds stored_session_wait = shell::kStoredSessionWait;
  // When the process started (process_start_time() when not given): the time start-up itself
  // took counts against the neutral window's wait.
  std::optional<std::chrono::steady_clock::time_point> started;
};

// Everything start-up builds once the application object exists. start() runs the steps
// up to the event loop; finish() the steps after it.
class ShellApp {
 public:
  ShellApp();
  ~ShellApp();
  ShellApp(const ShellApp&) = delete;
  ShellApp& operator=(const ShellApp&) = delete;

  // Nothing on success, else the process exit code (the error is on standard error).
  std::optional<int> start(const StartOptions& options);
  // After the loop: socket shutdown, tray icon removal, timers stopped, state released.
  void finish();

  // Any thread: a tray event as if the tray icon had raised it (a second start's request
  // to show the window arrives as Open).
  void post_tray_event(tray::TrayEvent event);

  QQuickWindow* window() const { return window_; }
  QQmlApplicationEngine& engine() { return engine_; }
  platform::TrayIcon* tray() const { return tray_.icon(); }

 private:
  // Opens "session.bin" on a worker as soon as start-up begins; with a session in it, the chat
  // list's request leaves from there at once (chats::ChatListHeadStart), beside the window's
  // making.
  void begin_stored_session_open(const std::shared_ptr<api::ApiClient>& client);
  // Hands the opened session to the window thread once the state is there to take it; its
  // result ends the neutral window.
  void open_stored_session(const std::shared_ptr<api::ApiClient>& client);

  QQmlApplicationEngine engine_;
  QPointer<QQuickWindow> window_;
  ProgramTray tray_;
  QtDesktop* desktop_ = nullptr;  // owned by the state; outlives the tray icon
  FeatureTimers timers_;
  std::shared_ptr<chats::ChatListHeadStart> list_head_start_;         // until the chats feature takes it
  std::shared_future<store::StoredSession> stored_session_;           // valid while a worker opens it
  bool finished_ = false;
};

// The process's main routine: command-line switches, the single-instance guard, the
// application object, start-up, the loop and shutdown. Returns the exit code.
int app_main(int argc, char** argv);

// When this process started, on the steady clock: its creation as the system records it
// (before the libraries were loaded), else the first moment this program's code ran.
std::chrono::steady_clock::time_point process_start_time();

// The device name sent to the service, from the environment's computer name.
std::string device_name_from_environment();

// Body of the clean-up thread: removes a program file left by an update (at most 20 tries,
// 500 ms apart, stopping as soon as the file is gone).
void delete_leftover_file(const std::string& path);

}  // namespace zz::app
