// Scroll effects of the message list on the window's own ListView with rows of different
// heights: the first page ends at the newest message, a new message follows the end only
// when the list is within 80 px of it, an older page leaves the rows on screen where they
// were, and a jump to a message shows that message at the top of the list. The feature runs against the scripted service; its
// timers are real Qt timers.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTimer>

#include "chat_view/chat_view_fixture.h"
#include "messages_harness.h"
#include "scrolling_root_view.h"

namespace zz::messages::test {
namespace {

// Rows whose height follows the text's length: 40 to 160 px. A row whose text is of "y"s
// is made 40 px high and grows to its height 150 ms later, as a real bubble does once its
// text is laid out at its final width and its pictures have come.
constexpr const char* kRow = R"(
import QtQuick
import Zazi.ChatView
MessageListRow {
    id: row
    messages: test_window.messages
    account: test_window.account
    chat_view: test_window.chat_view_part
    content_component: Component {
        Item {
            objectName: "row_" + row.message_id
            property bool grown: !row.text.startsWith("y")
            implicitHeight: grown ? 40 + (row.text.length % 5) * 30 : 40
            Timer { interval: 150; running: !parent.grown; onTriggered: parent.grown = true }
        }
    }
})";

Json varied_page(const std::string& prefix, int from, int to, bool growing = false) {
  Json list = Json::array();
  for (int i = from; i <= to; ++i) {
    const std::string text = (growing ? "y" : "") + std::string(static_cast<std::size_t>(i % 7), 'x');
    list.push_back(message_json(prefix + std::to_string(i), "c1", "anna", text, i));
  }
  return list;
}

class Scroll : public ::testing::Test {
 protected:
  void SetUp() override {
    win = std::make_unique<zz::test::ChatWindow>(QSize{900, 640});
    ASSERT_NE(win->w, nullptr);
    row_component = win->make_component(kRow);
    win->w->setProperty("messageListRow", QVariant::fromValue(row_component.get()));
    win->w->messages()->set_message_model(nullptr);  // the feature's rows make their own model
    view = std::make_unique<ScrollingRootView>(win->w);
    MessagesThreads threads;
    threads.run_worker = [](std::function<void()> work) { work(); };
    threads.post_to_ui = [](std::function<void()> fn) { QTimer::singleShot(0, QCoreApplication::instance(), fn); };
    threads.single_shot = [](std::chrono::milliseconds delay, std::function<void()> fn) {
      QTimer::singleShot(delay, QCoreApplication::instance(), fn);
    };
    host.set_chats({chat_entry("c1", "Анна", "private", "anna")});
    feature = std::make_unique<MessagesFeature>(api, *view, host, threads);
  }
  void TearDown() override {
    feature.reset();
    if (win && win->w) win->w->setProperty("messageListRow", QVariant::fromValue<QObject*>(nullptr));
  }
  // Lets the posted results, the feature's timers and the list's layout run.
  void settle(int ms = 120) {
    QTest::qWait(ms);
    win->settle();
  }

  // Opens c1 afresh (through another chat, as opening the open chat again does nothing).
  void reopen_c1() {
    feature->open_chat("c2");
    settle(20);
    feature->open_chat("c1");
    settle();
  }
  // The row of a message as the list shows it, or nullptr when the list made no item for it.
  QQuickItem* row(const std::string& id) const {
    return zz::test::ChatWindow::descendant(win->list(), QString::fromStdString("row_" + id));
  }
  // Where a message's row lies below the top of the list's view.
  qreal top_in_view(const std::string& id) const {
    QQuickItem* r = row(id);
    EXPECT_NE(r, nullptr) << id;
    return r ? win->scene_rect(r).top() - win->scene_rect(win->list()).top() : -1e9;
  }

  // The message whose row is the first one with its top edge in the view, and that top.
  std::pair<std::string, qreal> first_on_screen() const {
    std::pair<std::string, qreal> best{"", 1e9};
    for (const auto& m : feature->messages()) {
      if (!row(m.id)) continue;
      const qreal top = top_in_view(m.id);
      if (top >= 0 && top < best.second) best = {m.id, top};
    }
    return best;
  }

  std::unique_ptr<zz::test::ChatWindow> win;
  std::unique_ptr<QQmlComponent> row_component;
  std::shared_ptr<FakeApi> api = std::make_shared<FakeApi>();
  FakeHost host;
  std::unique_ptr<ScrollingRootView> view;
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

TEST_F(Scroll, AnOlderPageKeepsTheRowsOnScreenInPlace) {
  struct Case {
    const char* name;
    qreal below_top;  // how far the view is scrolled down from the top of the content
  } cases[] = {{"at the top", 0}, {"137 px down", 137}, {"half a row down", 45}};
  api->reply("GET /chats/c1/messages", varied_page("m", 41, 80));
  api->reply("GET /chats/c1/messages?before=m41", varied_page("m", 1, 40));
  api->reply("GET /chats/c2/messages", Json::array());
  host.append_chat(chat_entry("c2", "Борис", "private", "boris"));
  for (const Case& c : cases) {
    reopen_c1();
    ASSERT_EQ(feature->messages().size(), 40u) << c.name;
    QQuickItem* list = win->list();
    list->setProperty("contentY", list->property("originY").toReal() + c.below_top);
    settle(20);
    // Rows on screen before: each must be where it was once the 40 older rows are above it.
    std::vector<std::pair<std::string, qreal>> shown;
    for (int i = 41; i <= 80; ++i) {
      const std::string id = "m" + std::to_string(i);
      if (QQuickItem* r = row(id); r && r->isVisible()) {
        const qreal top = top_in_view(id);
        if (top + r->height() > 0 && top < list->height()) shown.emplace_back(id, top);
      }
    }
    ASSERT_GE(shown.size(), 3u) << c.name;
    feature->on_load_older_messages();
    settle();
    ASSERT_EQ(feature->messages().size(), 80u) << c.name;
    EXPECT_EQ(feature->messages().front().id, "m1") << c.name;
    for (const auto& [id, top] : shown) EXPECT_NEAR(top_in_view(id), top, 1) << c.name << " " << id;
    // The new rows lie above the view, where scrolling up reaches them.
    EXPECT_GT(list->property("contentY").toReal() - list->property("originY").toReal(), c.below_top + 40 * 39)
        << c.name;
  }
}

// Wherever the target lies, even with only a row or two after it (the view then shows empty
// space below the newest row), it is the first row on screen right after the jump, stays so
// while the older part goes in above it, and once the rows have settled.
TEST_F(Scroll, AJumpShowsItsTargetAtTheTop) {
  struct Case {
    const char* target;
    int older, newer;  // rows of the answer before and after the target
  } cases[] = {{"m40", 39, 39}, {"m5", 4, 74}, {"m75", 74, 4}, {"m79", 78, 1}, {"m80", 79, 0}};
  api->reply("GET /chats/c1/messages", varied_page("m", 41, 80));
  api->reply("GET /chats/c2/messages", Json::array());
  host.append_chat(chat_entry("c2", "Борис", "private", "boris"));
  for (const Case& c : cases) {
    reopen_c1();
    ASSERT_NEAR(win->distance_from_end(), 0, 1) << c.target;
    const int n = std::stoi(std::string(c.target + 1));
    api->reply(std::string("GET /chats/c1/messages?around=") + c.target, varied_page("m", n - c.older, n + c.newer));
    feature->on_jump_to_message(c.target);
    settle(20);
    // Once right after the jump, after the older part has gone in above it, and settled.
    for (const char* stage : {"jumped", "older part added", "settled"}) {
      const qreal top = top_in_view(c.target);
      QQuickItem* r = row(c.target);
      ASSERT_NE(r, nullptr) << c.target << " " << stage;
      EXPECT_NEAR(top, 0, 1) << c.target << " " << stage;
      EXPECT_LE(top + r->height(), win->list()->height() + 1) << c.target << " " << stage;
      settle(150);
    }
    EXPECT_EQ(feature->messages().size(), static_cast<std::size_t>(c.older + 1 + c.newer)) << c.target;
    // The newest message is still reached by scrolling down, and going to the end drops the
    // space that held the target up.
    feature->on_jump_to_latest();
    settle();
    EXPECT_NEAR(win->distance_from_end(), 0, 1) << c.target;
    // A jump that kept 26 rows or more left the newest page; the way back reloads it.
    const std::string newest_id = 1 + c.newer >= 26 ? "m80" : "m" + std::to_string(n + c.newer);
    QQuickItem* newest = row(newest_id);
    ASSERT_NE(newest, nullptr) << c.target;
    EXPECT_NEAR(top_in_view(newest_id) + newest->height(), win->list()->height(), 1) << c.target;
  }
}

// Rows that grow a moment after they are made: the older part goes in above a jump's target
// at an estimated height and grows after the target has been placed, which pushes the target
// down unless the list keeps it where it was put. It stays the first row on screen until the
// reader moves the list, and then the list is left where the reader took it.
TEST_F(Scroll, AJumpTargetStaysOnTopWhileTheRowsAboveItGrow) {
  struct Case {
    const char* target;
    int older, newer;  // rows of the answer before and after the target
  } cases[] = {{"m79", 78, 1}, {"m40", 39, 39}, {"m75", 20, 4}};
  api->reply("GET /chats/c1/messages", varied_page("m", 41, 80, true));
  api->reply("GET /chats/c2/messages", Json::array());
  host.append_chat(chat_entry("c2", "Борис", "private", "boris"));
  for (const Case& c : cases) {
    reopen_c1();
    settle(300);
    const int n = std::stoi(std::string(c.target + 1));
    api->reply(std::string("GET /chats/c1/messages?around=") + c.target,
               varied_page("m", n - c.older, n + c.newer, true));
    feature->on_jump_to_message(c.target);
    // The answer comes back from a worker: on a busy machine after more than a frame or two.
    const std::size_t answered = static_cast<std::size_t>(c.older) + 1 + static_cast<std::size_t>(c.newer);
    ASSERT_TRUE(zz::test::QmlHarness::wait_until([&] { return feature->messages().size() == answered; }))
        << c.target << ": " << feature->messages().size() << " rows";
    settle(100);
    // Through the growing of every row made around it, and settled.
    for (const char* stage : {"older part added", "rows growing", "grown", "settled"}) {
      if (stage[0] != 'o') settle(stage[0] == 's' ? 600 : 100);
      QQuickItem* r = row(c.target);
      ASSERT_NE(r, nullptr) << c.target << " " << stage;
      EXPECT_NEAR(top_in_view(c.target), 0, 1) << c.target << " " << stage;
      EXPECT_LE(top_in_view(c.target) + r->height(), win->list()->height() + 1) << c.target << " " << stage;
    }
    // The reader scrolls up: new rows are made above and grow, and the list stays where the
    // reader took it instead of going back to the target: the first row on screen stays
    // where the scroll put it.
    QQuickItem* list = win->list();
    list->setProperty("contentY", list->property("contentY").toReal() - 150);
    win->settle();
    const auto [first, top] = first_on_screen();
    ASSERT_FALSE(first.empty()) << c.target;
    settle(600);
    EXPECT_NEAR(top_in_view(first), top, 1) << c.target << " after the reader's scroll";
    EXPECT_GE(top_in_view(c.target), 149) << c.target << " after the reader's scroll";
  }
}

}  // namespace
}  // namespace zz::messages::test
