// Idle wake-ups of the real program, run by hand (not a CTest test):
//   build/tests/app/idle_wakeups_bench [seconds per case, default 60]
// Starts the service double, then the program itself three times with a private home: signed
// out (the sign-in screen), signed in (a stored session of the double's demo user, the socket
// connected), and signed in with a group chat open (the "group" demo screen, 8 s after the
// start, its composer's caret left to stop blinking). After a while to settle it counts each
// thread's context switches over the window (/proc/<pid>/task/*/status) and prints them with
// the total per second, the socket's thread apart: pings of the double's socket (every 25 s)
// and their pongs, about 2 wake-ups a minute, keep the connection alive.
// With ZZ_IDLE_DISPLAY naming an X display (an Xvfb of its own, no window manager) and xdotool
// at hand, the group chat is measured again on that display: with the program's window given
// the keyboard (its composer's caret left to stop blinking), and with the keyboard taken from
// it (the root window focused), as when another window is activated. The IdleWakeups test
// guards the same cases inside the test process.

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>

#include "store/session.h"
#include "support/isolated_home.h"
#include "support/service_double.h"

namespace {

struct Switches {
  std::string name;
  long long voluntary = 0;
  long long involuntary = 0;
};

long long status_value(const std::string& status, const std::string& key) {
  const std::size_t at = status.find("\n" + key);
  return at == std::string::npos ? 0 : std::stoll(status.substr(at + key.size() + 1));
}

std::string read_all(const std::filesystem::path& path) {
  std::ifstream in(path);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Every thread of the process by id.
std::map<std::string, Switches> sample(pid_t pid) {
  std::map<std::string, Switches> out;
  std::error_code ec;
  for (const auto& task : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", ec)) {
    const std::string status = read_all(task.path() / "status");
    Switches s;
    s.name = read_all(task.path() / "comm");
    if (!s.name.empty() && s.name.back() == '\n') s.name.pop_back();
    s.voluntary = status_value(status, "voluntary_ctxt_switches:");
    s.involuntary = status_value(status, "nonvoluntary_ctxt_switches:");
    out[task.path().filename().string()] = s;
  }
  return out;
}

pid_t start_program() {
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::execl(ZZ_PROGRAM, ZZ_PROGRAM, static_cast<char*>(nullptr));
    std::perror("exec");
    ::_exit(127);
  }
  return pid;
}

void stop_program(pid_t pid) {
  ::kill(pid, SIGTERM);
  for (int i = 0; i < 30; ++i) {
    if (::waitpid(pid, nullptr, WNOHANG) == pid) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  ::kill(pid, SIGKILL);
  ::waitpid(pid, nullptr, 0);
}

// Runs a shell command (xdotool's); false when it failed.
bool run(const std::string& command) { return std::system(command.c_str()) == 0; }

// Hands the X keyboard focus to the program's window (`to_program`) or to the root window.
bool focus_on_display(pid_t pid, bool to_program) {
  if (!to_program) return run("xdotool windowfocus --sync \"$(xwininfo -root | awk '/Window id/{print $4}')\"");
  return run("xdotool search --sync --onlyvisible --pid " + std::to_string(pid) +
             " | head -1 | xargs -r xdotool windowfocus --sync");
}

enum class Keyboard { untouched, given, taken };

void measure(const char* what, int seconds, const zz::test::ServiceDouble& service, int settle_seconds = 8,
             Keyboard keyboard = Keyboard::untouched) {
  const pid_t pid = start_program();
  std::this_thread::sleep_for(std::chrono::seconds(settle_seconds));  // start-up, first frame, connection
  if (keyboard != Keyboard::untouched) {
    // The program's window takes the keyboard first, so that the chat's focus is placed.
    if (!focus_on_display(pid, true)) std::printf("(could not focus the program's window)\n");
    std::this_thread::sleep_for(std::chrono::seconds(2));
    if (keyboard == Keyboard::taken && !focus_on_display(pid, false))
      std::printf("(could not focus the root window)\n");
    std::this_thread::sleep_for(
        std::chrono::seconds(keyboard == Keyboard::given ? 10 : 3));  // the caret stops blinking
  }
  const int sockets = static_cast<int>(service.request("GET", "/__control/sockets").body.size());
  const auto before = sample(pid);
  std::this_thread::sleep_for(std::chrono::seconds(seconds));
  const auto after = sample(pid);
  stop_program(pid);

  std::printf("%s (%d s, %d socket connection(s) at the start)\n", what, seconds, sockets);
  std::printf("  %-8s %-16s %10s %12s\n", "tid", "thread", "voluntary", "involuntary");
  long long total = 0, keep_alive = 0;
  for (const auto& [tid, end] : after) {
    auto start = before.find(tid);
    const long long v = end.voluntary - (start == before.end() ? 0 : start->second.voluntary);
    const long long n = end.involuntary - (start == before.end() ? 0 : start->second.involuntary);
    (end.name == "socket.io" ? keep_alive : total) += v + n;
    std::printf("  %-8s %-16s %10lld %12lld%s\n", tid.c_str(), end.name.c_str(), v, n,
                start == before.end() ? "  (new)" : "");
  }
  std::printf("  total %lld switches, %.2f a second, and %lld of the socket's thread\n\n", total,
              static_cast<double>(total) / seconds, keep_alive);
}

}  // namespace

int main(int argc, char** argv) {
  const int seconds = argc > 1 ? std::atoi(argv[1]) : 60;
  zz::test::isolated_home();
  ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  ::setenv("QT_QUICK_BACKEND", "software", 1);
  auto service = zz::test::ServiceDouble::start();
  if (!service) return 1;
  ::setenv("DUVUVURA_ZAZI_HOST", service->host().c_str(), 1);
  ::setenv("DUVUVURA_ZAZI_CA_FILE", service->ca_file().c_str(), 1);

  zz::store::delete_session_file();
  measure("signed out", seconds, *service);

  auto tokens = service->control("/__control/issue-tokens", {{"email", "demo@zazi.test"}});
  if (tokens.status != 200) return 1;
  zz::store::save_session(zz::store::Session{tokens.body.value("accessToken", ""), tokens.body.value("refreshToken", ""),
                                             tokens.body["user"].value("_id", ""), "Демо"});
  measure("signed in", seconds, *service);
  ::setenv("DUVUVURA_ZAZI_SCREEN", "group", 1);
  measure("signed in, a group chat open, nothing typed", seconds, *service, 30);
  if (const char* display = std::getenv("ZZ_IDLE_DISPLAY")) {
    ::setenv("DISPLAY", display, 1);
    ::setenv("QT_QPA_PLATFORM", "xcb", 1);
    measure("on the display, a group chat open, the window given the keyboard", seconds, *service, 30, Keyboard::given);
    measure("on the display, a group chat open, the keyboard taken from the window", seconds, *service, 30,
            Keyboard::taken);
  }
  ::unsetenv("DUVUVURA_ZAZI_SCREEN");
  return 0;
}
