// "Show in folder": the session's file manager is asked over D-Bus to show the file; without
// one that answers, the folder opens in its default program. A session bus of the test's own
// (no services to start) and a file manager stand-in that records what it was asked.

#include <gtest/gtest.h>
#include <gio/gio.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/desktop_open.h"

#include "platform/fake_desktop.h"

namespace {

namespace fs = std::filesystem;
using zz::platform::OpenResult;

constexpr const char* kFileManagerInterface = R"(
<node>
  <interface name="org.freedesktop.FileManager1">
    <method name="ShowItems">
      <arg type="as" name="URIs" direction="in"/>
      <arg type="s" name="StartupId" direction="in"/>
    </method>
  </interface>
</node>)";

// A file manager on the bus: owns the well-known name, records each ShowItems call and
// answers it, or refuses it with a D-Bus error.
class StubFileManager {
 public:
  struct Call {
    std::vector<std::string> uris;
    std::string startup_id;
  };

  StubFileManager(const std::string& address, bool refuse) : refuse_(refuse) {
    thread_ = std::thread([this, address] { run(address); });
    std::unique_lock lock(mutex_);
    ready_.wait(lock, [this] { return state_ != State::starting; });
  }
  ~StubFileManager() {
    if (loop_ != nullptr) g_main_loop_quit(loop_);
    thread_.join();
  }
  bool serving() {
    std::lock_guard lock(mutex_);
    return state_ == State::serving;
  }
  std::vector<Call> calls() {
    std::lock_guard lock(mutex_);
    return calls_;
  }

 private:
  enum class State { starting, serving, failed };

  static void on_method(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
                        GVariant* parameters, GDBusMethodInvocation* invocation, gpointer self_ptr) {
    auto* self = static_cast<StubFileManager*>(self_ptr);
    if (std::string(method) != "ShowItems") {
      g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.UnknownMethod", method);
      return;
    }
    gchar** uris = nullptr;
    const gchar* startup = nullptr;
    g_variant_get(parameters, "(^as&s)", &uris, &startup);
    Call call;
    for (gchar** u = uris; u != nullptr && *u != nullptr; ++u) call.uris.emplace_back(*u);
    call.startup_id = startup != nullptr ? startup : "";
    g_strfreev(uris);
    {
      std::lock_guard lock(self->mutex_);
      self->calls_.push_back(std::move(call));
    }
    if (self->refuse_) {
      g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.Failed", "cannot show");
    } else {
      g_dbus_method_invocation_return_value(invocation, nullptr);
    }
  }

  void run(const std::string& address) {
    GMainContext* context = g_main_context_new();
    g_main_context_push_thread_default(context);
    GError* error = nullptr;
    GDBusConnection* bus = g_dbus_connection_new_for_address_sync(
        address.c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &error);
    GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kFileManagerInterface, nullptr);
    bool ok = bus != nullptr && node != nullptr;
    if (ok) {
      static const GDBusInterfaceVTable vtable{&StubFileManager::on_method, nullptr, nullptr, {}};
      ok = g_dbus_connection_register_object(bus, "/org/freedesktop/FileManager1", node->interfaces[0], &vtable,
                                             this, nullptr, nullptr) != 0;
    }
    if (ok) {
      GVariant* reply = g_dbus_connection_call_sync(
          bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
          g_variant_new("(su)", "org.freedesktop.FileManager1", 4u /* do not queue */), G_VARIANT_TYPE("(u)"),
          G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
      guint32 answer = 0;
      if (reply != nullptr) {
        g_variant_get(reply, "(u)", &answer);
        g_variant_unref(reply);
      }
      ok = answer == 1;  // the primary owner
    }
    if (ok) loop_ = g_main_loop_new(context, FALSE);
    {
      std::lock_guard lock(mutex_);
      state_ = ok ? State::serving : State::failed;
    }
    ready_.notify_all();
    if (ok) g_main_loop_run(loop_);
    if (loop_ != nullptr) g_main_loop_unref(loop_);
    if (node != nullptr) g_dbus_node_info_unref(node);
    if (bus != nullptr) {
      g_dbus_connection_close_sync(bus, nullptr, nullptr);
      g_object_unref(bus);
    }
    if (error != nullptr) g_error_free(error);
    g_main_context_pop_thread_default(context);
    g_main_context_unref(context);
  }

  bool refuse_;
  std::thread thread_;
  GMainLoop* loop_ = nullptr;
  std::mutex mutex_;
  std::condition_variable ready_;
  State state_ = State::starting;
  std::vector<Call> calls_;
};

// Whether the process is still there and not merely waiting to be reaped (the forked daemon
// is not this process's child).
bool running(int pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(in, line)) return false;
  const std::size_t close = line.rfind(')');
  return close != std::string::npos && close + 2 < line.size() && line[close + 2] != 'Z';
}

// A session bus of the test's own, with no services it could start, and a desktop whose only
// program opens folders by writing what it was given into a marker file.
class ShowInFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    std::ofstream(root_ / "bus.conf")
        << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
           " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
           "<busconfig><type>session</type><listen>unix:dir="
        << root_.string()
        << "</listen><auth>EXTERNAL</auth><policy context=\"default\"><allow send_destination=\"*\" "
           "eavesdrop=\"true\"/><allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n";
    const std::string command =
        "dbus-daemon --config-file=" + (root_ / "bus.conf").string() + " --fork --print-address=1 --print-pid=1";
    FILE* out = ::popen(command.c_str(), "r");
    ASSERT_NE(out, nullptr);
    char line[512];
    if (std::fgets(line, sizeof line, out) != nullptr) address_ = line;
    if (std::fgets(line, sizeof line, out) != nullptr) bus_pid_ = std::atoi(line);
    ::pclose(out);
    while (!address_.empty() && (address_.back() == '\n' || address_.back() == '\r')) address_.pop_back();
    ASSERT_FALSE(address_.empty());
    ASSERT_GT(bus_pid_, 0);
    ::setenv("DBUS_SESSION_BUS_ADDRESS", address_.c_str(), 1);

    folder_ = root_ / "Загрузки";
    fs::create_directories(folder_);
    file_ = folder_ / "отчёт #1.pdf";
    std::ofstream(file_) << "%PDF";
  }
  void TearDown() override {
    // The daemon removes its socket as it goes: the folder is removed once it has gone.
    if (bus_pid_ > 0 && ::kill(bus_pid_, SIGTERM) == 0) {
      for (int i = 0; i < 200 && running(bus_pid_); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
  }

  std::string opened(std::chrono::milliseconds wait) { return desktop_.opened(wait); }

  zz::test::FakeDesktop desktop_{"zz-show", {"inode/directory"}, "%f"};
  const fs::path root_ = desktop_.root();
  fs::path folder_, file_;
  std::string address_;
  int bus_pid_ = 0;
};

TEST_F(ShowInFolder, TheFileManagerShowsTheFileSelected) {
  StubFileManager manager(address_, false);
  ASSERT_TRUE(manager.serving());
  gchar* uri = g_filename_to_uri(file_.c_str(), nullptr, nullptr);
  const std::string expected_uri = uri;
  g_free(uri);
  // Spaces, "#" and Cyrillic letters are escaped in the URI, so the name survives whole.
  EXPECT_NE(expected_uri.find("%20%231.pdf"), std::string::npos) << expected_uri;

  EXPECT_EQ(zz::platform::show_in_folder(file_), OpenResult::opened);
  const auto calls = manager.calls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].uris, std::vector<std::string>{expected_uri});
  EXPECT_EQ(calls[0].startup_id, "");
  // The folder program is not started as well.
  EXPECT_EQ(opened(std::chrono::milliseconds(300)), "");
}

// Whenever the file manager does not take the request, the folder itself is opened.
TEST_F(ShowInFolder, WithoutAFileManagerTheFolderOpens) {
  struct Case {
    const char* what;
    bool manager;
    bool refuses;
    bool bus;
  } cases[] = {
      {"a file manager that refuses", true, true, true},
      {"no file manager on the bus", false, false, true},
      {"no session bus", false, false, false},
  };
  for (const Case& c : cases) {
    desktop_.forget_opened();
    if (!c.bus) ::setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + (root_ / "no-bus").string()).c_str(), 1);
    std::optional<StubFileManager> manager;
    if (c.manager) {
      manager.emplace(address_, c.refuses);
      ASSERT_TRUE(manager->serving()) << c.what;
    }
    EXPECT_FALSE(zz::platform::file_manager_show_items(file_)) << c.what;
    EXPECT_EQ(zz::platform::show_in_folder(file_), OpenResult::opened) << c.what;
    const std::string given = opened(std::chrono::seconds(20));
    EXPECT_NE(given.find(folder_.filename().string()), std::string::npos) << c.what << ": " << given;
    EXPECT_EQ(given.find(".pdf"), std::string::npos) << c.what << ": " << given;
    if (manager) {
      EXPECT_EQ(manager->calls().size(), 2u) << c.what;  // asked, both times
    }
  }
}

}  // namespace
