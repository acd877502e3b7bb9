#include "platform/secret_service_session.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "platform/key_store.h"

#include <libsecret/secret.h>

namespace zz::test {
namespace {

// Runs a program with its standard input fed from `input` and its output captured.
pid_t spawn(const std::vector<std::string>& argv, const std::string& input, int* out_fd) {
  int in_pipe[2];
  int out_pipe[2];
  if (::pipe(in_pipe) != 0) return -1;
  if (::pipe(out_pipe) != 0) return -1;
  pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(in_pipe[0], 0);
    ::dup2(out_pipe[1], 1);
    ::close(in_pipe[1]);
    ::close(out_pipe[0]);
    // execvp wants a null-terminated array; the pointers borrow the strings of argv, which stay
    // alive in the child's copy of memory.
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    ::execvp(args[0], args.data());
    ::_exit(127);
  }
  ::close(in_pipe[0]);
  ::close(out_pipe[1]);
  // Written in one go before the caller does anything else, so the input should be short enough
  // for the pipe's buffer. Closing the write end afterwards gives the child its end of input.
  if (!input.empty()) {
    [[maybe_unused]] auto n = ::write(in_pipe[1], input.data(), input.size());
  }
  ::close(in_pipe[1]);
  // With out_fd the caller owns the read end and has to close it.
  if (out_fd != nullptr) {
    *out_fd = out_pipe[0];
  } else {
    ::close(out_pipe[0]);
  }
  // A positive pid only means that fork worked. A program that is not installed shows later, as
  // exit code 127 and an empty output.
  return pid;
}

// Reads byte by byte up to the newline, which is dropped. It blocks until then, or until the
// writer closes its end: a child that failed to start gives an empty line.
std::string read_line(int fd) {
  std::string line;
  char c;
  while (::read(fd, &c, 1) == 1 && c != '\n') line.push_back(c);
  return line;
}

// Asks with SIGTERM, waits up to 50 × 20 ms = 1 s, then kills. The pid becomes -1, so ending the
// same process again, as the destructor does after stop_keyring, does nothing.
void end_process(pid_t& pid) {
  // kill with 0 or -1 would signal a whole group of processes, this one among them.
  if (pid <= 0) return;
  ::kill(pid, SIGTERM);
  for (int i = 0; i < 50; ++i) {
    if (::waitpid(pid, nullptr, WNOHANG) == pid) {
      pid = -1;
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ::kill(pid, SIGKILL);
  ::waitpid(pid, nullptr, 0);
  pid = -1;
}

}  // namespace

SecretServiceSession::SecretServiceSession() {
  // Never lowered, so a second session is refused even after the first is destroyed.
  static int sessions = 0;
  if (++sessions > 1) {
    reused_ = true;
    error_ = "a second Secret Service session in one process";
    return;
  }
  char pattern[] = "/tmp/zz-keyring-XXXXXX";
  if (::mkdtemp(pattern) == nullptr) {
    error_ = "no temporary folder";
    return;
  }
  home_ = pattern;
  std::filesystem::create_directories(home_ / ".local/share");
  std::filesystem::create_directories(home_ / "run");
  std::filesystem::permissions(home_ / "run", std::filesystem::perms::owner_all);
  ::setenv("HOME", home_.c_str(), 1);
  ::setenv("XDG_DATA_HOME", (home_ / ".local/share").c_str(), 1);
  ::setenv("XDG_RUNTIME_DIR", (home_ / "run").c_str(), 1);
  if (const char* a = std::getenv("DBUS_SESSION_BUS_ADDRESS")) {
    had_address_ = true;
    saved_address_ = a;
  }

  int out = -1;
  // --nofork keeps the daemon under the pid that spawn returned, so end_process reaches it; the
  // address goes to descriptor 1, the captured output.
  bus_pid_ = spawn({"dbus-daemon", "--session", "--nofork", "--nopidfile", "--print-address=1"}, "",
                   &out);
  if (bus_pid_ <= 0) {
    error_ = "dbus-daemon did not start";
    return;
  }
  std::string address = read_line(out);
  ::close(out);
  if (address.empty()) {
    error_ = "dbus-daemon gave no address (is it installed?)";
    return;
  }
  ::setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);

  // Started after the variables are set, because the child inherits them. --unlock takes the
  // password from standard input.
  keyring_pid_ = spawn({"gnome-keyring-daemon", "--foreground", "--unlock", "--components=secrets"},
                       "test-password", nullptr);
  if (keyring_pid_ <= 0) {
    error_ = "gnome-keyring-daemon did not start";
    return;
  }
  // Ready once an item can be stored in the default collection and read back: the
  // daemon makes and unlocks its login keyring a moment after it answers on the bus, and
  // a store before that would ask for a prompt that nobody can see.
  const platform::Key probe(32, 0x5a);
  const std::filesystem::path login = home_ / ".local/share/keyrings/login.keyring";
  // Waits at most 200 × 50 ms = 10 s; if the file never appears, the probes below still decide.
  for (int i = 0; i < 200 && !std::filesystem::exists(login); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  for (int i = 0; i < 100; ++i) {
    if (platform::secret_service_store("zz-readiness-probe", probe, std::chrono::milliseconds(2000))) {
      auto r = platform::secret_service_lookup("zz-readiness-probe", std::chrono::milliseconds(2000));
      platform::secret_service_clear("zz-readiness-probe", std::chrono::milliseconds(2000));
      // The only way out with error_ left empty: the key came back unchanged.
      if (r.status == platform::KeyLookup::found && r.key == probe) return;
    }
    int status = 0;
    // waitpid has reaped the daemon here, so its pid must not be signalled later.
    if (::waitpid(keyring_pid_, &status, WNOHANG) == keyring_pid_) {
      keyring_pid_ = -1;
      error_ = "gnome-keyring-daemon ended at start (is it installed?)";
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  error_ = "the Secret Service did not answer";
}

void SecretServiceSession::stop_keyring() { end_process(keyring_pid_); }

// True only if there is at least one collection, the service reports all of them locked, and each
// proxy says so too.
bool SecretServiceSession::lock_keyring() {
  GError* error = nullptr;
  SecretService* service = secret_service_get_sync(SECRET_SERVICE_LOAD_COLLECTIONS, nullptr, &error);
  if (service == nullptr) {
    if (error != nullptr) g_error_free(error);
    return false;
  }
  GList* collections = secret_service_get_collections(service);
  const gint wanted = static_cast<gint>(g_list_length(collections));
  const gint locked = wanted > 0 ? secret_service_lock_sync(service, collections, nullptr, nullptr, &error) : 0;
  bool ok = error == nullptr && wanted > 0 && locked == wanted;
  for (GList* l = collections; l != nullptr; l = l->next)
    ok = ok && secret_collection_get_locked(static_cast<SecretCollection*>(l->data));
  if (error != nullptr) g_error_free(error);
  // The list and a reference to each collection belong to the caller.
  g_list_free_full(collections, g_object_unref);
  g_object_unref(service);
  return ok;
}

SecretServiceSession::~SecretServiceSession() {
  // libsecret keeps its service proxy on this bus; the next session starts a new bus.
  secret_service_disconnect();
  // The keyring goes before the bus it is connected to.
  end_process(keyring_pid_);
  end_process(bus_pid_);
  if (had_address_) {
    ::setenv("DBUS_SESSION_BUS_ADDRESS", saved_address_.c_str(), 1);
  } else {
    ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
  }
  std::error_code ec;
  if (!home_.empty()) std::filesystem::remove_all(home_, ec);
}

namespace {

std::atomic<int> g_calls_held{0};

// Drops every call that reaches the stand-in: the caller waits for an answer that never comes.
GDBusMessage* hold_calls(GDBusConnection*, GDBusMessage* message, gboolean incoming, gpointer) {
  // Replies have to pass, or the RequestName call below would itself never finish.
  if (!incoming || g_dbus_message_get_message_type(message) != G_DBUS_MESSAGE_TYPE_METHOD_CALL) return message;
  ++g_calls_held;
  // The filter owns the message it is given, so dropping it means releasing it and returning null.
  g_object_unref(message);
  return nullptr;
}

}  // namespace

HangingSecretService::HangingSecretService() {
  if (const char* a = std::getenv("DBUS_SESSION_BUS_ADDRESS")) {
    had_address_ = true;
    saved_address_ = a;
  }
  int out = -1;
  bus_pid_ = spawn({"dbus-daemon", "--session", "--nofork", "--nopidfile", "--print-address=1"}, "", &out);
  if (bus_pid_ <= 0) {
    error_ = "dbus-daemon did not start";
    return;
  }
  const std::string address = read_line(out);
  ::close(out);
  if (address.empty()) {
    error_ = "dbus-daemon gave no address (is it installed?)";
    return;
  }
  ::setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
  GError* error = nullptr;
  // Its own connection, not the process's shared one: the program under test gets that.
  GDBusConnection* bus = g_dbus_connection_new_for_address_sync(
      address.c_str(),
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, &error);
  if (bus == nullptr) {
    error_ = "no connection to the private bus";
    if (error != nullptr) g_error_free(error);
    return;
  }
  owner_ = bus;
  // Added before the name is requested, so no call can arrive under that name unheld.
  filter_ = g_dbus_connection_add_filter(bus, hold_calls, nullptr, nullptr);
  GVariant* reply = g_dbus_connection_call_sync(
      bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
      g_variant_new("(su)", "org.freedesktop.secrets", 4u /* DO_NOT_QUEUE */), G_VARIANT_TYPE("(u)"),
      G_DBUS_CALL_FLAGS_NONE, 20000, nullptr, &error);
  if (reply == nullptr) {
    error_ = "the Secret Service's name could not be requested";
    if (error != nullptr) g_error_free(error);
    return;
  }
  guint32 answer = 0;
  g_variant_get(reply, "(u)", &answer);
  g_variant_unref(reply);
  // DO_NOT_QUEUE makes the bus refuse at once, with answer 3, when another connection holds the
  // name.
  if (answer != 1 /* PRIMARY_OWNER */) error_ = "the Secret Service's name is owned already";
}

HangingSecretService::~HangingSecretService() {
  if (owner_ != nullptr) {
    GDBusConnection* bus = owner_;
    if (filter_ != 0) g_dbus_connection_remove_filter(bus, filter_);
    g_dbus_connection_close_sync(bus, nullptr, nullptr);
    g_object_unref(bus);
  }
  end_process(bus_pid_);
  if (had_address_) {
    ::setenv("DBUS_SESSION_BUS_ADDRESS", saved_address_.c_str(), 1);
  } else {
    ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
  }
}

int HangingSecretService::calls_held() const { return g_calls_held.load(); }

}  // namespace zz::test
