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
#include <memory>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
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
  // The interfaces the object offers ("Accessible, Action, …").
  std::string interfaces() const {
    std::string out;
    if (GArray* names = atspi_accessible_get_interfaces(object)) {
      for (guint i = 0; i < names->len; ++i)
        out += std::string(out.empty() ? "" : ", ") + g_array_index(names, gchar*, i);
      for (guint i = 0; i < names->len; ++i) g_free(g_array_index(names, gchar*, i));
      g_array_free(names, TRUE);
    }
    return out;
  }
  // The whole text as a reader reads it ("-" when the object has no text).
  std::string text() const {
    return through(atspi_accessible_get_text_iface(object), std::string("-"), [](AtspiText* t, GError** e) {
      gchar* got = atspi_text_get_text(t, 0, -1, e);
      std::string out = got ? got : "";
      g_free(got);
      return out;
    });
  }
  // The text's selection as a reader reads it: "start-end", "-" when the object has no text.
  std::string selection() const {
    return through(atspi_accessible_get_text_iface(object), std::string("-"), [](AtspiText* t, GError** e) {
      AtspiRange* r = atspi_text_get_selection(t, 0, e);
      std::string out = r ? std::to_string(r->start_offset) + "-" + std::to_string(r->end_offset) : "none";
      g_free(r);
      return out;
    });
  }
  // The text's length in characters as a reader is told it (-1 when the object has no text).
  int character_count() const {
    return through(atspi_accessible_get_text_iface(object), -1,
                   [](AtspiText* t, GError** e) { return int(atspi_text_get_character_count(t, e)); });
  }
  // Where the caret is, as a reader is told it (-1 when the object has no text).
  int caret() const {
    return through(atspi_accessible_get_text_iface(object), -1,
                   [](AtspiText* t, GError** e) { return int(atspi_text_get_caret_offset(t, e)); });
  }
  // Puts the caret at `offset` (Text.SetCaretOffset).
  bool set_caret(int offset) const {
    return through(atspi_accessible_get_text_iface(object), false,
                   [&](AtspiText* t, GError** e) { return atspi_text_set_caret_offset(t, offset, e) != FALSE; });
  }
  // The text from `start` to `end` (Text.GetText).
  std::string text_range(int start, int end) const {
    return through(atspi_accessible_get_text_iface(object), std::string("-"), [&](AtspiText* t, GError** e) {
      gchar* got = atspi_text_get_text(t, start, end, e);
      std::string out = got ? got : "";
      g_free(got);
      return out;
    });
  }
  // Inserts `text` at `offset` (EditableText.InsertText, the text's length given in bytes as
  // the library asks).
  bool insert(int offset, const std::string& text) const {
    return through(atspi_accessible_get_editable_text_iface(object), false, [&](AtspiEditableText* t, GError** e) {
      return atspi_editable_text_insert_text(t, offset, text.c_str(), int(text.size()), e) != FALSE;
    });
  }
  // Deletes from `start` to `end` (EditableText.DeleteText).
  bool remove(int start, int end) const {
    return through(atspi_accessible_get_editable_text_iface(object), false, [&](AtspiEditableText* t, GError** e) {
      return atspi_editable_text_delete_text(t, start, end, e) != FALSE;
    });
  }
  // Writes `text` as the object's whole text (EditableText.SetTextContents); false when the
  // object offers no EditableText or refuses.
  bool set_text(const std::string& text) const {
    return through(atspi_accessible_get_editable_text_iface(object), false, [&](AtspiEditableText* t, GError** e) {
      return atspi_editable_text_set_text_contents(t, text.c_str(), e) != FALSE;
    });
  }
  // Selects from `start` to `end` of the text: as a new selection (Text.AddSelection) or as the
  // first one (Text.SetSelection).
  bool select(int start, int end, bool add) const {
    return through(atspi_accessible_get_text_iface(object), false, [&](AtspiText* t, GError** e) {
      return (add ? atspi_text_add_selection(t, start, end, e) : atspi_text_set_selection(t, 0, start, end, e)) !=
             FALSE;
    });
  }
  pid_t process() const {
    GError* error = nullptr;
    const guint pid = atspi_accessible_get_process_id(object, &error);
    g_clear_error(&error);
    return static_cast<pid_t>(pid);
  }
};

// Where a reader is told the caret of one object went (object:text-caret-moved), while it
// listens.
class CaretMoves {
 public:
  explicit CaretMoves(AtspiAccessible* of)
      : of_(of), listener_(atspi_event_listener_new(&CaretMoves::on, this, nullptr)) {
    atspi_event_listener_register(listener_, "object:text-caret-moved", nullptr);
  }
  ~CaretMoves() {
    atspi_event_listener_deregister(listener_, "object:text-caret-moved", nullptr);
    g_object_unref(listener_);
  }
  CaretMoves(const CaretMoves&) = delete;
  CaretMoves& operator=(const CaretMoves&) = delete;

  // The places told since the last call, once what has come by now is taken in.
  std::vector<int> told() {
    for (int i = 0; i < 10; ++i) {
      while (g_main_context_iteration(nullptr, FALSE)) {
      }
      std::this_thread::sleep_for(30ms);
    }
    return std::exchange(told_, {});
  }

 private:
  static void on(AtspiEvent* event, void* data) {
    auto* self = static_cast<CaretMoves*>(data);
    if (event->source == self->of_) self->told_.push_back(event->detail1);
    g_boxed_free(ATSPI_TYPE_EVENT, event);
  }
  AtspiAccessible* of_;
  AtspiEventListener* listener_;
  std::vector<int> told_;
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

// Types `text` on the program's display as its keyboard would.
bool type_on_display_of(pid_t program, const std::string& text) {
  return xdotool_on_display_of(program, {"type", "--delay", "20", text});
}

// Turns the mouse wheel `notches` times (up when positive) at (x, y) of the program's display.
bool wheel_on_display_of(pid_t program, int x, int y, int notches) {
  return xdotool_on_display_of(program, {"mousemove", std::to_string(x), std::to_string(y), "click", "--repeat",
                                         std::to_string(std::abs(notches)), notches > 0 ? "4" : "5"});
}

// Анна, the demo account's partner in its chat with her, signed in to the double the program
// talks to (named in the program's environment). Reading as her leaves the demo account's
// sessions as the program left them.
struct Anna {
  std::string host, ca_file, token;
  // The chat's messages as the service holds them; `reply` gets the answer they came in.
  nlohmann::json messages(zz::test::DoubleReply* reply = nullptr) const {
    const zz::test::DoubleReply page = zz::test::request_to_double(
        host, ca_file, "GET", "/api/chats/6650b0000000000000000001/messages", nullptr, token);
    if (reply) *reply = page;
    return page.body.is_object() ? page.body.value("messages", nlohmann::json::array()) : page.body;
  }
  // How many of the chat's messages read `text`, asked again for up to 20 s while there is none.
  int times_got(const std::string& text) const {
    int got = 0;
    for (int i = 0; i < 100 && got == 0; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
      got = 0;
      for (const nlohmann::json& record : messages()) got += record.value("content", "") == text ? 1 : 0;
    }
    return got;
  }
};
void sign_in_as_anna(pid_t program, Anna& anna) {
  anna.host = environment_of(program, "DUVUVURA_ZAZI_HOST");
  anna.ca_file = environment_of(program, "DUVUVURA_ZAZI_CA_FILE");
  ASSERT_FALSE(anna.host.empty() || anna.ca_file.empty()) << "the program names no service double";
  const zz::test::DoubleReply login = zz::test::request_to_double(
      anna.host, anna.ca_file, "POST", "/api/auth/login",
      {{"authFlowVersion", 2}, {"email", "anna@zazi.test"}, {"password", "anna-pass-2026"}});
  ASSERT_EQ(login.status, 200) << login.error << login.body.dump();
  anna.token = login.body.value("accessToken", "");
}

// A POST to the local service double's control surface, with no body or a JSON one (its
// certificate is its own, not checked); true when it answered 200.
bool post_to_double(int port, const std::string& path, const std::string& json = {}) {
  CURL* curl = curl_easy_init();
  if (!curl) return false;
  const std::string url = "https://127.0.0.1:" + std::to_string(port) + path;
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_POSTFIELDS, json.c_str());
  curl_slist* headers = json.empty() ? nullptr : curl_slist_append(nullptr, "Content-Type: application/json");
  if (headers) curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 0L);
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 0L);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT, 20L);
  curl_easy_setopt(
      curl, CURLOPT_WRITEFUNCTION, +[](char*, size_t size, size_t count, void*) -> size_t { return size * count; });
  long status = 0;
  const bool sent = curl_easy_perform(curl) == CURLE_OK;
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
  curl_easy_cleanup(curl);
  curl_slist_free_all(headers);
  return sent && status == 200;
}

std::string anna_call_ids(const std::string& session) {
  return R"("from": "6650a0000000000000000002", "chatId": "6650b0000000000000000001", "callSessionId": ")" + session +
         "\"";
}

// Анна's call to the demo account in the chat with her, under the session `session`, and its
// end before an answer: the events the service sends when she calls and gives up.
bool anna_calls(int port, const std::string& session) {
  const std::string offer =
      "v=0\r\no=- 1 1 IN IP4 127.0.0.1\r\ns=-\r\nt=0 0\r\nm=audio 9 UDP/TLS/RTP/SAVPF 111\r\n"
      "c=IN IP4 127.0.0.1\r\na=mid:0\r\na=sendrecv\r\na=rtcp-mux\r\na=rtpmap:111 opus/48000/2\r\n"
      "a=ice-ufrag:ring\r\na=ice-pwd:ringringringringringring\r\na=setup:actpass\r\n"
      "a=fingerprint:sha-256 "
      "00:11:22:33:44:55:66:77:88:99:AA:BB:CC:DD:EE:FF:00:11:22:33:44:55:66:77:88:99:AA:BB:CC:DD:EE:FF\r\n";
  std::string escaped;
  for (const char c : offer)
    escaped += c == '\r' ? std::string("\\r") : c == '\n' ? std::string("\\n") : std::string(1, c);
  return post_to_double(
      port, "/__control/calls/emit",
      R"({"userId": "6650a0000000000000000001", "event": "call_offer", "payload": {)" + anna_call_ids(session) +
          R"(, "fromName": "Анна Смирнова", "offer": {"type": "offer", "sdp": ")" + escaped + R"("}}})");
}
bool anna_gives_up(int port, const std::string& session) {
  return post_to_double(port, "/__control/calls/emit",
                        R"({"userId": "6650a0000000000000000001", "event": "call_canceled_incoming", "payload": {)" +
                            anna_call_ids(session) + "}}");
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
    // The program traces what it does, so that a test sees what it would log.
    ::setenv("DUVUVURA_ZAZI_TRACE", "1", 1);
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
  // The program's window on screen (all zero when the tree has none yet).
  static AtspiRect window_extents(const std::vector<Node>& nodes) {
    for (const Node& x : nodes)
      if (x.role == ATSPI_ROLE_FRAME || x.role == ATSPI_ROLE_WINDOW) return x.extents();
    return AtspiRect{0, 0, 0, 0};
  }
  static const Node* find(const std::vector<Node>& nodes, const std::function<bool(const Node&)>& match) {
    for (const Node& n : nodes)
      if (match(n) && n.has_state(ATSPI_STATE_SHOWING)) return &n;
    return nullptr;
  }
  // Анна's call rings, its screen holding the focus.
  static bool anna_rings(const std::vector<Node>& nodes) {
    return find(nodes, [](const Node& x) {
             return x.name == "Входящий звонок: Анна Смирнова" && x.has_state(ATSPI_STATE_FOCUSED);
           }) != nullptr;
  }
  static const Node* named(const std::vector<Node>& nodes, const std::string& name) {
    return find(nodes, [&](const Node& n) { return n.name == name; });
  }
  static const Node* containing(const std::vector<Node>& nodes, const std::string& part) {
    return find(nodes, [&](const Node& n) { return n.name.find(part) != std::string::npos; });
  }

  // A text field (an entry, a password entry) named `name`, shown.
  static const Node* field(const std::vector<Node>& nodes, const std::string& name) {
    return find(nodes, [&](const Node& n) {
      return n.name == name &&
             (n.role == ATSPI_ROLE_ENTRY || n.role == ATSPI_ROLE_PASSWORD_TEXT || n.role == ATSPI_ROLE_TEXT);
    });
  }
  // Waits until `found` holds over the program's objects; a failure says `what`.
  void shows(const std::function<bool(const std::vector<Node>&)>& found, const std::string& what) {
    ASSERT_TRUE(wait_for(found, 60s)) << what << "\n" << described();
  }
  // The text field named `name`, once it shows, given the focus over the bus as a reader gives
  // it; null (with the failure told) when it never shows or never takes the focus.
  std::unique_ptr<Node> focus_field(const std::string& name) {
    const auto found = [&](const std::vector<Node>& n) { return field(n, name) != nullptr; };
    if (!wait_for(found, 60s)) {
      ADD_FAILURE() << name << "\n" << described();
      return nullptr;
    }
    auto x = std::make_unique<Node>(*field(objects(), name));
    const auto focused = [&](const std::vector<Node>& now) {
      const Node* y = field(now, name);
      return y && y->has_state(ATSPI_STATE_FOCUSED);
    };
    if (!x->focus() || !wait_for(focused, 60s)) {
      ADD_FAILURE() << "the field never took the focus\n" << described();
      return nullptr;
    }
    return x;
  }
  // The service double's port, from the run command's output; 0 when it never says.
  int double_port() {
    int port = 0;
    const std::string said = "service double on https://127.0.0.1:";
    wait_for(
        [&](const std::vector<Node>&) {
          const std::string out = run_->output();
          const size_t at = out.find(said);
          if (at != std::string::npos) port = std::atoi(out.c_str() + at + said.size());
          return port > 0;
        },
        180s);
    return port;
  }
  // Waits until the field named `name` reads `text`; false, with what it read last in `seen`,
  // when it never does.
  bool field_reads(const std::string& name, const std::string& text, std::string& seen) {
    return wait_for(
        [&](const std::vector<Node>& n) {
          const Node* f = field(n, name);
          seen = f ? f->text() : "no field";
          return seen == text;
        },
        20s);
  }
  // A chat row of the chat list whose name starts with `start`, shown.
  static const Node* chat_row(const std::vector<Node>& nodes, const std::string& start) {
    return find(nodes, [&](const Node& x) { return x.role == ATSPI_ROLE_LIST_ITEM && x.name.rfind(start, 0) == 0; });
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
    ASSERT_NO_FATAL_FAILURE(wait_for_form());
    ASSERT_NO_FATAL_FAILURE(type_into("Почта", "demo@zazi.test"));
    ASSERT_NO_FATAL_FAILURE(type_into("Пароль", "demo-pass-2026"));
    press_sign_in();
  }
  // The sign-in form shows: the program has started (slow on a busy machine) and is on the bus.
  void wait_for_form() {
    ASSERT_TRUE(wait_for([](const std::vector<Node>& n) { return named(n, "Почта") && named(n, "Пароль"); }, 180s))
        << run_->output();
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

  // The story of the test below, in the program as started: the sign-in's keys and the draft
  // typed, or written by a reader.
  void a_busy_window_gets_to_a_stray_enter_late(bool sign_in_typed, bool draft_typed);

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
    Anna anna;
    ASSERT_NO_FATAL_FAILURE(sign_in_as_anna(program, anna));
    zz::test::DoubleReply page;
    const nlohmann::json list = anna.messages(&page);
    ASSERT_EQ(page.status, 200) << page.error << page.body.dump();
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
        const AtspiRect window = window_extents(n);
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
  ASSERT_NO_FATAL_FAILURE(wait_for_form());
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

// A reader writes into a text field as its user would type there (EditableText) and selects in
// it (Text.AddSelection, Text.SetSelection): (the sign-in form's e-mail and password fields, the
// side search, the composer) -> the field reads what was written (a password its mask), its owner
// hears the writing as it hears typing, and a key typed next replaces what was selected. A
// password written over the bus shows nowhere in what the program logs.
TEST_F(ProgramAsRun, AReaderWritesIntoTextFieldsAndSelectsInThem) {
  const std::string secret = "tajna-4471";
  // A field's text as a reader reads it: a password as one mask character per character.
  const auto shown = [](const std::string& text, bool masked) {
    std::string mask;
    for (size_t i = 0; i < text.size(); ++i) mask += "\u2022";
    return masked ? mask : text;
  };
  const auto shows = [this](const std::function<bool(const std::vector<Node>&)>& found, const char* what) {
    ASSERT_TRUE(wait_for(found, 60s)) << what << "\n" << described();
  };
  // A button named `name` shows (and can be pressed, when `enabled`).
  const auto button = [](const char* name, bool enabled = false) {
    return [name, enabled](const std::vector<Node>& n) {
      return find(n, [&](const Node& x) {
               return x.role == ATSPI_ROLE_PUSH_BUTTON && x.name == name &&
                      (!enabled || x.has_state(ATSPI_STATE_ENABLED));
             }) != nullptr;
    };
  };
  // Writes `text` into the field named `name`.
  const auto write = [this](const char* name, const std::string& text) {
    const std::vector<Node> n = objects();
    const Node* x = field(n, name);
    ASSERT_NE(x, nullptr) << name << "\n" << described();
    ASSERT_TRUE(x->set_text(text)) << name << " takes no text; it offers " << x->interfaces();
  };
  const auto anna_row = [](const std::vector<Node>& n) { return chat_row(n, "anna. ") != nullptr; };
  const auto press_row = [this](const char* start) {
    const std::vector<Node> n = objects();
    const Node* row = chat_row(n, start);
    ASSERT_NE(row, nullptr) << start << "\n" << described();
    ASSERT_TRUE(row->press());
  };

  struct Field {
    const char* name;
    std::string written;  // ASCII, so that its offsets are its characters'
    bool masked;
    std::function<void()> reach;  // until the field shows
    std::function<void()> heard;  // the owner's step on the edit, seen from outside
    std::function<void()> after;  // what the next field needs
  };
  const Field fields[] = {
      {"Почта", "abc", false, [&] { wait_for_form(); }, nullptr, nullptr},
      // The form's sign-in button can be pressed once both fields hold text.
      {"Пароль", secret, true, nullptr, [&] { shows(button("Войти", true), "the form did not hear the password"); },
       // Signing in with what was written over the bus shows that the form holds it.
       [&] {
         ASSERT_NO_FATAL_FAILURE(write("Почта", "demo@zazi.test"));
         ASSERT_NO_FATAL_FAILURE(write("Пароль", "demo-pass-2026"));
         ASSERT_NO_FATAL_FAILURE(press_sign_in());
       }},
      // The program filters the chat list by the search text: no chat matches.
      {"Поиск", "abc", false, [&] { shows(anna_row, "no chat with Анна after signing in"); },
       [&] { shows([&](const std::vector<Node>& n) { return !anna_row(n); }, "the chat list was not filtered"); },
       [&] {
         ASSERT_NO_FATAL_FAILURE(write("Поиск", ""));
         shows(anna_row, "the chat list stayed filtered after the search was emptied");
       }},
      // The send button records a voice message while the composer is empty, and sends once
      // there is text; the text left in a chat is its draft when the chat opens again.
      {"Текст сообщения", "abc", false,
       [&] {
         ASSERT_NO_FATAL_FAILURE(open_anna());
         shows(button("Записать голосовое"), "no record button in an empty composer");
       },
       [&] { shows(button("Отправить"), "no send button for a written text"); },
       [&] {
         ASSERT_NO_FATAL_FAILURE(write("Текст сообщения", "abc"));
         ASSERT_NO_FATAL_FAILURE(press_row("Проект"));
         std::string seen;
         ASSERT_TRUE(field_reads("Текст сообщения", "", seen)) << "another chat's composer reads " << seen;
         ASSERT_NO_FATAL_FAILURE(press_row("anna. "));
         EXPECT_TRUE(field_reads("Текст сообщения", "abc", seen)) << "the chat's draft reads " << seen;
       }},
  };
  for (const Field& f : fields) {
    SCOPED_TRACE(f.name);
    if (f.reach) {
      ASSERT_NO_FATAL_FAILURE(f.reach());
    }
    shows([&](const std::vector<Node>& n) { return field(n, f.name) != nullptr; }, f.name);
    ASSERT_NO_FATAL_FAILURE(write(f.name, f.written));
    std::string seen;
    ASSERT_TRUE(field_reads(f.name, shown(f.written, f.masked), seen)) << "wrote " << f.written << ", reads " << seen;
    if (f.heard) {
      ASSERT_NO_FATAL_FAILURE(f.heard());
    }

    // A key typed next replaces the selection: what the field itself selected, not only what
    // it tells a reader.
    const std::vector<Node> n = objects();
    const Node* x = field(n, f.name);
    ASSERT_NE(x, nullptr);
    ASSERT_TRUE(x->focus());
    shows(
        [&](const std::vector<Node>& now) {
          const Node* y = field(now, f.name);
          return y && y->has_state(ATSPI_STATE_FOCUSED);
        },
        "the field never took the focus");
    std::string text = f.written;
    struct Selecting {
      int start, end;
      bool add;
      const char* key;
    };
    for (const Selecting& s : {Selecting{1, 3, true, "Z"}, Selecting{0, 1, false, "Y"}}) {
      ASSERT_TRUE(x->select(s.start, s.end, s.add)) << s.start << "-" << s.end;
      EXPECT_EQ(x->selection(), std::to_string(s.start) + "-" + std::to_string(s.end));
      ASSERT_TRUE(type_on_display_of(x->process(), s.key));
      text = text.substr(0, s.start) + s.key + text.substr(s.end);
      EXPECT_TRUE(field_reads(f.name, shown(text, f.masked), seen))
          << "selected " << s.start << "-" << s.end << " and typed " << s.key << ": wanted " << text << ", reads "
          << seen;
    }
    if (f.after) {
      ASSERT_NO_FATAL_FAILURE(f.after());
    }
  }

  // The sign-in is traced with its password hidden, and the password written before it shows
  // nowhere (the keys typed over it left its end).
  const std::string out = run_->output();
  const size_t login = out.find("on_login(");
  ASSERT_NE(login, std::string::npos) << "no trace of the sign-in:\n" << out;
  const std::string login_line = out.substr(login, out.find('\n', login) - login);
  EXPECT_NE(login_line.find("***"), std::string::npos) << login_line;
  EXPECT_EQ(login_line.find("demo-pass"), std::string::npos) << login_line;
  EXPECT_EQ(out.find(secret.substr(3)), std::string::npos) << out;
}

// The bus counts a text's characters (code points), and so does a reader: a character outside
// the basic plane ("😀", "𝄞") is one. (the e-mail field, the password field, the composer) x
// ("😀ab", "a𝄞b") x (insert, delete, select at each offset) -> the count, the text (a password's
// as its mask, and as it reads revealed), the caret (read, and told as it moves) and the
// selection in characters, and no write leaves half a character: a key typed over a selected
// character replaces all of it, and the composer sends what it shows.
TEST_F(ProgramAsRun, AReaderCountsCharactersOutsideTheBasicPlaneAsOne) {
  const std::vector<std::vector<std::string>> texts = {{"😀", "a", "b"}, {"a", "𝄞", "b"}};
  const auto joined = [](const std::vector<std::string>& chars) {
    std::string out;
    for (const std::string& c : chars) out += c;
    return out;
  };
  const auto mask = [](size_t count) {
    std::string out;
    for (size_t i = 0; i < count; ++i) out += "\u2022";
    return out;
  };
  // A shown button named `name`, found afresh.
  const auto button = [this](const char* name) -> std::unique_ptr<Node> {
    const std::vector<Node> n = objects();
    const Node* b = find(n, [&](const Node& x) { return x.role == ATSPI_ROLE_PUSH_BUTTON && x.name == name; });
    return b ? std::make_unique<Node>(*b) : nullptr;
  };

  struct Field {
    const char* name;
    bool masked;
    std::function<void()> reach;  // until the field shows
  };
  const Field fields[] = {
      {"Почта", false, [&] { ASSERT_NO_FATAL_FAILURE(wait_for_form()); }},
      {"Пароль", true, nullptr},
      {"Текст сообщения", false,
       [&] {
         const std::vector<Node> n = objects();
         const Node* mail = field(n, "Почта");
         const Node* password = field(n, "Пароль");
         ASSERT_TRUE(mail && password) << described();
         ASSERT_TRUE(mail->set_text("demo@zazi.test"));
         ASSERT_TRUE(password->set_text("demo-pass-2026"));
         ASSERT_NO_FATAL_FAILURE(press_sign_in());
         ASSERT_NO_FATAL_FAILURE(open_anna());
       }},
  };
  for (const Field& f : fields) {
    SCOPED_TRACE(f.name);
    if (f.reach) {
      ASSERT_NO_FATAL_FAILURE(f.reach());
    }
    const std::unique_ptr<Node> x = focus_field(f.name);
    ASSERT_NE(x, nullptr);
    CaretMoves caret_moves(x->object);
    // The last move a reader was told of (if any: none when the caret stays where it was) ends
    // at `offset`.
    const auto moved_to = [](const std::vector<int>& moves, int offset) -> ::testing::AssertionResult {
      std::string told;
      for (const int m : moves) told += " " + std::to_string(m);
      if (moves.empty() || moves.back() == offset) return ::testing::AssertionSuccess();
      return ::testing::AssertionFailure() << "a reader was told the caret moved to" << told << ", it is at " << offset;
    };
    // The field's text as its user sees it: a password revealed by its button and hidden again.
    const auto reads = [&]() -> std::string {
      if (!f.masked) return x->text();
      const std::unique_ptr<Node> reveal = button("Показать пароль");
      if (!reveal || !reveal->press()) return "no button to reveal the password";
      std::string revealed = x->text();
      const std::unique_ptr<Node> hide = button("Скрыть пароль");
      if (!hide || !hide->press()) return "no button to hide the password again";
      return revealed;
    };

    for (const std::vector<std::string>& chars : texts) {
      const std::string whole = joined(chars);
      SCOPED_TRACE(whole);
      // Writes the whole text, after which the caret is at its end; a reader told of the caret's
      // move hears the same.
      const auto put = [&] {
        caret_moves.told();
        ASSERT_TRUE(x->set_text(whole)) << "takes no text";
        EXPECT_EQ(x->caret(), 3) << "the caret after the written text";
        EXPECT_TRUE(moved_to(caret_moves.told(), 3));
      };
      ASSERT_NO_FATAL_FAILURE(put());
      EXPECT_EQ(x->character_count(), 3);
      EXPECT_EQ(x->text(), f.masked ? mask(3) : whole);
      EXPECT_EQ(reads(), whole);

      for (int k = 0; k <= 3; ++k) {
        SCOPED_TRACE("insert X at " + std::to_string(k));
        std::vector<std::string> after = chars;
        after.insert(after.begin() + k, "X");
        ASSERT_NO_FATAL_FAILURE(put());
        ASSERT_TRUE(x->insert(k, "X"));
        EXPECT_TRUE(moved_to(caret_moves.told(), k + 1));
        EXPECT_EQ(x->character_count(), 4);
        EXPECT_EQ(x->caret(), k + 1);
        EXPECT_EQ(x->text(), f.masked ? mask(4) : joined(after));
        EXPECT_EQ(reads(), joined(after));
      }
      for (int k = 0; k < 3; ++k) {
        SCOPED_TRACE("delete " + std::to_string(k) + "-" + std::to_string(k + 1));
        std::vector<std::string> after = chars;
        after.erase(after.begin() + k);
        // The caret, put at the end, stays there.
        ASSERT_NO_FATAL_FAILURE(put());
        ASSERT_TRUE(x->set_caret(3));
        ASSERT_TRUE(x->remove(k, k + 1));
        EXPECT_EQ(x->character_count(), 2);
        EXPECT_EQ(x->caret(), 2);
        EXPECT_EQ(reads(), joined(after));
      }
      for (int k = 0; k < 3; ++k) {
        SCOPED_TRACE("select " + std::to_string(k) + "-" + std::to_string(k + 1) + " and type Y");
        ASSERT_NO_FATAL_FAILURE(put());
        ASSERT_TRUE(x->select(k, k + 1, k % 2 == 0));
        EXPECT_EQ(x->selection(), std::to_string(k) + "-" + std::to_string(k + 1));
        EXPECT_EQ(x->text_range(k, k + 1), f.masked ? mask(1) : chars[k]);
        // What the field itself selected: a key typed replaces exactly that character.
        ASSERT_TRUE(type_on_display_of(x->process(), "Y"));
        std::vector<std::string> after = chars;
        after[k] = "Y";
        std::string seen;
        for (int i = 0; i < 50 && (seen = reads()) != joined(after); ++i) std::this_thread::sleep_for(100ms);
        EXPECT_EQ(seen, joined(after));
      }
    }
  }

  // The composer sends what it shows: "😀ab" with "X" inserted after the emoji reaches the
  // service as "😀Xab".
  {
    const std::vector<Node> n = objects();
    const Node* composer = field(n, "Текст сообщения");
    ASSERT_NE(composer, nullptr) << described();
    ASSERT_TRUE(composer->set_text("😀ab"));
    ASSERT_TRUE(composer->insert(1, "X"));
    ASSERT_TRUE(composer->focus());
    ASSERT_TRUE(xdotool_on_display_of(composer->process(), {"key", "Return"}));
    const pid_t program = composer->process();
    Anna anna;
    ASSERT_NO_FATAL_FAILURE(sign_in_as_anna(program, anna));
    std::string last;
    for (int i = 0; i < 100 && last != "😀Xab"; ++i) {
      std::this_thread::sleep_for(200ms);
      for (const nlohmann::json& record : anna.messages())
        if (record.value("content", "").find("ab") != std::string::npos) last = record.value("content", "");
    }
    EXPECT_EQ(last, "😀Xab") << "the message the service got";
  }
}

// What a reader is told of one object's text and caret while it listens, as the bus carries it:
// "insert 1 xy" (object:text-changed:insert at offset 1 with its text), "delete 0 a", "caret 2"
// (object:text-caret-moved), "selection" (object:text-selection-changed). The length the bridge gives with a text is left out: it counts
// UTF-16 units.
class TextEvents {
 public:
  explicit TextEvents(AtspiAccessible* of)
      : of_(of), listener_(atspi_event_listener_new(&TextEvents::on, this, nullptr)) {
    for (const char* type : kTypes) atspi_event_listener_register(listener_, type, nullptr);
  }
  ~TextEvents() {
    for (const char* type : kTypes) atspi_event_listener_deregister(listener_, type, nullptr);
    g_object_unref(listener_);
  }
  TextEvents(const TextEvents&) = delete;
  TextEvents& operator=(const TextEvents&) = delete;

  // Takes in what has come by now and forgets it.
  void drop() {
    pump();
    heard_.clear();
  }
  // What was told since the last call, once it reads `expected` or the time is up.
  std::string heard(const std::string& expected) {
    const auto end = std::chrono::steady_clock::now() + 20s;
    while (joined() != expected && std::chrono::steady_clock::now() < end) {
      while (g_main_context_iteration(nullptr, FALSE)) {
      }
      std::this_thread::sleep_for(20ms);
    }
    return joined(std::exchange(heard_, {}));
  }

 private:
  static constexpr const char* kTypes[] = {"object:text-changed", "object:text-caret-moved",
                                           "object:text-selection-changed"};
  void pump() {
    for (int i = 0; i < 10; ++i) {
      while (g_main_context_iteration(nullptr, FALSE)) {
      }
      std::this_thread::sleep_for(30ms);
    }
  }
  std::string joined() const { return joined(heard_); }
  static std::string joined(const std::vector<std::string>& all) {
    std::string out;
    for (const std::string& one : all) out += (out.empty() ? "" : " | ") + one;
    return out;
  }
  static void on(AtspiEvent* event, void* data) {
    auto* self = static_cast<TextEvents*>(data);
    if (event->source == self->of_) {
      const std::string type = event->type ? event->type : "";
      if (type.rfind("object:text-caret-moved", 0) == 0) {
        self->heard_.push_back("caret " + std::to_string(event->detail1));
      } else if (type.rfind("object:text-selection-changed", 0) == 0) {
        // It carries nothing: a reader asks for the selection then.
        self->heard_.push_back("selection");
      } else {
        const char* what = type.find(":insert") != std::string::npos   ? "insert"
                           : type.find(":delete") != std::string::npos ? "delete"
                                                                       : "changed";
        const char* text = G_VALUE_HOLDS_STRING(&event->any_data) ? g_value_get_string(&event->any_data) : "";
        self->heard_.push_back(std::string(what) + " " + std::to_string(event->detail1) + " " + (text ? text : ""));
      }
    }
    g_boxed_free(ATSPI_TYPE_EVENT, event);
  }
  AtspiAccessible* of_;
  AtspiEventListener* listener_;
  std::vector<std::string> heard_;
};

// A reader following a field is told of every change of its text and of its caret, offsets in
// characters: (the sign-in form's e-mail and password fields, the side search, the composer,
// the own profile's edit form) x (typed, BackSpace, pasted, a reader's insert, delete and
// write, selected by Shift+Left and let go by Right, cleared by the field's «×» or, where there
// is none, as its user empties it) -> what the reader gets over the bus, and the selection it
// then reads. The password tells where and how many, never which characters.
TEST_F(ProgramAsRun, AReaderIsToldOfEveryChangeOfAFieldsText) {
  const auto button = [](const std::string& name, bool starts = false) {
    return [name, starts](const std::vector<Node>& n) {
      return find(n, [&](const Node& x) {
        return x.role == ATSPI_ROLE_PUSH_BUTTON && (starts ? x.name.rfind(name, 0) == 0 : x.name == name);
      });
    };
  };
  const auto press = [&](const std::string& name, bool starts = false) {
    shows([&](const std::vector<Node>& n) { return button(name, starts)(n) != nullptr; }, "no button " + name);
    const std::vector<Node> n = objects();
    ASSERT_TRUE(button(name, starts)(n)->press()) << name;
  };
  struct Field {
    const char* name;
    bool masked;
    std::function<void()> reach;  // until the field shows
    const char* emptied;          // how its user empties it: "×" (its clear button), "keys", "send"
  };
  const Field fields[] = {
      {"Почта", false, [&] { ASSERT_NO_FATAL_FAILURE(wait_for_form()); }, "×"},
      {"Пароль", true, nullptr, "keys"},
      {"Поиск", false,
       [&] {
         const std::vector<Node> n = objects();
         ASSERT_TRUE(field(n, "Почта")->set_text("demo@zazi.test"));
         ASSERT_TRUE(field(n, "Пароль")->set_text("demo-pass-2026"));
         ASSERT_NO_FATAL_FAILURE(press_sign_in());
         shows([](const std::vector<Node>& now) { return chat_row(now, "anna. ") != nullptr; }, "no chat with Анна");
       },
       "keys"},
      {"Текст сообщения", false,
       [&] {
         ASSERT_TRUE(field(objects(), "Поиск")->set_text(""));
         ASSERT_NO_FATAL_FAILURE(open_anna());
       },
       "send"},
      {"Имя", false,
       [&] {
         ASSERT_NO_FATAL_FAILURE(press("Мой профиль: ", true));
         ASSERT_NO_FATAL_FAILURE(press("Изменить профиль"));
       },
       "×"},
  };
  struct Edit {
    const char* what;
    std::function<void(const Node&)> edit;
    const char* plain;
    const char* masked;
    const char* selected = nullptr;  // the selection a reader reads after it, where it changed
  };
  const auto keys = [](const std::vector<std::string>& args) {
    return [args](const Node& x) {
      std::vector<std::string> all{"key", "--delay", "20"};
      all.insert(all.end(), args.begin(), args.end());
      ASSERT_TRUE(xdotool_on_display_of(x.process(), all));
    };
  };
  const Field* current = nullptr;
  const Edit edits[] = {
      {"typed", [](const Node& x) { ASSERT_TRUE(type_on_display_of(x.process(), "ab")); },
       "insert 0 a | caret 1 | insert 1 b | caret 2", "insert 0 • | caret 1 | insert 1 • | caret 2"},
      {"BackSpace", keys({"BackSpace"}), "delete 1 b | caret 1", "delete 1 • | caret 1"},
      // The clipboard holds "xy", copied from the e-mail field before.
      {"pasted", keys({"ctrl+v"}), "insert 1 xy | caret 3", "insert 1 •• | caret 3"},
      // The text's length given as the toolkit's bridge takes it, in UTF-16 units.
      {"a reader inserts",
       [](const Node& x) {
         ASSERT_TRUE(
             through(atspi_accessible_get_editable_text_iface(x.object), false, [](AtspiEditableText* t, GError** e) {
               return atspi_editable_text_insert_text(t, 0, "😀", 2, e) != FALSE;
             }));
       },
       "insert 0 😀 | caret 1", "insert 0 • | caret 1"},
      {"a reader deletes", [](const Node& x) { ASSERT_TRUE(x.remove(0, 1)); }, "delete 0 😀 | caret 0",
       "delete 0 • | caret 0"},
      {"a reader writes", [](const Node& x) { ASSERT_TRUE(x.set_text("Z")); }, "delete 0 axy | insert 0 Z | caret 1",
       "delete 0 ••• | insert 0 • | caret 1"},
      {"selected by keys", keys({"shift+Left"}), "caret 0 | selection", "caret 0 | selection", "0-1"},
      {"let go by keys", keys({"Right"}), "caret 1 | selection", "caret 1 | selection", "0-0"},
      {"emptied",
       [&](const Node& x) {
         const std::string how = current->emptied;
         if (how == "×") {
           ASSERT_NO_FATAL_FAILURE(press("Очистить"));
         } else if (how == "keys") {
           ASSERT_NO_FATAL_FAILURE(keys({"ctrl+a", "BackSpace"})(x));
         } else {
           ASSERT_NO_FATAL_FAILURE(keys({"Return"})(x));
         }
       },
       "delete 0 Z | caret 0", "delete 0 • | caret 0"},
  };
  for (const Field& f : fields) {
    SCOPED_TRACE(f.name);
    current = &f;
    if (f.reach) {
      ASSERT_NO_FATAL_FAILURE(f.reach());
    }
    const std::unique_ptr<Node> x = focus_field(f.name);
    ASSERT_NE(x, nullptr);
    // What is pasted: copied from the first field, which shows its text (a password's copy is
    // refused).
    if (!f.masked && std::string_view(f.name) == "Почта") {
      ASSERT_TRUE(x->set_text("xy"));
      ASSERT_NO_FATAL_FAILURE(keys({"ctrl+a", "ctrl+c"})(*x));
    }
    TextEvents told(x->object);
    ASSERT_TRUE(x->set_text(""));
    std::string seen;
    ASSERT_TRUE(field_reads(f.name, "", seen)) << seen;
    told.drop();
    for (const Edit& e : edits) {
      SCOPED_TRACE(e.what);
      ASSERT_NO_FATAL_FAILURE(e.edit(*x));
      std::string expected = f.masked ? e.masked : e.plain;
      // Ctrl+A selects what BackSpace then takes away with the selection.
      if (std::string_view(e.what) == "emptied" && std::string_view(f.emptied) == "keys")
        expected = "selection | " + expected + " | selection";
      EXPECT_EQ(told.heard(expected), expected);
      if (e.selected) {
        EXPECT_EQ(x->selection(), e.selected);
      }
    }
  }
}

// A screen reader reads the message list one call at a time over the bus (the count, then each
// row by its index, then the row's name) while the program's event loop turns between its
// calls. Right after a step of the mouse wheel the list makes rows above the others and puts
// them in reading order, and lets go of the rows below; each read of the list still meets each
// message once, and never a row without words (a row let go of between the reader's calls is
// no object any more).
// Seventeen different reactions on a message, more than its widest bubble holds on a line: a
// reader meets every one as a button shown inside the window (the chips that did not fit used
// to be left out), and pressing the last one reacts with it.
TEST_F(ProgramAsRun, AReaderMeetsEveryReactionOfAMessage) {
  ASSERT_NO_FATAL_FAILURE(sign_in());
  ASSERT_NO_FATAL_FAILURE(open_anna());
  const std::vector<std::string> emoji = {"👍",    "🔥", "❤", "😂",    "😮", "😢", "🙏", "👏",   "🎉",
                                          "🤔", "👀", "💯", "🤝", "😍", "😡", "👎", "🥳"};
  Anna anna;
  std::string message_id;
  {
    const std::vector<Node> n = objects();
    ASSERT_NO_FATAL_FAILURE(sign_in_as_anna(n.empty() ? 0 : n.front().process(), anna));
    zz::test::DoubleReply page;
    const nlohmann::json list = anna.messages(&page);
    ASSERT_EQ(page.status, 200) << page.error << page.body.dump();
    for (const nlohmann::json& record : list)
      if (record.value("content", "") == "Всё хорошо, спасибо.") message_id = record.value("_id", "");
    ASSERT_FALSE(message_id.empty()) << page.body.dump();
  }
  // Анна reacts seventeen ways; the program hears it live.
  for (const std::string& e : emoji) {
    const zz::test::DoubleReply r = zz::test::request_to_double(
        anna.host, anna.ca_file, "POST", "/api/messages/" + message_id + "/reactions", {{"emoji", e}}, anna.token);
    ASSERT_EQ(r.status, 200) << r.error << r.body.dump();
  }
  const auto chip = [](const std::vector<Node>& n, const std::string& e, const std::string& count) {
    return find(
        n, [&](const Node& x) { return x.role == ATSPI_ROLE_PUSH_BUTTON && x.name == "Реакция " + e + ", " + count; });
  };
  std::string missing;
  const bool all_met = wait_for(
      [&](const std::vector<Node>& n) {
        missing.clear();
        const AtspiRect window = window_extents(n);
        for (const std::string& e : emoji) {
          const Node* c = chip(n, e, "1");
          if (!c) {
            missing += "  Реакция " + e + " not met\n";
            continue;
          }
          const AtspiRect r = c->extents();
          if (r.width < 20 || r.height < 20 || r.x < window.x || r.y < window.y ||
              r.x + r.width > window.x + window.width || r.y + r.height > window.y + window.height)
            missing += "  Реакция " + e + " outside the window\n";
        }
        return missing.empty();
      },
      60s);
  ASSERT_TRUE(all_met) << missing << described();
  // The last one, pressed as a reader's user does, is the user's reaction too.
  {
    const std::vector<Node> n = objects();
    ASSERT_TRUE(chip(n, emoji.back(), "1")->press());
  }
  EXPECT_TRUE(wait_for([&](const std::vector<Node>& n) { return chip(n, emoji.back(), "2") != nullptr; }, 30s))
      << described();
}

TEST_F(ProgramAsRun, AReaderReadingTheMessageListAfterWheelStepsMeetsEachMessageOnce) {
  // The double's port, from the run command's output, and its busy chat (120 messages with
  // anna) seeded before signing in.
  const int port = double_port();
  ASSERT_GT(port, 0) << run_->output();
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

// A call that comes while a profile card is open is what a reader is told: the ringing screen
// takes the focus from the card (which keeps none of it), and once the call is over the focus
// is back on the card, still open.
TEST_F(ProgramAsRun, ACallThatComesOverAnOpenCardIsWhatAReaderIsTold) {
  const int port = double_port();
  ASSERT_GT(port, 0) << run_->output();
  ASSERT_NO_FATAL_FAILURE(sign_in());
  ASSERT_NO_FATAL_FAILURE(open_anna());
  const auto button = [](const std::vector<Node>& n, const std::string& name) {
    return find(n, [&](const Node& x) { return x.name == name && x.role == ATSPI_ROLE_PUSH_BUTTON; });
  };
  ASSERT_TRUE(wait_for([&](const std::vector<Node>& n) { return button(n, "О чате") != nullptr; }, 60s)) << described();
  {
    const std::vector<Node> n = objects();
    ASSERT_TRUE(button(n, "О чате")->press());
  }
  // The focused object whose name starts with `start`.
  const auto focused = [](const std::vector<Node>& n, const std::string& start) {
    return find(n, [&](const Node& x) { return x.name.rfind(start, 0) == 0 && x.has_state(ATSPI_STATE_FOCUSED); });
  };
  ASSERT_TRUE(wait_for([&](const std::vector<Node>& n) { return focused(n, "Профиль: ") != nullptr; }, 30s))
      << described();

  // Анна calls the demo account, in the chat with her.
  ASSERT_TRUE(anna_calls(port, "ring-over-card"));
  ASSERT_TRUE(wait_for(
      [&](const std::vector<Node>& n) {
        return focused(n, "Входящий звонок: Анна Смирнова") != nullptr && focused(n, "Профиль: ") == nullptr;
      },
      30s))
      << described();
  // It stays so: the card takes nothing back, and nothing of it shows behind the call.
  std::this_thread::sleep_for(1s);
  {
    const std::vector<Node> n = objects();
    EXPECT_NE(focused(n, "Входящий звонок: Анна Смирнова"), nullptr) << described();
    EXPECT_EQ(focused(n, "Профиль: "), nullptr) << described();
    EXPECT_EQ(find(n, [](const Node& x) { return x.role == ATSPI_ROLE_DIALOG && x.name.rfind("Профиль: ", 0) == 0; }),
              nullptr)
        << described();
  }

  // She gives up before an answer: the ring ends and the focus is back on the open card.
  ASSERT_TRUE(anna_gives_up(port, "ring-over-card"));
  EXPECT_TRUE(wait_for(
      [&](const std::vector<Node>& n) {
        return focused(n, "Профиль: ") != nullptr && containing(n, "Входящий звонок: ") == nullptr;
      },
      30s))
      << described();
}


// The user is writing to Анна when she calls, and she gives up before an answer: the Enter the
// user pressed for the ringing screen a moment after lands in the composer, which has the focus
// back, and sends nothing; the draft stays, and a fresh Enter once the quiet time is over sends
// it once. Each run is a fresh start of the program (its first call screen, its sound's first
// ring).
TEST_F(ProgramAsRun, AStrayEnterAfterARingingCallEndsSendsNoDraft) {
  const int port = double_port();
  ASSERT_GT(port, 0) << run_->output();
  ASSERT_NO_FATAL_FAILURE(sign_in());
  ASSERT_NO_FATAL_FAILURE(open_anna());
  const std::string draft = "See you tomorrow at";
  ASSERT_TRUE(wait_for([](const std::vector<Node>& n) { return field(n, "Текст сообщения") != nullptr; }, 60s))
      << described();
  ASSERT_NO_FATAL_FAILURE(type_into("Текст сообщения", draft));
  std::string seen;
  ASSERT_TRUE(field_reads("Текст сообщения", draft, seen)) << seen;
  const pid_t program = field(objects(), "Текст сообщения")->process();

  ASSERT_TRUE(anna_calls(port, "stray-enter"));
  ASSERT_TRUE(wait_for(anna_rings, 30s)) << described();
  ASSERT_TRUE(anna_gives_up(port, "stray-enter"));
  std::this_thread::sleep_for(250ms);
  ASSERT_TRUE(xdotool_on_display_of(program, {"key", "Return"}));
  // The composer still holds the draft once the stray Enter has been taken in, its quiet time
  // over; a fresh Enter then sends the draft, once.
  std::this_thread::sleep_for(1500ms);
  EXPECT_TRUE(field_reads("Текст сообщения", draft, seen))
      << "the stray Enter sent the draft: the composer reads " << seen;
  ASSERT_TRUE(xdotool_on_display_of(program, {"key", "Return"}));

  Anna anna;
  ASSERT_NO_FATAL_FAILURE(sign_in_as_anna(program, anna));
  const int sent = anna.times_got(draft);
  EXPECT_EQ(sent, 1) << "times the service got the draft";
}

// The same Enter, pressed while the window is busy (stood in for by stopping the program): the
// desktop stamps it within the quiet time, and the window gets to it only once that time is
// over. It is judged by when it was pressed, not by when it was got to: the draft stays,
// whether the user typed it just before, or a reader wrote it and the last keys were those of
// the sign-in, or no key at all came since the start. A fresh Enter pressed after the quiet
// time sends the draft once, even one the window gets to late. Each row is a fresh start.
TEST_F(ProgramAsRun, AStrayEnterABusyWindowGetsToLateSendsNoDraft) {
  const struct {
    const char* what;
    bool sign_in_typed;  // else written by a reader, as is the draft
    bool draft_typed;
  } rows[] = {
      {"the draft typed just before the call", true, true},
      {"the draft written by a reader, the last keys typed at sign-in", true, false},
      {"no key since the start", false, false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    if (&row != rows) {
      run_->stop();
      const fs::path fresh = dir_ / ("run-" + std::to_string(&row - rows));
      fs::create_directories(fresh);
      run_ = std::make_unique<RunCommand>(fresh);
      run_->start();
    }
    ASSERT_NO_FATAL_FAILURE(a_busy_window_gets_to_a_stray_enter_late(row.sign_in_typed, row.draft_typed));
  }
}

void ProgramAsRun::a_busy_window_gets_to_a_stray_enter_late(bool sign_in_typed, bool draft_typed) {
  const int port = double_port();
  ASSERT_GT(port, 0) << run_->output();
  if (sign_in_typed) {
    ASSERT_NO_FATAL_FAILURE(sign_in());
  } else {
    ASSERT_NO_FATAL_FAILURE(wait_for_form());
    const std::vector<Node> form = objects();
    ASSERT_TRUE(field(form, "Почта")->set_text("demo@zazi.test"));
    ASSERT_TRUE(field(form, "Пароль")->set_text("demo-pass-2026"));
    ASSERT_NO_FATAL_FAILURE(press_sign_in());
  }
  ASSERT_NO_FATAL_FAILURE(open_anna());
  std::string draft = "See you tomorrow at";
  std::string seen;
  if (draft_typed) {
    ASSERT_TRUE(wait_for([](const std::vector<Node>& n) { return field(n, "Текст сообщения") != nullptr; }, 60s))
        << described();
    ASSERT_NO_FATAL_FAILURE(type_into("Текст сообщения", draft));
  } else {
    const std::unique_ptr<Node> x = focus_field("Текст сообщения");
    ASSERT_NE(x, nullptr);
    ASSERT_TRUE(x->set_text(draft));
  }
  ASSERT_TRUE(field_reads("Текст сообщения", draft, seen)) << seen;
  const Node composer(*field(objects(), "Текст сообщения"));
  const pid_t program = composer.process();
  Anna anna;
  ASSERT_NO_FATAL_FAILURE(sign_in_as_anna(program, anna));
  // The messages the program has sent.
  const auto posts = [&] {
    int n = 0;
    const zz::test::DoubleReply log = zz::test::request_to_double(anna.host, anna.ca_file, "GET",
                                                                  "/__control/requests");
    for (const nlohmann::json& r : log.body.is_array() ? log.body : nlohmann::json::array())
      n += r.value("method", "") == "POST" && r.value("path", "") == "/api/messages" ? 1 : 0;
    return n;
  };
  // The composer has the focus (asked of it alone: the whole tree takes too long to read).
  const auto composer_focused = [&] {
    atspi_accessible_clear_cache(composer.object);
    return composer.has_state(ATSPI_STATE_FOCUSED);
  };
  // A key typed after the press shows once the window has got to the press.
  const std::string typed_after = " 5";

  // The press lands within the quiet time for certain only when it is pressed within a second
  // of the call's end leaving the service, which the quiet time cannot start before; a run
  // that took longer (a busy machine) tells nothing, and Анна calls again.
  bool within = false;
  for (int round = 0; round < 10 && !within; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    const int sent_before = posts();
    const std::string session = "busy-window-" + std::to_string(round);
    ASSERT_TRUE(anna_calls(port, session));
    // The first ring of a fresh start readies the sound, which takes long on a busy machine.
    ASSERT_TRUE(wait_for(anna_rings, 60s)) << described();
    const auto gave_up = std::chrono::steady_clock::now();
    ASSERT_TRUE(anna_gives_up(port, session));
    for (int i = 0; i < 6000 && !composer_focused(); ++i) std::this_thread::sleep_for(5ms);
    ASSERT_TRUE(composer_focused()) << "the focus never came back to the composer\n" << described();
    // The window stops with the focus back in the composer, and the Enter is pressed.
    ASSERT_EQ(::kill(program, SIGSTOP), 0);
    const bool pressed = xdotool_on_display_of(program, {"key", "Return"});
    const auto pressed_by = std::chrono::steady_clock::now();
    within = pressed_by - gave_up < 900ms;
    // It gets to the press well after the quiet time.
    std::this_thread::sleep_until(pressed_by + 1500ms);
    ASSERT_EQ(::kill(program, SIGCONT), 0);
    ASSERT_TRUE(pressed);
    ASSERT_TRUE(type_on_display_of(program, typed_after));
    if (within) {
      EXPECT_TRUE(field_reads("Текст сообщения", draft + typed_after, seen))
          << "the Enter pressed within the quiet time sent the draft: the composer reads " << seen;
      EXPECT_EQ(posts(), sent_before) << "messages sent by the Enter pressed within the quiet time";
      draft += typed_after;
    } else {
      // Pressed after the quiet time, maybe: it may have sent the draft, rightly. The composer
      // gets a draft of its own back for the next round.
      ASSERT_TRUE(wait_for(
          [&](const std::vector<Node>&) {
            atspi_accessible_clear_cache(composer.object);
            seen = composer.text();
            return seen == draft + typed_after || seen == typed_after;
          },
          20s))
          << seen;
      draft += seen == typed_after ? " " + std::to_string(round) : typed_after;
      if (seen == typed_after) {
        ASSERT_TRUE(composer.set_text(draft));
      }
    }
  }
  ASSERT_TRUE(within) << "no round pressed the Enter within a second of the call's end";

  // A fresh Enter after the quiet time, which the window, stopped again, gets to late: the draft
  // goes, once.
  const int sent_before = posts();
  ASSERT_EQ(::kill(program, SIGSTOP), 0);
  const bool pressed = xdotool_on_display_of(program, {"key", "Return"});
  std::this_thread::sleep_for(800ms);
  ASSERT_EQ(::kill(program, SIGCONT), 0);
  ASSERT_TRUE(pressed);
  EXPECT_TRUE(field_reads("Текст сообщения", "", seen)) << "the fresh Enter sent nothing: the composer reads " << seen;
  const int sent = anna.times_got(draft);
  EXPECT_EQ(sent, 1) << "times the service got the draft";
  EXPECT_EQ(posts(), sent_before + 1);
}

}  // namespace
