// A new message on a list of 10 000 chats, timed per event (its p99 is the figure): the
// dispatcher, the chat list's update and the window's typed view, which compares the rows
// with the ones it wrote last and hands the list model one move and one changed row. The
// window is not shown, so no frame is drawn (the side-list benchmark times frames).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "chats/many_chats.h"
#include "main_window/app_window_base.h"
#include "main_window/row_list_model.h"
#include "shell/app_state.h"
#include "shell/session.h"
#include "shell/shell_fakes.h"
#include "shell/socket_dispatch.h"
#include "support/inert_root_view.h"
#include "support/isolated_home.h"

namespace {

using zz::chats::Json;

using zz::test::many_chats;

// The program's typed view over a window that is not in front (a message notifies).
class BackgroundView : public zz::test::InertRootView {
 public:
  using InertRootView::InertRootView;
  bool is_active() const override { return false; }
};

// The shell as start-up builds it (as ShellFixture does), writing through the typed view.
struct ViewShell {
  std::shared_ptr<zz::test::ManualLoop> loop = std::make_shared<zz::test::ManualLoop>();
  zz::ui::AppWindowBase window;
  std::shared_ptr<BackgroundView> view = std::make_shared<BackgroundView>(&window);
  std::shared_ptr<zz::account::test::FakeApi> api = std::make_shared<zz::account::test::FakeApi>();

  ViewShell() {
    zz::shell::install_ui_loop(loop);
    auto state = std::make_unique<zz::shell::AppState>();
    state->window = view;
    state->desktop = std::make_shared<zz::test::RecordingDesktop>();
    state->connection = std::make_unique<zz::test::RecordingConnection>();
    state->api_client = std::make_shared<zz::api::ApiClient>(std::string(64, 'a'), "test-pc");
    zz::account::AccountThreads threads = zz::shell::account_threads();
    threads.run_worker = [](std::function<void()> work) { work(); };
    zz::shell::install_features(*state, api, std::move(threads));
    zz::shell::install_app_state(std::move(state));
  }
  ~ViewShell() {
    zz::shell::take_app_state();
    zz::shell::withdraw_ui_loop();
  }
};

std::string chat_of_event(int n) { return "chat-" + std::to_string((n * 7919) % 10000); }

void BM_NewMessageOnTenThousandChats(benchmark::State& state) {
  zz::test::isolated_home();
  ViewShell f;
  f.api->reply("GET /chats", many_chats(10000));
  zz::shell::with_app_state(
      [](zz::shell::AppState& s) { s.session_controller->sign_in(zz::store::Session{"tok", "r", "me", "Я"}); });
  f.loop->run_posted();
  std::uint64_t g = 0;
  zz::shell::with_app_state([&](zz::shell::AppState& s) { g = s.socket_generations.current; });
  zz::ui::RowListModel* model = f.window.chat_model();
  if (!model || model->count() != 10000) {
    state.SkipWithError("the chat list did not reach the window's model");
    return;
  }
  int n = 0;
  std::vector<double> ms;
  for (auto _ : state) {
    ++n;
    const auto start = std::chrono::steady_clock::now();
    const Json payload = {{"_id", "m" + std::to_string(n)},
                          {"chatId", chat_of_event(n)},
                          {"sender", {{"_id", "u1"}, {"name", "Гость"}}},
                          {"content", "привет"},
                          {"createdAt", "2099-01-01T00:00:00Z"}};
    zz::shell::post_socket_message(
        zz::socket::SocketMessage{g, zz::socket::SocketMessage::Event{"message", payload}});
    f.loop->run_posted();
    ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
  }
  // The last message's chat is the model's first row, with the message as its preview.
  if (n > 0 && (model->row(0).value(QStringLiteral("id")).toString().toStdString() != chat_of_event(n) ||
                model->row(0).value(QStringLiteral("preview")).toString() != QStringLiteral("привет"))) {
    state.SkipWithError("the new message's chat is not shown first");
    return;
  }
  std::sort(ms.begin(), ms.end());
  if (!ms.empty()) state.counters["p99_ms"] = ms[std::min(ms.size() - 1, ms.size() * 99 / 100)];
}
BENCHMARK(BM_NewMessageOnTenThousandChats)->Unit(benchmark::kMillisecond);

}  // namespace
