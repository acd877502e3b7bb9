// What the window keeps of a long list, measured through the allocator: the typed view and the
// window's model together hold one packed copy of the rows written to them, however the list
// was written (whole, by a filter and back, a page at a time) and after a view has read the
// rows it shows. A second copy of every row (the view's own and one for the model, or a model
// that makes maps of the rows read), or a copy with 32 bytes for every empty text, is what it
// must not keep: at 100 000 chats or messages each such copy is tens of megabytes.

#include <gtest/gtest.h>

#include <malloc.h>

#include <QVariantMap>
#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "main_window/app_window_base.h"
#include "main_window/qt_root_view.h"
#include "support/inert_root_view.h"

namespace {

using zz::ui::RowListModel;
using zz::window::ChatRow;
using zz::window::MessageRow;

// Bytes the allocator has handed out and not taken back (small blocks and mapped ones).
long long allocated() {
  const struct mallinfo2 m = ::mallinfo2();
  return static_cast<long long>(m.uordblks) + static_cast<long long>(m.hblkhd);
}

std::string hex_id(const char* prefix, int i) {
  char id[25];
  std::snprintf(id, sizeof id, "%s%022x", prefix, i);
  return id;
}

// Rows as a large account's chat list makes them.
std::vector<ChatRow> chat_rows(int n) {
  std::vector<ChatRow> rows(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) {
    ChatRow& r = rows[static_cast<std::size_t>(i)];
    r.id = hex_id("b1", i);
    r.kind = "private";
    r.letter = "С";
    r.title = "Собеседник " + std::to_string(i);
    r.preview = "Сообщение номер " + std::to_string(i) + ", последнее в чате";
    r.time = "21:08";
    r.unread = i % 5;
  }
  return rows;
}

// A page of a history as the list makes its rows.
std::vector<MessageRow> message_rows(int from, int n) {
  std::vector<MessageRow> rows(static_cast<std::size_t>(n));
  for (int k = 0; k < n; ++k) {
    MessageRow& r = rows[static_cast<std::size_t>(k)];
    const int i = from + k;
    r.id = hex_id("c1", i);
    r.kind = "text";
    r.outgoing = i % 3 == 0;
    r.sender_name = r.outgoing ? "" : "Анна Петрова";
    r.sender_letter = "А";
    r.text = "Сообщение " + std::to_string(i) + ": договорились встретиться завтра в десять";
    r.has_text = true;
    r.time_text = "21:08";
    r.can_edit = r.outgoing;
    r.can_delete = r.outgoing;
  }
  return rows;
}

// Every role of the first `n` rows, as the delegates a list view makes for them read them.
void read_shown_rows(const RowListModel& model, int n) {
  const int roles = static_cast<int>(model.role_names().size());
  for (int i = 0; i < n && i < model.count(); ++i)
    for (int k = 0; k < roles; ++k) (void)model.data(model.index(i), Qt::UserRole + 1 + k);
}

TEST(WindowRowsMemory, TheViewAndItsModelHoldOneCopyOfAChatList) {
  constexpr int kChats = 20000;
  const long long before_rows = allocated();
  const std::vector<ChatRow> all = chat_rows(kChats);
  const long long one_copy = allocated() - before_rows;
  std::vector<ChatRow> third;
  for (std::size_t i = 0; i < all.size(); i += 3) third.push_back(all[i]);

  zz::ui::AppWindowBase window;
  zz::test::InertRootView view(&window);
  view.set_chat_model({});
  RowListModel* model = window.chats()->chat_model();
  ASSERT_NE(model, nullptr);
  const long long before = allocated();
  struct Step {
    const char* what;
    std::function<void()> write;
  };
  const std::vector<Step> steps = {
      {"the whole list", [&] { view.set_chat_model(all); }},
      {"a third of it (a folder)", [&] { view.set_chat_model(third); }},
      {"the whole list again", [&] { view.set_chat_model(all); }},
      {"one chat moved to the top",
       [&] {
         std::vector<ChatRow> moved = all;
         std::rotate(moved.begin(), moved.begin() + 9000, moved.begin() + 9001);
         moved[0].preview = "Новое сообщение";
         view.set_chat_model(moved);
       }},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    step.write();
    read_shown_rows(*model, 30);
    const long long held = allocated() - before;
    // One copy of the rows, packed, with its bookkeeping: under three quarters of the rows as
    // handed over. A copy as handed over is over it, and a second copy twice over.
    EXPECT_LT(held, one_copy * 3 / 4) << "held " << held / 1024 << " KB for rows of " << one_copy / 1024 << " KB";
  }
}

TEST(WindowRowsMemory, TheViewAndItsModelHoldOneCopyOfAPagedHistory) {
  constexpr int kPages = 200, kPage = 50;
  zz::ui::AppWindowBase window;
  zz::test::InertRootView view(&window);
  view.set_message_model({});
  RowListModel* model = window.messages()->message_model();
  ASSERT_NE(model, nullptr);
  long long one_copy = 0;
  const long long before = allocated();
  for (int p = kPages - 1; p >= 0; --p) {
    const long long before_page = allocated();
    std::vector<MessageRow> page = message_rows(p * kPage, kPage);
    one_copy += allocated() - before_page;
    view.insert_message_model_rows(0, page);
    read_shown_rows(*model, 30);
  }
  // The pages handed over are gone: what stays is the view's and the model's.
  const long long held = allocated() - before;
  ASSERT_EQ(model->count(), kPages * kPage);
  EXPECT_EQ(model->row(0).value("id").toString().toStdString(), hex_id("c1", 0));
  EXPECT_LT(held, one_copy * 3 / 4) << "held " << held / 1024 << " KB for rows of " << one_copy / 1024 << " KB";
}

}  // namespace
