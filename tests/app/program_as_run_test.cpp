// The program as a person gets it: `scripts/run` (the README's run command) builds it, starts the
// local service double with its demo data and starts the program in a virtual X server. The
// test looks at it from outside, over the accessibility bus as a screen reader does, and uses
// it through the same bus: it signs in as the demo account, opens the chat with Анна ("anna") and finds
// both of its messages as rows on screen (shown, with a height, inside the window).
//
// Run under its own D-Bus session (the CTest launcher), so the program's accessibility bridge
// and this reader meet on a private bus.

#include <atspi/atspi.h>
#include <curl/curl.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "model/format.h"
#include "support/service_double.h"
#include "support/test_paths.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// `call(interface, &error)` on an interface of an object, which it then lets go; `none` when the
// object lacks the interface.
template <typename Interface, typename Result, typename Call>
Result through(Interface* iface, Result none, Call call) {
  if (!iface) return none;
  GError* error = nullptr;
  Result result = call(iface, &error);
  g_clear_error(&error);
  g_object_unref(iface);
  return result;
}

// One accessible object with the reference the library gave us.
struct Node {
  AtspiAccessible* object = nullptr;
  std::string name;
  AtspiRole role = ATSPI_ROLE_INVALID;
  // The program answered both questions: an object it no longer has answers with an error (the
  // library then gives an empty name and the role it last heard of the object).
  bool answered = true;
  explicit Node(AtspiAccessible* a) : object(a) {
    GError* error = nullptr;
    gchar* n = atspi_accessible_get_name(a, &error);
    if (n) name = n;
    g_free(n);
    if (error) answered = false;
    g_clear_error(&error);
    role = atspi_accessible_get_role(a, &error);
    if (error) answered = false;
    g_clear_error(&error);
  }
  Node(const Node& o)
      : object(static_cast<AtspiAccessible*>(g_object_ref(o.object))),
        name(o.name),
        role(o.role),
        answered(o.answered) {}
  Node& operator=(const Node&) = delete;
  ~Node() { g_object_unref(object); }

  bool has_state(AtspiStateType state) const {
    AtspiStateSet* set = atspi_accessible_get_state_set(object);
    const bool has = set && atspi_state_set_contains(set, state);
    if (set) g_object_unref(set);
    return has;
  }
  AtspiRect extents() const {
    return through(atspi_accessible_get_component_iface(object), AtspiRect{0, 0, 0, 0}, [](AtspiComponent* c, GError** e) {
      AtspiRect r{0, 0, 0, 0};
      if (AtspiRect* got = atspi_component_get_extents(c, ATSPI_COORD_TYPE_SCREEN, e)) {
        r = *got;
        g_free(got);
      }
      return r;
    });
  }
  // The object's first action (a button's or a row's press).
  bool press() const {
    return through(atspi_accessible_get_action_iface(object), false,
                   [](AtspiAction* a, GError** e) { return atspi_action_do_action(a, 0, e) != FALSE; });
  }
  bool focus() const {
    return through(atspi_accessible_get_component_iface(object), false,
                   [](AtspiComponent* c, GError** e) { return atspi_component_grab_focus(c, e) != FALSE; });
  }
  // The text's length and, for each of its characters, the attribute run a reader is given
  // there (GetAttributeRun) and the range of the attributes at it (GetAttributes), as
  // "start-end" each: "4: 0-4/0-4 0-4/0-4 …". "-" when the object has no text.
  std::string attribute_runs() const {
    return through(atspi_accessible_get_text_iface(object), std::string("-"), [](AtspiText* t, GError** e) {
      const gint count = atspi_text_get_character_count(t, e);
      std::string out = std::to_string(count) + ":";
      for (gint offset = 0; offset < count; ++offset) {
        gint start = -1, end = -1, from = -1, to = -1;
        if (GHashTable* run = atspi_text_get_attribute_run(t, offset, FALSE, &start, &end, nullptr))
          g_hash_table_unref(run);
        if (GHashTable* at = atspi_text_get_text_attributes(t, offset, &from, &to, nullptr)) g_hash_table_unref(at);
        out += " " + std::to_string(start) + "-" + std::to_string(end) + "/" + std::to_string(from) + "-" +
               std::to_string(to);
      }
      return out;
    });
  }
  pid_t process() const {
    GError* error = nullptr;
    const guint pid = atspi_accessible_get_process_id(object, &error);
    g_clear_error(&error);
    return static_cast<pid_t>(pid);
  }
};

// The objects right under `parent`.
std::vector<Node> children(AtspiAccessible* parent) {
  std::vector<Node> out;
  GError* error = nullptr;
  const gint count = atspi_accessible_get_child_count(parent, &error);
  g_clear_error(&error);
  for (gint i = 0; i < count; ++i) {
    AtspiAccessible* child = atspi_accessible_get_child_at_index(parent, i, &error);
    g_clear_error(&error);
    if (child) out.emplace_back(child);
  }
  return out;
}

// Every object under `root`, depth first (the objects a screen reader can reach).
void collect(AtspiAccessible* root, std::vector<Node>& out, int depth = 0) {
  if (depth > 64) return;
  for (const Node& child : children(root)) {
    out.push_back(child);
    collect(child.object, out, depth + 1);
  }
}

// A variable of another process's environment ("" when it has none).
std::string environment_of(pid_t pid, const std::string& name) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/environ", std::ios::binary);
  std::string entry;
  while (std::getline(in, entry, '\0'))
    if (entry.compare(0, name.size() + 1, name + "=") == 0) return entry.substr(name.size() + 1);
  return {};
}

// Runs xdotool with `args` on the program's display, as its user's keyboard and mouse would
// act; true when it did what it was asked.
bool xdotool_on_display_of(pid_t program, const std::vector<std::string>& args) {
  const std::string display = environment_of(program, "DISPLAY");
  if (display.empty()) return false;
  std::vector<char*> argv{const_cast<char*>("xdotool")};
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  const pid_t child = ::fork();
  if (child == 0) {
    ::setenv("DISPLAY", display.c_str(), 1);
    const std::string xauthority = environment_of(program, "XAUTHORITY");
    if (!xauthority.empty()) ::setenv("XAUTHORITY", xauthority.c_str(), 1);
    ::execvp("xdotool", argv.data());
    ::_exit(127);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Types `text` on the program's display as its keyboard would (Qt Quick's text fields take no
// text over the accessibility bus).
bool type_on_display_of(pid_t program, const std::string& text) {
  return xdotool_on_display_of(program, {"type", "--delay", "20", text});
}

// Turns the mouse wheel `notches` times (up when positive) at (x, y) of the program's display.
bool wheel_on_display_of(pid_t program, int x, int y, int notches) {
  return xdotool_on_display_of(program, {"mousemove", std::to_string(x), std::to_string(y), "click", "--repeat",
                                         std::to_string(std::abs(notches)), notches > 0 ? "4" : "5"});
}

// A POST with no body to the local service double's control surface (its certificate is its
// own, not checked); true when it answered 200.
bool post_to_double(int port, const std::string& path) {
  CURL* curl = curl_easy_init();
  if (!curl) return false;
  const std::string url = "https://127.0.0.1:" + std::to_string(port) + path;
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_POSTFIELDS, "");
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 0L);
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 0L);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT, 20L);
  curl_easy_setopt(
      curl, CURLOPT_WRITEFUNCTION, +[](char*, size_t size, size_t count, void*) -> size_t { return size * count; });
  long status = 0;
  const bool sent = curl_easy_perform(curl) == CURLE_OK;
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
  curl_easy_cleanup(curl);
  return sent && status == 200;
}

// `scripts/run` in a process group of its own, its output in a file; ended with its group.
class RunCommand {
 public:
  explicit RunCommand(const fs::path& dir) : output_(dir / "run.log"), config_(dir / "config"), cache_(dir / "cache") {}
  ~RunCommand() { stop(); }

  void start() {
    pid_ = ::fork();
    if (pid_ != 0) return;
    ::setpgid(0, 0);
    const int fd = ::open(output_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::dup2(fd, STDOUT_FILENO);
    ::dup2(fd, STDERR_FILENO);
    // As a person starts it: no display of ours (the command opens a virtual one) and no
    // platform chosen for it; the build it runs is the one under test.
    ::unsetenv("DISPLAY");
    ::unsetenv("WAYLAND_DISPLAY");
    ::unsetenv("QT_QPA_PLATFORM");
    ::unsetenv("QT_QUICK_BACKEND");
    ::setenv("ZZ_BUILD_DIR", zz::test::binary_dir().c_str(), 1);
    ::setenv("ZZ_RUN_CONFIG", config_.c_str(), 1);
    ::setenv("ZZ_RUN_CACHE", cache_.c_str(), 1);
    // The suite has installed what the command would (scripts/test did), and installing again
    // while other tests use the double's packages would take them away from those tests.
    ::setenv("ZZ_RUN_NO_SETUP", "1", 1);
    // The program's accessibility bridge talks to a reader without waiting to be asked.
    ::setenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1", 1);
    const std::string script = zz::test::source_dir() + "/scripts/run";
    ::execl("/bin/bash", "bash", script.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  void stop() {
    if (pid_ <= 0) return;
    ::kill(-pid_, SIGTERM);
    for (int i = 0; i < 100 && ::waitpid(pid_, nullptr, WNOHANG) == 0; ++i) std::this_thread::sleep_for(50ms);
    ::kill(-pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }
  bool running() const { return pid_ > 0 && ::waitpid(pid_, nullptr, WNOHANG) == 0; }
  std::string output() const {
    std::ifstream in(output_);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

 private:
  fs::path output_, config_, cache_;
  pid_t pid_ = -1;
};

class ProgramAsRun : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::path(zz::test::test_output_dir()) / ("program-as-run-" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    ASSERT_EQ(atspi_init(), 0);
    run_ = std::make_unique<RunCommand>(dir_);
    run_->start();
  }
  void TearDown() override {
    if (run_) run_->stop();
    fs::remove_all(dir_);
  }

  // Polls until `found` holds over the program's objects; false when the time is up or the run
  // command has ended.
  bool wait_for(const std::function<bool(const std::vector<Node>&)>& found, std::chrono::seconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end && run_->running()) {
      if (found(objects())) return true;
      std::this_thread::sleep_for(200ms);
    }
    return false;
  }
  // The program's objects now, read afresh.
  std::vector<Node> objects() {
    std::vector<Node> out;
    AtspiAccessible* desktop = atspi_get_desktop(0);
    for (const Node& app : children(desktop))
      if (app.name == "Duvuvura Zazi") {
        atspi_accessible_clear_cache(app.object);
        collect(app.object, out);
      }
    g_object_unref(desktop);
    return out;
  }
  // What a reader finds in the program now, for a failure's message.
  std::string described() {
    std::string out = "the program's objects:\n";
    for (const Node& n : objects()) {
      gchar* role = atspi_role_get_name(n.role);
      out += std::string("  ") + (role ? role : "?") + " \"" + n.name + "\"" +
             (n.has_state(ATSPI_STATE_SHOWING) ? "" : " (not shown)") + "\n";
      g_free(role);
    }
    return out + "the run command's output:\n" + run_->output();
  }
  static const Node* find(const std::vector<Node>& nodes, const std::function<bool(const Node&)>& match) {
    for (const Node& n : nodes)
      if (match(n) && n.has_state(ATSPI_STATE_SHOWING)) return &n;
    return nullptr;
  }
  static const Node* named(const std::vector<Node>& nodes, const std::string& name) {
    return find(nodes, [&](const Node& n) { return n.name == name; });
  }
  static const Node* containing(const std::vector<Node>& nodes, const std::string& part) {
    return find(nodes, [&](const Node& n) { return n.name.find(part) != std::string::npos; });
  }

  // Types `text` into the field named `field`, given the focus over the bus first.
  void type_into(const std::string& field, const std::string& text) {
    const std::vector<Node> n = objects();
    const Node* input = named(n, field);
    ASSERT_NE(input, nullptr) << field << "\n" << described();
    ASSERT_TRUE(input->focus()) << field;
    ASSERT_TRUE(wait_for(
        [&, field = field](const std::vector<Node>& now) {
          const Node* x = named(now, field);
          return x && x->has_state(ATSPI_STATE_FOCUSED);
        },
        10s))
        << field << " never took the focus";
    ASSERT_TRUE(type_on_display_of(input->process(), text)) << field;
  }
  // Waits for the sign-in form (the build takes no time here, the suite's build being
  // current; the double, the virtual display and the program's start take a few seconds, more
  // on a busy machine), fills it in as the demo account and presses «Войти».
  void sign_in() {
    ASSERT_TRUE(wait_for([](const std::vector<Node>& n) { return named(n, "Почта") && named(n, "Пароль"); }, 180s))
        << run_->output();
    ASSERT_NO_FATAL_FAILURE(type_into("Почта", "demo@zazi.test"));
    ASSERT_NO_FATAL_FAILURE(type_into("Пароль", "demo-pass-2026"));
    press_sign_in();
  }
  void press_sign_in() {
    const auto button = [](const std::vector<Node>& n) {
      return find(n, [](const Node& x) { return x.name == "Войти" && x.role == ATSPI_ROLE_PUSH_BUTTON; });
    };
    ASSERT_TRUE(wait_for(
        [&](const std::vector<Node>& n) {
          const Node* b = button(n);
          return b && b->has_state(ATSPI_STATE_ENABLED);
        },
        30s))
        << "the sign-in button never became enabled\n"
        << described();
    const std::vector<Node> form = objects();
    const Node* submit = button(form);
    ASSERT_NE(submit, nullptr);
    signed_in_at_ = std::time(nullptr);
    ASSERT_TRUE(submit->press());
  }
  // The chat list shows the chat with Анна (named by her user name, "anna"); its row is
  // pressed as a reader's user does.
  void open_anna() {
    const auto anna_row = [](const std::vector<Node>& n) {
      return find(n, [](const Node& x) { return x.role == ATSPI_ROLE_LIST_ITEM && x.name.rfind("anna. ", 0) == 0; });
    };
    ASSERT_TRUE(wait_for([&](const std::vector<Node>& n) { return anna_row(n) != nullptr; }, 60s))
        << "no chat with Анна after signing in\n"
        << described();
    const std::vector<Node> n = objects();
    ASSERT_TRUE(anna_row(n)->press());
  }

  fs::path dir_;
  std::unique_ptr<RunCommand> run_;
  std::time_t signed_in_at_ = 0;  // when «Войти» was pressed
};

TEST_F(ProgramAsRun, SignsInOpensTheDemoChatAndShowsItsMessages) {
  ASSERT_NO_FATAL_FAILURE(sign_in());
  ASSERT_NO_FATAL_FAILURE(open_anna());

  // Both messages are rows on screen: shown, with a height a line of text needs, inside the
  // window. A row whose content was never made has no height.
  // A message row is named "<sender>, <time>: <text>" ("Вы" for the own ones). The double
  // made the demo's messages two hours before it started, so their time is of the day before
  // when the test runs just after midnight: each row's time is the program's own text of its
  // message's time, as the double holds it, at the moment the program read it (between
  // the sign-in and now; the day may change meanwhile).
  struct Message {
    std::string sender;
    std::string text;
    std::string created_at;
  };
  std::vector<Message> messages = {{"anna", "Привет! Как дела?", {}}, {"Вы", "Всё хорошо, спасибо.", {}}};
  {
    const std::vector<Node> n = objects();
    const pid_t program = n.empty() ? 0 : n.front().process();
    const std::string host = environment_of(program, "DUVUVURA_ZAZI_HOST");
    const std::string ca_file = environment_of(program, "DUVUVURA_ZAZI_CA_FILE");
    ASSERT_FALSE(host.empty() || ca_file.empty()) << "the program names no service double";
    // Read as Анна, the other member of the chat, so that the demo account's sessions stay as
    // the program left them.
    const zz::test::DoubleReply login = zz::test::request_to_double(
        host, ca_file, "POST", "/api/auth/login",
        {{"authFlowVersion", 2}, {"email", "anna@zazi.test"}, {"password", "anna-pass-2026"}});
    ASSERT_EQ(login.status, 200) << login.error << login.body.dump();
    const zz::test::DoubleReply page = zz::test::request_to_double(host, ca_file, "GET",
                                                                   "/api/chats/6650b0000000000000000001/messages",
                                                                   nullptr, login.body.value("accessToken", ""));
    ASSERT_EQ(page.status, 200) << page.error << page.body.dump();
    const nlohmann::json list = page.body.is_object() ? page.body.value("messages", nlohmann::json::array())
                                                      : page.body;
    for (Message& m : messages) {
      for (const nlohmann::json& record : list)
        if (record.value("content", "") == m.text) m.created_at = record.value("createdAt", "");
      ASSERT_FALSE(m.created_at.empty()) << "the double has no message \"" << m.text << "\": " << page.body.dump();
    }
  }
  // The names a message's row may have: its time as the program formats it on the day of the
  // sign-in and on today's.
  const auto row_names = [&](const Message& m) {
    std::vector<std::string> names;
    for (const std::time_t day : {signed_in_at_, std::time(nullptr)}) {
      std::string name = m.sender + ", " + zz::model::format_local_time_at(m.created_at, false, day) + ": " + m.text;
      if (names.empty() || names.back() != name) names.push_back(std::move(name));
    }
    return names;
  };
  const auto is_row_of = [&](const Node& x, const Message& m) {
    const std::vector<std::string> names = row_names(m);
    return std::find(names.begin(), names.end(), x.name) != names.end();
  };
  std::string seen;
  const bool shown = wait_for(
      [&](const std::vector<Node>& n) {
        seen.clear();
        AtspiRect window{0, 0, 0, 0};
        for (const Node& x : n)
          if (x.role == ATSPI_ROLE_FRAME || x.role == ATSPI_ROLE_WINDOW) {
            window = x.extents();
            break;
          }
        int on_screen = 0;
        for (const Message& m : messages) {
          const Node* row = find(n, [&](const Node& x) { return is_row_of(x, m); });
          if (!row) continue;
          const AtspiRect r = row->extents();
          seen += row->name + " at " + std::to_string(r.x) + "," + std::to_string(r.y) + " " +
                  std::to_string(r.width) + "x" + std::to_string(r.height) + "\n";
          const bool inside = r.x >= window.x && r.y >= window.y && r.x + r.width <= window.x + window.width &&
                              r.y + r.height <= window.y + window.height;
          if (r.height >= 20 && r.width >= 40 && inside) ++on_screen;
        }
        return on_screen == 2;
      },
      60s);
  std::string expected;
  for (const Message& m : messages)
    for (const std::string& name : row_names(m)) expected += "  " + name + "\n";
  EXPECT_TRUE(shown) << "the chat's messages are not rows on screen; expected one of each:\n"
                     << expected << "seen:\n"
                     << seen << described();
}

// A field's text has no attributes of its own, so a reader asking for the attribute run at any
// offset of it is given one run over the whole text. Orca 43 speaks a field's line as the
// pieces of these runs, each read up to the run's end: runs of no length at each offset had it
// say "dem" for a field holding "demo" (the sign-in and edit forms, the side search), and
// nothing of the composer's text.
TEST_F(ProgramAsRun, ATypedFieldIsOneAttributeRunOverItsWholeText) {
  struct Field {
    const char* name;
    const char* text;
  };
  // The sign-in form's two fields (a password answers with its mask, as long as the text), then
  // the composer of a chat.
  const Field fields[] = {{"Почта", "demo@zazi.test"}, {"Пароль", "demo-pass-2026"}, {"Текст сообщения", "abcd"}};
  ASSERT_TRUE(wait_for([](const std::vector<Node>& n) { return named(n, "Почта") && named(n, "Пароль"); }, 180s))
      << run_->output();
  for (const Field& field : fields) {
    SCOPED_TRACE(field.name);
    if (std::string_view(field.name) == "Текст сообщения") {
      ASSERT_NO_FATAL_FAILURE(press_sign_in());
      ASSERT_NO_FATAL_FAILURE(open_anna());
      ASSERT_TRUE(wait_for([&](const std::vector<Node>& n) { return named(n, field.name) != nullptr; }, 60s))
          << described();
    }
    ASSERT_NO_FATAL_FAILURE(type_into(field.name, field.text));
    const std::string n = std::to_string(std::strlen(field.text));
    std::string whole = n + ":";
    for (size_t i = 0; i < std::strlen(field.text); ++i) whole += " 0-" + n + "/0-" + n;
    std::string seen;
    EXPECT_TRUE(wait_for(
        [&](const std::vector<Node>& now) {
          const Node* x = named(now, field.name);
          seen = x ? x->attribute_runs() : "no field";
          return seen == whole;
        },
        20s))
        << "wanted " << whole << "\nseen   " << seen;
  }
}

// A screen reader reads the message list one call at a time over the bus (the count, then each
// row by its index, then the row's name) while the program's event loop turns between its
// calls. Right after a step of the mouse wheel the list makes rows above the others and puts
// them in reading order, and lets go of the rows below; each read of the list still meets each
// message once, and never a row without words (a row let go of between the reader's calls is
// no object any more).
TEST_F(ProgramAsRun, AReaderReadingTheMessageListAfterWheelStepsMeetsEachMessageOnce) {
  // The double's port, from the run command's output, and its busy chat (120 messages with
  // anna) seeded before signing in.
  int port = 0;
  const std::string said = "service double on https://127.0.0.1:";
  ASSERT_TRUE(wait_for(
      [&](const std::vector<Node>&) {
        const std::string out = run_->output();
        const size_t at = out.find(said);
        if (at != std::string::npos) port = std::atoi(out.c_str() + at + said.size());
        return port > 0;
      },
      180s))
      << run_->output();
  ASSERT_TRUE(post_to_double(port, "/__control/messages/seed"));
  ASSERT_NO_FATAL_FAILURE(sign_in());
  const auto busy_row = [](const std::vector<Node>& n) {
    return find(n, [](const Node& x) { return x.role == ATSPI_ROLE_LIST_ITEM && x.name == "anna. Вы: Сообщение 120"; });
  };
  ASSERT_TRUE(wait_for([&](const std::vector<Node>& n) { return busy_row(n) != nullptr; }, 60s)) << described();
  {
    const std::vector<Node> n = objects();
    ASSERT_TRUE(busy_row(n)->press());
  }
  const auto message_list = [](const std::vector<Node>& n) {
    return find(n, [](const Node& x) { return x.role == ATSPI_ROLE_LIST && x.name == "Сообщения"; });
  };
  ASSERT_TRUE(wait_for(
      [&](const std::vector<Node>& n) {
        const Node* list = message_list(n);
        return list && children(list->object).size() >= 8;
      },
      60s))
      << described();
  const std::vector<Node> n = objects();
  const Node* list = message_list(n);
  ASSERT_NE(list, nullptr);
  const AtspiRect area = list->extents();
  int reads = 0, rows_met = 0;
  std::string twice, nameless;
  // Up into the older messages, then back down.
  for (const int notches : {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, -1, -1, -1, -1}) {
    ASSERT_TRUE(wheel_on_display_of(list->process(), area.x + area.width / 2, area.y + area.height / 2, notches));
    for (int read = 0; read < 10; ++read, ++reads) {
      atspi_accessible_clear_cache(list->object);
      std::vector<std::string> met;
      GError* error = nullptr;
      const gint count = atspi_accessible_get_child_count(list->object, &error);
      g_clear_error(&error);
      for (gint i = 0; i < count; ++i) {
        AtspiAccessible* child = atspi_accessible_get_child_at_index(list->object, i, &error);
        g_clear_error(&error);
        if (!child) continue;
        const Node row(child);
        if (!row.answered || row.role != ATSPI_ROLE_LIST_ITEM) continue;
        ++rows_met;
        if (row.name.empty()) nameless += "a row without words (read " + std::to_string(read) + ")\n";
        if (std::find(met.begin(), met.end(), row.name) != met.end())
          twice += row.name + " (read " + std::to_string(read) + " after " + std::to_string(notches) + ")\n";
        met.push_back(row.name);
      }
    }
  }
  EXPECT_GT(rows_met, reads);
  EXPECT_TRUE(twice.empty()) << "met twice in one read:\n" << twice;
  EXPECT_TRUE(nameless.empty()) << nameless;
}

}  // namespace
