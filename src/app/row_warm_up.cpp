#include "app/row_warm_up.h"

#include <QPointer>
#include <QTimer>
#include <memory>

namespace zz::app {

namespace {

struct WarmUp {
  QPointer<QQuickWindow> window;
  std::size_t count = 0;
  std::function<void(std::size_t)> show;
  std::function<void()> done;
  std::function<bool()> wanted;
};

// Shows `shown` rows, then comes back for one more at the next turn (a zero timer lets the
// window draw, and take input, in between).
void step(const std::shared_ptr<WarmUp>& w, std::size_t shown) {
  if (!w->window) return;
  if (shown > w->count || (w->wanted && !w->wanted())) {
    w->show(0);
    if (w->done) w->done();
    return;
  }
  if (shown > 0) w->show(shown);
  QTimer::singleShot(0, w->window, [w, shown] { step(w, shown + 1); });
}

}  // namespace

void schedule_row_warm_up(QQuickWindow* window, std::chrono::milliseconds delay, std::size_t count,
                          std::function<void(std::size_t)> show, std::function<void()> done,
                          std::function<bool()> wanted) {
  auto w = std::make_shared<WarmUp>(WarmUp{window, count, std::move(show), std::move(done), std::move(wanted)});
  QObject::connect(
      window, &QQuickWindow::frameSwapped, window,
      [w, delay] { QTimer::singleShot(delay, w->window, [w] { step(w, 0); }); },
      static_cast<Qt::ConnectionType>(Qt::QueuedConnection | Qt::SingleShotConnection));
}

}  // namespace zz::app
