// Start to first frame of the program with a stored session, by where the data-protection
// key lives: no Secret Service (the key file), an unlocked keyring, and a locked keyring (a
// lookup that unlocks would put up a prompt there); by GStreamer's registry cache, kept from
// an earlier start or empty (a first start, or a cache folder that was cleared); and with a
// Secret Service that owns its bus name but never answers. Every iteration is a fresh
// process, as every start of the program is: the key is looked up once per process, and
// D-Bus keeps the process's first session-bus connection.
// Run by hand: build/tests/app/first_frame_bench [--benchmark_repetitions=5]
// One iteration: from the child's main() to the window's first swapped frame, as the child
// measures it (process creation and dynamic loading are the same in every case); for the
// hanging Secret Service, to the first frame of a usable window (the sign-in card or the chat
// list, no longer the neutral one). Every case also reports usable_ms, that second figure, and
// first_ms, the first: where they are one frame apart the neutral window's wait was over by the
// first frame.

#include <benchmark/benchmark.h>
#include <gio/gio.h>
#include <signal.h>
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
#include <tuple>
#include <vector>

#include "app/app.h"
#include "app/window_setup.h"
#include "call/call_elements.h"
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
  // GStreamer's registry as an earlier start leaves it (the cases that start without it
  // remove it before every iteration).
  (void)zz::call::missing_call_elements();
  std::printf("%d\n", static_cast<int>(probe.key_source()));
  return 0;
}

// Owns the Secret Service's bus name on the bus in DBUS_SESSION_BUS_ADDRESS, says "ready" and
// stops itself: the bus queues every call to the service and no answer ever comes, as from a
// service that hangs. Ended by the parent (SIGKILL).
int hanging_secret_service_child() {
  const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  if (address == nullptr || *address == '\0') return 2;
  GError* error = nullptr;
  GDBusConnection* bus = g_dbus_connection_new_for_address_sync(
      address,
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, &error);
  if (bus == nullptr) {
    if (error != nullptr) g_error_free(error);
    return 3;
  }
  GVariant* reply = g_dbus_connection_call_sync(
      bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
      g_variant_new("(su)", "org.freedesktop.secrets", 4u /* DO_NOT_QUEUE */), G_VARIANT_TYPE("(u)"),
      G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &error);
  if (reply == nullptr) {
    if (error != nullptr) g_error_free(error);
    return 4;
  }
  guint32 answer = 0;
  g_variant_get(reply, "(u)", &answer);
  g_variant_unref(reply);
  if (answer != 1 /* PRIMARY_OWNER */) return 5;
  std::printf("ready\n");
  std::fflush(stdout);
  ::raise(SIGSTOP);
  return 0;
}

// Starts the program and prints the nanoseconds from main() to its first frame and to the
// first frame of a usable window (no longer neutral while the stored session is opened).
int measure_child(Clock::time_point started) {
  if (!zz::app::choose_software_renderer()) return 2;
  int argc = 1;
  char name[] = "first_frame_bench";
  char* argv[] = {name, nullptr};
  QApplication app(argc, argv);
  zz::app::ShellApp shell;
  if (shell.start({})) return 3;
  QQuickWindow* window = shell.window();
  QObject* shell_part = window->property("shell").value<QObject*>();
  auto first = std::make_shared<long long>(-1);
  QObject::connect(
      window, &QQuickWindow::frameSwapped, window,
      [started, shell_part, first] {
        const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - started).count();
        if (*first < 0) *first = static_cast<long long>(ns);
        if (shell_part->property("session_pending").toBool()) return;
        std::printf("%lld %lld\n", *first, static_cast<long long>(ns));
        std::fflush(stdout);
        // The figures are taken; the program's shutdown is not part of them.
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

// This process's environment changed by `env` (empty value: removed), built before a fork.
std::vector<std::string> environment_with(const std::map<std::string, std::string>& env) {
  std::vector<std::string> entries;
  for (char** e = environ; *e != nullptr; ++e) {
    std::string entry(*e);
    const std::string key = entry.substr(0, entry.find('='));
    if (env.count(key) == 0) entries.push_back(entry);
  }
  for (const auto& [key, value] : env)
    if (!value.empty()) entries.push_back(key + "=" + value);
  return entries;
}

std::vector<char*> pointers(std::vector<std::string>& texts) {
  std::vector<char*> out;
  for (std::string& t : texts) out.push_back(t.data());
  out.push_back(nullptr);
  return out;
}

// Runs this program in `mode` with the environment changed by `env`; its standard output,
// or nothing when it failed.
std::optional<std::string> run_child(const char* mode, const std::map<std::string, std::string>& env) {
  std::vector<std::string> entries = environment_with(env);
  std::vector<char*> envp = pointers(entries);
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

enum class Keyring { absent, present, locked, hanging };

struct Scenario {
  Keyring keyring;
  bool empty_registry = false;  // GStreamer's registry cache removed before every start
  bool operator<(const Scenario& o) const {
    return std::tie(keyring, empty_registry) < std::tie(o.keyring, o.empty_registry);
  }
};

struct Case {
  std::map<std::string, std::string> env;
  std::filesystem::path registry;
  bool empty_registry = false;
  std::string error;
};

// The real Secret Service on a private bus, shared by the "present" and "locked" cases (it
// can only be had once per process); locked once the "locked" case has begun.
// Its daemons end with the process's static objects.
zz::test::SecretServiceSession* keyring() {
  static zz::test::SecretServiceSession session;
  return &session;
}

// A child process this program started, with its standard output; ended (SIGKILL) and
// reaped with the process's static objects.
struct Helper {
  pid_t pid = -1;
  int out = -1;
  ~Helper() {
    if (out >= 0) ::close(out);
    if (pid > 0) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, nullptr, 0);
    }
  }
  // The next line of its output (empty at its end).
  std::string line() {
    std::string text;
    char c;
    while (::read(out, &c, 1) == 1 && c != '\n') text.push_back(c);
    return text;
  }
};

bool spawn_helper(Helper& helper, std::vector<std::string> args, const std::map<std::string, std::string>& env) {
  std::vector<std::string> entries = environment_with(env);
  std::vector<char*> envp = pointers(entries);
  std::vector<char*> argv = pointers(args);
  int out[2];
  if (::pipe(out) != 0) return false;
  const pid_t pid = ::fork();
  if (pid < 0) return false;
  if (pid == 0) {
    ::dup2(out[1], 1);
    ::close(out[0]);
    ::close(out[1]);
    ::execvpe(argv[0], argv.data(), envp.data());
    ::_exit(127);
  }
  ::close(out[1]);
  helper.pid = pid;
  helper.out = out[0];
  return true;
}

// A private bus whose Secret Service never answers (see hanging_secret_service_child); its
// address, or nothing when it could not be set up.
std::optional<std::string> hanging_bus() {
  static Helper bus;
  static Helper service;
  static std::optional<std::string> address = []() -> std::optional<std::string> {
    if (!spawn_helper(bus, {"dbus-daemon", "--session", "--nofork", "--nopidfile", "--print-address=1"}, {}))
      return std::nullopt;
    const std::string at = bus.line();
    if (at.empty()) return std::nullopt;
    if (!spawn_helper(service, {self_path(), "--hanging-secret-service"}, {{"DBUS_SESSION_BUS_ADDRESS", at}}))
      return std::nullopt;
    if (service.line() != "ready") return std::nullopt;
    return at;
  }();
  return address;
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
      // The case's own registry, whatever the caller's environment names.
      {"GST_REGISTRY", (home / "gstreamer-registry.bin").string()},
      // Nothing answers there: the resumed session's connection fails in the background.
      {"DUVUVURA_ZAZI_HOST", "127.0.0.1:9"},
      {"DUVUVURA_ZAZI_SCREEN", ""},
      {"DUVUVURA_ZAZI_TRACE", ""},
      {"QT_QPA_PLATFORM", "offscreen"},
      {"QT_QUICK_BACKEND", "software"},
  };
}

// The environment of a case, with its stored session in place.
Case prepare(Scenario scenario) {
  const Keyring which = scenario.keyring;
  Case c;
  char pattern[] = "/tmp/zz-first-frame-XXXXXX";
  const char* made = ::mkdtemp(pattern);
  if (made == nullptr) {
    c.error = "no temporary folder";
    return c;
  }
  c.env = base_env(std::filesystem::path(made));
  c.registry = c.env.at("GST_REGISTRY");
  c.empty_registry = scenario.empty_registry;
  c.env["XDG_RUNTIME_DIR"] = "";
  if (which == Keyring::absent || which == Keyring::hanging) {
    // A hanging service holds no key: the session is sealed with the key file, which the
    // program reaches only once its look-up in the service has given up.
    c.env["DBUS_SESSION_BUS_ADDRESS"] = "";
  } else {
    zz::test::SecretServiceSession* session = keyring();
    if (!session->error().empty()) {
      c.error = session->error();
      return c;
    }
    const char* bus = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    c.env["DBUS_SESSION_BUS_ADDRESS"] = bus ? bus : "";
  }
  // The session is sealed while the keyring is open; locking it afterwards leaves a session
  // whose key is out of reach, as after a start without the login password.
  const auto source = run_child("--prepare", c.env);
  const bool no_service = which == Keyring::absent || which == Keyring::hanging;
  const int expected = static_cast<int>(no_service ? zz::platform::KeySource::key_file
                                                   : zz::platform::KeySource::secret_service);
  if (!source || std::atoi(source->c_str()) != expected) {
    c.error = "the stored session could not be prepared with the expected key source";
    return c;
  }
  if (which == Keyring::locked && !keyring()->lock_keyring()) c.error = "the keyring could not be locked";
  if (which == Keyring::hanging) {
    const std::optional<std::string> bus = hanging_bus();
    if (!bus) {
      c.error = "no bus with a hanging Secret Service (dbus-daemon missing?)";
      return c;
    }
    c.env["DBUS_SESSION_BUS_ADDRESS"] = *bus;
  }
  return c;
}

// Each case is prepared once per process (repetitions share it: a locked keyring cannot
// take a new session); its folders go with the process's static objects.
struct Cases {
  std::map<Scenario, Case> prepared;
  ~Cases() {
    std::error_code ec;
    for (const auto& [which, c] : prepared)
      if (c.env.count("HOME")) std::filesystem::remove_all(c.env.at("HOME"), ec);
  }
};

const Case& prepared(Scenario scenario) {
  static Cases cases;
  auto found = cases.prepared.find(scenario);
  if (found == cases.prepared.end()) found = cases.prepared.emplace(scenario, prepare(scenario)).first;
  return found->second;
}

// Times to the first frame, or (usable) to the first frame of a usable window.
void run(benchmark::State& state, Scenario scenario, bool usable) {
  const Case& c = prepared(scenario);
  if (!c.error.empty()) {
    g_failed = true;
    state.SkipWithError(c.error.c_str());
    return;
  }
  double usable_total = 0;
  double first_total = 0;
  std::int64_t runs = 0;
  for (auto _ : state) {
    if (c.empty_registry) {
      std::error_code ec;
      std::filesystem::remove(c.registry, ec);
    }
    const auto text = run_child("--measure", c.env);
    long long first = 0, ready = 0;
    if (!text || std::sscanf(text->c_str(), "%lld %lld", &first, &ready) != 2) {
      g_failed = true;
      state.SkipWithError("the program did not reach its first frame");
      break;
    }
    state.SetIterationTime(static_cast<double>(usable ? ready : first) / 1e9);
    usable_total += static_cast<double>(ready) / 1e6;
    first_total += static_cast<double>(first) / 1e6;
    ++runs;
  }
  if (runs > 0) {
    state.counters["usable_ms"] = usable_total / static_cast<double>(runs);
    state.counters["first_ms"] = first_total / static_cast<double>(runs);
  }
}

void BM_FirstFrameNoSecretService(benchmark::State& state) { run(state, {Keyring::absent}, false); }
void BM_FirstFrameEmptyGstRegistry(benchmark::State& state) { run(state, {Keyring::absent, true}, false); }
void BM_UsableWindowHangingSecretService(benchmark::State& state) { run(state, {Keyring::hanging}, true); }
void BM_FirstFrameUnlockedKeyring(benchmark::State& state) { run(state, {Keyring::present}, false); }
void BM_FirstFrameLockedKeyring(benchmark::State& state) { run(state, {Keyring::locked}, false); }

// In this order: the locked case locks the keyring the unlocked one uses.
BENCHMARK(BM_FirstFrameNoSecretService)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FirstFrameEmptyGstRegistry)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UsableWindowHangingSecretService)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FirstFrameUnlockedKeyring)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FirstFrameLockedKeyring)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  const Clock::time_point started = Clock::now();
  if (argc == 2 && std::strcmp(argv[1], "--measure") == 0) return measure_child(started);
  if (argc == 2 && std::strcmp(argv[1], "--prepare") == 0) return prepare_child();
  if (argc == 2 && std::strcmp(argv[1], "--hanging-secret-service") == 0) return hanging_secret_service_child();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return g_failed ? 1 : 0;
}
