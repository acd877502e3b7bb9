// Start to first frame of the program with a stored session, by where the data-protection
// key lives: no Secret Service (the key file), an unlocked keyring, and a locked keyring (a
// lookup that unlocks would put up a prompt there). Every iteration is a fresh process, as
// every start of the program is: the key is looked up once per process, and D-Bus keeps the
// process's first session-bus connection.
// Run by hand: build/tests/app/first_frame_bench [--benchmark_repetitions=5]
// One iteration: from the child's main() to the window's first swapped frame, as the child
// measures it (process creation and dynamic loading are the same in every case).

#include <benchmark/benchmark.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QQuickWindow>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/app.h"
#include "app/window_setup.h"
#include "platform/data_protector.h"
#include "platform/secret_service_session.h"
#include "store/session.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

// --- The child: one start of the program --------------------------------------------------

// Stores a session as the program does (its key from wherever this environment offers one)
// and prints the key source the program's protector chose.
int prepare_child() {
  zz::store::save_session(zz::store::Session{"bench-access", "bench-refresh", "u-bench", "Bench"});
  if (!zz::store::session_file_path() || !std::filesystem::exists(*zz::store::session_file_path())) return 2;
  zz::platform::DataProtector probe(zz::platform::default_protector_options());
  std::printf("%d\n", static_cast<int>(probe.key_source()));
  return 0;
}

// Starts the program and prints the nanoseconds from main() to its first frame.
int measure_child(Clock::time_point started) {
  if (!zz::app::choose_software_renderer()) return 2;
  int argc = 1;
  char name[] = "first_frame_bench";
  char* argv[] = {name, nullptr};
  QApplication app(argc, argv);
  zz::app::ShellApp shell;
  if (shell.start({})) return 3;
  QObject::connect(
      shell.window(), &QQuickWindow::frameSwapped, shell.window(),
      [started] {
        const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - started).count();
        std::printf("%lld\n", static_cast<long long>(ns));
        std::fflush(stdout);
        // The figure is taken; the program's shutdown is not part of it.
        std::_Exit(0);
      },
      Qt::DirectConnection);
  QTimer::singleShot(60000, [] { std::_Exit(4); });
  app.exec();
  return 5;
}

// --- The parent: one environment per case, a child per iteration --------------------------

std::string self_path() {
  std::error_code ec;
  return std::filesystem::read_symlink("/proc/self/exe", ec).string();
}

// Runs this program in `mode` with the environment changed by `env` (empty value: removed);
// its standard output, or nothing when it failed.
std::optional<std::string> run_child(const char* mode, const std::map<std::string, std::string>& env) {
  std::vector<std::string> entries;
  for (char** e = environ; *e != nullptr; ++e) {
    std::string entry(*e);
    const std::string key = entry.substr(0, entry.find('='));
    if (env.count(key) == 0) entries.push_back(entry);
  }
  for (const auto& [key, value] : env)
    if (!value.empty()) entries.push_back(key + "=" + value);
  std::vector<char*> envp;
  for (std::string& e : entries) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::string exe = self_path();
  std::string mode_arg = mode;
  char* argv[] = {exe.data(), mode_arg.data(), nullptr};

  int out[2];
  if (::pipe(out) != 0) return std::nullopt;
  const pid_t pid = ::fork();
  if (pid < 0) return std::nullopt;
  if (pid == 0) {
    ::dup2(out[1], 1);
    ::close(out[0]);
    ::close(out[1]);
    ::execve(argv[0], argv, envp.data());
    ::_exit(127);
  }
  ::close(out[1]);
  std::string text;
  char buf[256];
  for (ssize_t n; (n = ::read(out[0], buf, sizeof buf)) > 0;) text.append(buf, static_cast<std::size_t>(n));
  ::close(out[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
  return text;
}

enum class Keyring { absent, present, locked };

struct Case {
  std::map<std::string, std::string> env;
  std::string error;
};

// The real Secret Service on a private bus, shared by the "present" and "locked" cases (it
// can only be had once per process); locked once the "locked" case has begun.
// Its daemons end with the process's static objects.
zz::test::SecretServiceSession* keyring() {
  static zz::test::SecretServiceSession session;
  return &session;
}

// A case that could not run fails the whole run (the smoke test in CTest), not just its line.
bool g_failed = false;

std::map<std::string, std::string> base_env(const std::filesystem::path& home) {
  std::filesystem::create_directories(home);
  return {
      {"HOME", home.string()},
      {"APPDATA", (home / "roaming").string()},
      {"XDG_CONFIG_HOME", (home / "config").string()},
      {"XDG_CACHE_HOME", (home / "cache").string()},
      {"XDG_STATE_HOME", (home / "state").string()},
      // Nothing answers there: the resumed session's connection fails in the background.
      {"DUVUVURA_ZAZI_HOST", "127.0.0.1:9"},
      {"DUVUVURA_ZAZI_SCREEN", ""},
      {"DUVUVURA_ZAZI_TRACE", ""},
      {"QT_QPA_PLATFORM", "offscreen"},
      {"QT_QUICK_BACKEND", "software"},
  };
}

// The environment of a case, with its stored session in place.
Case prepare(Keyring which) {
  Case c;
  char pattern[] = "/tmp/zz-first-frame-XXXXXX";
  const char* made = ::mkdtemp(pattern);
  if (made == nullptr) {
    c.error = "no temporary folder";
    return c;
  }
  if (which == Keyring::absent) {
    c.env = base_env(std::filesystem::path(made));
    c.env["DBUS_SESSION_BUS_ADDRESS"] = "";
    c.env["XDG_RUNTIME_DIR"] = "";
  } else {
    zz::test::SecretServiceSession* session = keyring();
    if (!session->error().empty()) {
      c.error = session->error();
      return c;
    }
    c.env = base_env(std::filesystem::path(made));
    const char* bus = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    c.env["DBUS_SESSION_BUS_ADDRESS"] = bus ? bus : "";
    c.env["XDG_RUNTIME_DIR"] = "";
  }
  // The session is sealed while the keyring is open; locking it afterwards leaves a session
  // whose key is out of reach, as after a start without the login password.
  const auto source = run_child("--prepare", c.env);
  const int expected = static_cast<int>(which == Keyring::absent ? zz::platform::KeySource::key_file
                                                                 : zz::platform::KeySource::secret_service);
  if (!source || std::atoi(source->c_str()) != expected) {
    c.error = "the stored session could not be prepared with the expected key source";
    return c;
  }
  if (which == Keyring::locked && !keyring()->lock_keyring()) c.error = "the keyring could not be locked";
  return c;
}

// Each case is prepared once per process (repetitions share it: a locked keyring cannot
// take a new session); its folders go with the process's static objects.
struct Cases {
  std::map<Keyring, Case> prepared;
  ~Cases() {
    std::error_code ec;
    for (const auto& [which, c] : prepared)
      if (c.env.count("HOME")) std::filesystem::remove_all(c.env.at("HOME"), ec);
  }
};

const Case& prepared(Keyring which) {
  static Cases cases;
  auto found = cases.prepared.find(which);
  if (found == cases.prepared.end()) found = cases.prepared.emplace(which, prepare(which)).first;
  return found->second;
}

void run(benchmark::State& state, Keyring which) {
  const Case& c = prepared(which);
  if (!c.error.empty()) {
    g_failed = true;
    state.SkipWithError(c.error.c_str());
    return;
  }
  for (auto _ : state) {
    const auto text = run_child("--measure", c.env);
    if (!text) {
      g_failed = true;
      state.SkipWithError("the program did not reach its first frame");
      break;
    }
    state.SetIterationTime(static_cast<double>(std::atoll(text->c_str())) / 1e9);
  }
}

void BM_FirstFrameNoSecretService(benchmark::State& state) { run(state, Keyring::absent); }
void BM_FirstFrameUnlockedKeyring(benchmark::State& state) { run(state, Keyring::present); }
void BM_FirstFrameLockedKeyring(benchmark::State& state) { run(state, Keyring::locked); }

// In this order: the locked case locks the keyring the unlocked one uses.
BENCHMARK(BM_FirstFrameNoSecretService)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FirstFrameUnlockedKeyring)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FirstFrameLockedKeyring)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  const Clock::time_point started = Clock::now();
  if (argc == 2 && std::strcmp(argv[1], "--measure") == 0) return measure_child(started);
  if (argc == 2 && std::strcmp(argv[1], "--prepare") == 0) return prepare_child();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return g_failed ? 1 : 0;
}
