// The whole program at rest wakes at most once a second over all of its threads: at the
// sign-in screen, signed in with the chat list, and signed in with a chat open and nothing
// typed; with a chat open while another window has the focus, at most once in five seconds.
// A wake-up is a context switch of one of the process's threads (/proc/self/task/*/status);
// the UI thread's timer events are counted by their timer too, so that a failure names the
// thread and the timer that woke it. The test counts over a window of seconds, it does not
// time anything: a busy machine delays wake-ups but does not add any. The socket's thread is
// counted apart and not against the bound: the double's pings (one each 25 s) and their pongs
// keep the connection alive, which is the service's choice, not the program's. The test's own
// timer that ends a window wakes the window thread once, and counts.

#include <gst/gst.h>

#include <sys/types.h>
#include <unistd.h>
#include <QCoreApplication>
#include <QDateTime>
#include <QEventLoop>
#include <QTimer>
#include <QWindow>
#include <fstream>
#include <future>
#include <iostream>
#include <iterator>
#include <map>
#include <sstream>
#include <thread>

#include "app/font_cache_rest.h"
#include "main_window/row_list_model.h"
#include "support/running_program.h"

namespace {

using zz::test::ItemInfo;
using zz::test::QmlHarness;
using zz::test::RunningProgram;

constexpr int kWindowSeconds = 10;
// At rest: no more than one wake-up a second.
constexpr long long kMostWakeups = kWindowSeconds;
// The window inactive with a chat open: fewer than one in five seconds.
constexpr int kInactiveWindowSeconds = 20;
constexpr long long kMostInactiveWakeups = kInactiveWindowSeconds / 5 - 1;
// The thread of the real-time connection, whose keep-alive is counted apart.
constexpr const char* kSocketThread = "socket.io";
// A program at rest is quiet in at least one of these windows, a polling one in none.
constexpr int kWindows = 3;

// A thread's file fails to read once the thread has ended (ESRCH), and the stream's buffer then
// throws under the iterator: what a gone thread left reads as nothing.
std::string read_all(std::ifstream& in) {
  try {
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  } catch (const std::ios_base::failure&) {
    return {};
  }
}

std::string read_all(const std::string& path) {
  std::ifstream in(path);
  return read_all(in);
}

long long status_value(const std::string& status, const std::string& key) {
  const std::size_t at = status.find("\n" + key);
  return at == std::string::npos ? 0 : std::atoll(status.c_str() + at + 1 + key.size());
}

// A wake-up ends with the thread going back to sleep: one voluntary switch. Involuntary ones
// are the thread put off the processor while it runs, which other programs on a busy machine
// cause; they are shown, not counted as wake-ups.
struct ThreadSwitches {
  std::string name;
  long long switches = 0;     // voluntary
  long long preempted = 0;    // involuntary
};

// Every thread of this process (the program and the test, which waits in the program's own
// event loop) by thread id.
std::map<std::string, ThreadSwitches> sample_threads() {
  std::map<std::string, ThreadSwitches> out;
  // A thread may end while the folder is read: the walk steps on with an error code, since a
  // range-for's step throws when the entry it stood on has gone.
  std::error_code ec;
  for (std::filesystem::directory_iterator it("/proc/self/task", ec), end; !ec && it != end; it.increment(ec)) {
    const auto& task = *it;
    const std::string status = read_all(task.path() / "status");
    if (status.empty()) continue;  // it ended between the listing and the read
    ThreadSwitches t;
    t.name = read_all(task.path() / "comm");
    if (!t.name.empty() && t.name.back() == '\n') t.name.pop_back();
    if (task.path().filename() == std::to_string(::getpid())) t.name += " (UI)";
    t.switches = status_value(status, "voluntary_ctxt_switches:");
    t.preempted = status_value(status, "nonvoluntary_ctxt_switches:");
    out[task.path().filename().string()] = std::move(t);
  }
  return out;
}

// Timer events on the UI thread by what received them: a timer's objectName, else its class
// and its parent's class (animations show as the animation driver's timer).
class TimerEventCounter : public QObject {
 public:
  TimerEventCounter() { QCoreApplication::instance()->installEventFilter(this); }
  ~TimerEventCounter() override { QCoreApplication::instance()->removeEventFilter(this); }
  std::map<std::string, int> counts;

 protected:
  bool eventFilter(QObject* receiver, QEvent* event) override {
    if (event->type() == QEvent::Timer) ++counts[describe(receiver)];
    return false;
  }

 private:
  static std::string describe(QObject* o) {
    if (!o->objectName().isEmpty()) return o->objectName().toStdString();
    std::string d = o->metaObject()->className();
    if (o->parent()) d += std::string(" in ") + o->parent()->metaObject()->className();
    return d;
  }
};

struct Window {
  long long total = 0;       // all threads but the socket's
  long long keep_alive = 0;  // the socket's thread
  std::string report;
};

// Runs the program's event loop for the window (one timer wakes the test at its end) and
// counts what woke in it.
Window count_one_window(int seconds) {
  TimerEventCounter timers;
  const auto before = sample_threads();
  QEventLoop loop;
  QTimer::singleShot(seconds * 1000, &loop, &QEventLoop::quit);
  loop.exec();
  const auto after = sample_threads();

  Window w;
  std::ostringstream report;
  for (const auto& [tid, end] : after) {
    const auto start = before.find(tid);
    const long long n = end.switches - (start == before.end() ? 0 : start->second.switches);
    const long long preempted = end.preempted - (start == before.end() ? 0 : start->second.preempted);
    (end.name == kSocketThread ? w.keep_alive : w.total) += n;
    if (n > 0 || preempted > 0)
      report << "  thread " << tid << " \"" << end.name << "\": " << n << " wake-ups"
             << (preempted > 0 ? ", put off the processor " + std::to_string(preempted) + " times" : "")
             << (start == before.end() ? " (started in the window)" : "") << "\n";
  }
  for (const auto& [timer, n] : timers.counts) report << "  UI timer \"" << timer << "\": " << n << " times\n";
  w.report = report.str();
  return w;
}

bool thread_named(const std::string& name) {
  for (const auto& [tid, t] : sample_threads())
    if (t.name == name) return true;
  return false;
}

// What of the start-up's one-off work still runs, empty once it is all over: GStreamer's start
// on its own thread a second after the first frame (on a busy machine, or with an empty plugin
// cache, many seconds); the update check 5 s after the start, until its answer is in (a slow
// service holds it); a caret's blinking, 10 s from when its field took the focus (the sign-in
// form takes it as it shows). The windows count from the end of these, not from a guess of
// how long they take.
std::string start_up_left(RunningProgram& p) {
  std::string left;
  if (!gst_is_initialized() || thread_named("gst-warm-up")) left += " GStreamer's start;";
  const auto* check = QCoreApplication::instance()->findChild<QTimer*>(QStringLiteral("startup_update_check"));
  if (check == nullptr || check->isActive() || p.part("updater")->property("update_busy").toBool())
    left += " the update check;";
  for (const ItemInfo& i : QmlHarness::walk(p.window()->contentItem()))
    if (i.object_name == QLatin1String("caret") && i.item->property("blinking").toBool())
      left += " a caret's blinking;";
  return left;
}

// Passes with the first quiet window after the start-up's one-off work; fails with every
// window's figures.
void expect_at_rest(RunningProgram& p, const char* state, int seconds = kWindowSeconds, long long most = kMostWakeups) {
  ASSERT_TRUE(RunningProgram::wait([&] { return start_up_left(p).empty(); }, 180000))
      << state << ": the start-up's one-off work did not end:" << start_up_left(p);
  Window best;
  best.total = -1;
  std::ostringstream every;
  for (int i = 0; i < kWindows; ++i) {
    Window w = count_one_window(seconds);
    every << "window " << i + 1 << ": " << w.total << " wake-ups\n" << w.report;
    if (best.total < 0 || w.total < best.total) best = std::move(w);
    if (best.total <= most) break;
  }
  EXPECT_LE(best.total, most) << state << ": at least " << best.total << " wake-ups in each of " << kWindows
                              << " windows of " << seconds << " s at rest (at most " << most
                              << "), by thread and UI timer:\n"
                              << every.str();
  // A passing run's figures too, for the record (the executable's own output, or ctest -V).
  std::cout << state << ": " << best.total << " wake-ups in " << seconds << " s, and " << best.keep_alive
            << " of the socket's thread\n"
            << best.report;
}

// Another window of the desktop takes the focus from the program's.
struct OtherWindow {
  QWindow window;
  bool take_focus(RunningProgram& p) {
    window.resize(40, 40);
    window.show();
    window.requestActivate();
    return RunningProgram::wait([&] { return !p.window()->isActive(); });
  }
};

// The program's workers end while the guard reads the threads' files (a pool's thread that
// waited long enough for work): a file opened before its thread ended reads as nothing.
TEST(IdleWakeups, AThreadsFileReadAfterItEndedReadsAsNothing) {
  std::promise<pid_t> started;
  std::promise<void> may_end;
  std::thread worker([&] {
    started.set_value(::gettid());
    may_end.get_future().wait();
  });
  const pid_t tid = started.get_future().get();
  std::ifstream status("/proc/self/task/" + std::to_string(tid) + "/status");
  ASSERT_TRUE(status.is_open());
  may_end.set_value();
  worker.join();
  // A joined thread may still be on its way out of the kernel, its file answering for it a
  // moment longer: read once it has gone.
  const std::string task = "/proc/self/task/" + std::to_string(tid);
  for (std::error_code ec; std::filesystem::exists(task, ec);) std::this_thread::yield();
  EXPECT_EQ(read_all(status), "");
}

TEST(IdleWakeups, SignInScreen) {
  RunningProgram p;
  ASSERT_NO_FATAL_FAILURE(p.start_signed_out());
  ASSERT_TRUE(p.wait([&] { return p.find("login_form") != nullptr; }));
  expect_at_rest(p, "sign-in screen");
}

TEST(IdleWakeups, SignedInChatList) {
  RunningProgram p;
  ASSERT_NO_FATAL_FAILURE(p.start("demo@zazi.test"));
  ASSERT_TRUE(p.wait([&] { return !p.all(QStringLiteral("chat_list_item")).empty(); }));
  expect_at_rest(p, "signed in, chat list");
}

// Opens the first chat of the list.
void open_first_chat(RunningProgram& p, QString& chat_id) {
  ASSERT_TRUE(p.wait([&] { return !p.all(QStringLiteral("chat_list_item")).empty(); }));
  chat_id = p.all(QStringLiteral("chat_list_item")).front()->property("chatId").toString();
  ASSERT_FALSE(chat_id.isEmpty());
  p.click(p.chat_row(chat_id));
  ASSERT_TRUE(p.wait([&] { return p.text("open_chat_id") == chat_id && !p.all("message_list_row").empty(); }));
}

// Opens the first chat of the list and hands the focus to another window.
void open_chat_unfocused(RunningProgram& p, OtherWindow& other, QString& chat_id) {
  ASSERT_NO_FATAL_FAILURE(open_first_chat(p, chat_id));
  ASSERT_TRUE(other.take_focus(p));
}

TEST(IdleWakeups, SignedInChatOpenWindowUnfocused) {
  RunningProgram p;
  ASSERT_NO_FATAL_FAILURE(p.start("demo@zazi.test"));
  OtherWindow other;
  QString chat_id;
  ASSERT_NO_FATAL_FAILURE(open_chat_unfocused(p, other, chat_id));
  expect_at_rest(p, "signed in, chat open, window unfocused", kInactiveWindowSeconds, kMostInactiveWakeups);
}

// The window active with a chat open and the keyboard in its empty composer: the caret
// blinks a while, then stays lit, and the program is at rest.
TEST(IdleWakeups, SignedInChatOpenNothingTyped) {
  RunningProgram p;
  ASSERT_NO_FATAL_FAILURE(p.start("demo@zazi.test"));
  QString chat_id;
  ASSERT_NO_FATAL_FAILURE(open_first_chat(p, chat_id));
  p.window()->requestActivate();
  ASSERT_TRUE(p.wait([&] { return p.window()->isActive(); }));
  QQuickItem* composer = p.find("composer_input");
  ASSERT_NE(composer, nullptr);
  composer->forceActiveFocus();
  ASSERT_TRUE(p.wait([&] { return composer->hasActiveFocus() && composer->property("cursorVisible").toBool(); }));
  expect_at_rest(p, "signed in, chat open, nothing typed");
  EXPECT_TRUE(composer->hasActiveFocus());
}

// Qt's font cache sweeps itself every 10 s while it holds more font engines than its minimum,
// which the texts of an open chat keep it above for good: the window thread's last wake-up at
// rest. A while after the window went inactive the cache is emptied, and its next sweep ends.
TEST(IdleWakeups, FontCacheSweepsEndWhileTheWindowIsInactive) {
  RunningProgram p;
  ASSERT_NO_FATAL_FAILURE(p.start("demo@zazi.test"));
  ASSERT_TRUE(p.wait([&] { return !p.all(QStringLiteral("chat_list_item")).empty(); }));
  const QString chat_id = p.all(QStringLiteral("chat_list_item")).front()->property("chatId").toString();
  p.click(p.chat_row(chat_id));
  ASSERT_TRUE(p.wait([&] { return p.text("open_chat_id") == chat_id && !p.all("message_list_row").empty(); }));
  // The open chat's texts hold the cache above its minimum: it sweeps.
  ASSERT_TRUE(p.wait([] { return zz::app::font_cache_state().sweeping; }))
      << zz::app::font_cache_state().engines << " font engines, no sweep";
  OtherWindow other;
  ASSERT_TRUE(other.take_focus(p));
  // The wait before emptying, then at most one sweep of 10 s.
  EXPECT_TRUE(p.wait([] { return !zz::app::font_cache_state().sweeping; }, 30000))
      << "the font cache still sweeps, holding " << zz::app::font_cache_state().engines << " engines";
}

// Messages to 250 other chats push the open chat's row far down the list; once their rows are
// shown the program is at rest again. The list draws no highlight, but the toolkit moved an
// invisible one after the current row at 400 px a second, with a frame for every step: 250
// rows kept the window drawing for 42 s after the last message.
TEST(IdleWakeups, QuietAgainAfterMessagesPushTheOpenChatFarDown) {
  constexpr int kPushed = 250;
  RunningProgram p;
  ASSERT_NO_FATAL_FAILURE(p.start("demo@zazi.test", [](zz::test::ServiceDouble& s) {
    const auto made = s.control("/__control/chats/many", {{"count", kPushed + 20}});
    ASSERT_EQ(made.status, 200) << made.error;
  }));
  // The first chat, made by the service with no history: open once the chat is.
  ASSERT_TRUE(p.wait([&] { return !p.all(QStringLiteral("chat_list_item")).empty(); }));
  const QString chat_id = p.all(QStringLiteral("chat_list_item")).front()->property("chatId").toString();
  ASSERT_FALSE(chat_id.isEmpty());
  p.click(p.chat_row(chat_id));
  ASSERT_TRUE(p.wait([&] { return p.text("open_chat_id") == chat_id; }));
  OtherWindow other;
  ASSERT_TRUE(other.take_focus(p));
  QQuickItem* panel = p.find("chats_panel");
  ASSERT_NE(panel, nullptr);
  QObject* chats = panel->property("chats").value<QObject*>();
  ASSERT_NE(chats, nullptr);
  auto* model = qobject_cast<zz::ui::RowListModel*>(chats->property("chat_model").value<QObject*>());
  ASSERT_NE(model, nullptr);
  ASSERT_EQ(model->index_of(QStringLiteral("id"), chat_id), 0);
  ASSERT_GT(model->rowCount(), kPushed);
  std::vector<std::string> others;
  for (int i = 1; static_cast<int>(others.size()) < kPushed; ++i)
    others.push_back(model->row(i).value(QStringLiteral("id")).toString().toStdString());
  for (std::size_t k = 0; k < others.size(); ++k) {
    const auto sent = p.service->control(
        "/__control/emit",
        {{"userId", p.user_id},
         {"event", "message"},
         {"payload",
          {{"message",
            {{"_id", "6650f" + std::string(19 - std::to_string(k).size(), '0') + std::to_string(k)},
             {"chatId", others[k]},
             {"type", "text"},
             {"sender", {{"_id", "6650a0000000000000000fff"}, {"username", "guest"}, {"name", "Гость"}}},
             {"content", "сообщение " + std::to_string(k)},
             {"createdAt", QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs).toStdString()},
             {"readBy", nlohmann::json::array()},
             {"reactions", nlohmann::json::array()}}}}}});
    ASSERT_EQ(sent.status, 200) << sent.error;
  }
  ASSERT_TRUE(p.wait([&] { return model->index_of(QStringLiteral("id"), chat_id) == kPushed; }, 60000))
      << "the open chat stands at " << model->index_of(QStringLiteral("id"), chat_id);
  expect_at_rest(p, "after messages pushed the open chat far down");
}

// The typing line of the open chat needs its tick until the line goes (after 6 s without a
// new notice); then the program is at rest again.
TEST(IdleWakeups, QuietAgainAfterATypingLineEnds) {
  RunningProgram p;
  ASSERT_NO_FATAL_FAILURE(p.start("demo@zazi.test"));
  OtherWindow other;
  QString chat_id;
  ASSERT_NO_FATAL_FAILURE(open_chat_unfocused(p, other, chat_id));
  const auto sent = p.service->control(
      "/__control/emit", {{"userId", p.user_id},
                          {"event", "chat:activity"},
                          {"payload", {{"chatId", chat_id.toStdString()}, {"userId", "6650a0000000000000000fff"},
                                       {"username", "Гость"}, {"type", "typing"}}}});
  ASSERT_EQ(sent.status, 200) << sent.error;
  ASSERT_TRUE(p.wait([&] { return p.flag("chat_typing"); }));
  // Only the tick takes the line away.
  ASSERT_TRUE(p.wait([&] { return !p.flag("chat_typing"); }, 30000));
  expect_at_rest(p, "after a typing line ended");
}

}  // namespace
