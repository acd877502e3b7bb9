// Scroll effects of the message list on the window's own ListView with rows of different
// heights: the first page ends at the newest message, and a new message follows the end only
// when the list is within 80 px of it. The feature runs against the scripted service; its
// timers are real Qt timers.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTimer>

#include "chat_view/chat_view_fixture.h"
#include "main_window/qt_root_view.h"
#include "messages_harness.h"

namespace zz::messages::test {
namespace {

// The typed view over the test window, scrolling it as the program's window does.
class ScrollView : public ui::QtRootView {
 public:
  explicit ScrollView(ui::AppWindowBase* w) : QtRootView(w), w_(w) {}
  bool is_active() const override { return true; }
  bool show() override { return true; }
  void hide() override {}
  void alert() override {}
  void focus_composer_input() override {}
  void scroll_message_list_to_end() override { w_->scroll_message_list_to_end(); }
  void scroll_message_list_by(double distance) override { w_->scroll_message_list_by(distance); }

 private:
  ui::AppWindowBase* w_;
};

// Rows whose height follows the text's length: 40 to 160 px.
constexpr const char* kRowItem = R"(
import QtQuick
Item {
    property var message: ({})
    property real max_bubble_width: 0
    property real text_size: 0
    property string accessible_label: ""
    signal menu_requested(var row, real x, real y)
    signal jump_to_message(string message_id)
    signal open_attachment(string message_id)
    signal react(string message_id, string emoji)
    signal toggle_voice(string message_id)
    signal vote(string message_id, int option)
    objectName: "row_" + (message?.id ?? "")
    implicitHeight: 40 + ((message?.text ?? "").length % 5) * 30
})";

Json varied_page(const std::string& prefix, int from, int to) {
  Json list = Json::array();
  for (int i = from; i <= to; ++i)
    list.push_back(message_json(prefix + std::to_string(i), "c1", "anna", std::string(static_cast<std::size_t>(i % 7), 'x'), i));
  return list;
}

class Scroll : public ::testing::Test {
 protected:
  void SetUp() override {
    win = std::make_unique<zz::test::ChatWindow>(QSize{900, 640});
    ASSERT_NE(win->w, nullptr);
    const QString file = QDir::temp().filePath(QStringLiteral("zz_scroll_row_%1.qml").arg(QCoreApplication::applicationPid()));
    QFile out(file);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(kRowItem);
    out.close();
    row_file = file;
    row_component = win->make_component("import Zazi.ChatView\nMessageListRow { app: test_window; item_source: \"" +
                                        QUrl::fromLocalFile(file).toString().toUtf8() + "\" }");
    win->w->setProperty("messageListRow", QVariant::fromValue(row_component.get()));
    win->w->set_message_model(nullptr);  // the feature's rows make their own model
    view = std::make_unique<ScrollView>(win->w);
    MessagesThreads threads;
    threads.run_worker = [](std::function<void()> work) { work(); };
    threads.post_to_ui = [](std::function<void()> fn) { QTimer::singleShot(0, QCoreApplication::instance(), fn); };
    threads.single_shot = [](std::chrono::milliseconds delay, std::function<void()> fn) {
      QTimer::singleShot(delay, QCoreApplication::instance(), fn);
    };
    host.chat_list = {chat_entry("c1", "Анна", "private", "anna")};
    feature = std::make_unique<MessagesFeature>(api, *view, host, threads);
  }
  void TearDown() override {
    feature.reset();
    if (win && win->w) win->w->setProperty("messageListRow", QVariant::fromValue<QObject*>(nullptr));
    QFile::remove(row_file);
  }
  // Lets the posted results, the feature's timers and the list's layout run.
  void settle(int ms = 120) {
    QTest::qWait(ms);
    win->settle();
  }

  std::unique_ptr<zz::test::ChatWindow> win;
  std::unique_ptr<QQmlComponent> row_component;
  QString row_file;
  std::shared_ptr<FakeApi> api = std::make_shared<FakeApi>();
  FakeHost host;
  std::unique_ptr<ScrollView> view;
  std::unique_ptr<MessagesFeature> feature;
};

TEST_F(Scroll, ANewMessageFollowsTheEndOnlyNearIt) {
  struct Case {
    const char* name;
    qreal distance;  // from the end before the message arrives
    bool follows;
  } cases[] = {{"at the end", 0, true}, {"79 px up", 79, true}, {"200 px up", 200, false}};
  int n = 200;
  api->reply("GET /chats/c1/messages", varied_page("m", 1, 40));
  feature->open_chat("c1");
  settle();
  EXPECT_NEAR(win->distance_from_end(), 0, 1);  // the first page ends at the newest
  for (const Case& c : cases) {
    win->scroll_to_distance(c.distance);
    settle(20);
    const std::string id = "n" + std::to_string(++n);
    Json m = message_json(id, "c1", "anna", "xxx", 1000 + n);
    feature->message_arrived(*model::read_message_entry(m));
    settle();
    if (c.follows) {
      EXPECT_NEAR(win->distance_from_end(), 0, 1) << c.name;
    } else {
      EXPECT_GT(win->distance_from_end(), c.distance) << c.name;
    }
  }
}

}  // namespace
}  // namespace zz::messages::test
