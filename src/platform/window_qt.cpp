/*
 * Connects a QWindow to the desktop through two event filters, one for closing and one for file
 * drops, plus functions that place, show and flash it. Each filter is a child of its window, so it
 * dies with it, and carries a fixed object name by which a later installation finds and replaces
 * it. Dropped URLs go through local_file_paths to one process-wide handler, kept behind a mutex. A
 * null window makes these calls do nothing or answer false.
 */
#include "platform/window_qt.h"

#include <QDropEvent>
#include <QEvent>
#include <QFile>
#include <QGuiApplication>
#include <QMimeData>
#include <QScreen>
#include <QTimer>
#include <QWindow>
#include <mutex>

#include "platform/startup_actions.h"
#include "desktop_files/desktop_files.h"

namespace zz::platform {
namespace {

// Swallows each close event of its window and decides what happens instead. With a tray the window
// hides and the hidden callback follows; without one it hides only if the quit callback is empty
// or answers true, and otherwise stays as it was.
class CloseFilter : public QObject {
 public:
  CloseFilter(QWindow* window, std::function<bool()> tray, std::function<void()> hidden, std::function<bool()> quit)
      : QObject(window), window_(window), tray_(std::move(tray)), hidden_(std::move(hidden)), quit_(std::move(quit)) {
    setObjectName(QStringLiteral("zz_close_handler"));
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched != window_ || event->type() != QEvent::Close) return false;
    // An ignored close event tells Qt to keep the window; returning true below also keeps the
    // event from the window's own handling.
    event->ignore();
    if (tray_ && tray_()) {
      window_->hide();
      // After the close request has returned to the toolkit.
      QTimer::singleShot(0, this, [h = hidden_] {
        // Runs on a copy of the callback. The filter is the timer's context object, so replacing
        // the handler or destroying the window before the next loop turn cancels the call.
        if (h) h();
      });
    } else if (!quit_ || quit_()) {
      window_->hide();
    }
    return true;
  }

 private:
  // Also the parent of this filter, so the raw pointer stays valid as long as the filter exists.
  QWindow* window_;
  std::function<bool()> tray_;
  std::function<void()> hidden_;
  std::function<bool()> quit_;
};

std::mutex drop_mutex;
// Hold drop_mutex while touching the returned reference. The static is built on first use, so the
// order of static initialisation does not matter.
DropHandler& drop_slot() {
  static DropHandler handler;
  return handler;
}

class DropFilter : public QObject {
 public:
  explicit DropFilter(QWindow* window) : QObject(window), window_(window) {
    setObjectName(QStringLiteral("zz_drop_target"));
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched != window_) return false;
    switch (event->type()) {
      case QEvent::DragEnter:
      case QEvent::DragMove: {
        // The enter and move event classes both derive from QDropEvent, so one cast serves both.
        auto* e = static_cast<QDropEvent*>(event);
        if (!e->mimeData()->hasUrls()) return false;
        e->acceptProposedAction();
        return true;
      }
      case QEvent::Drop: {
        auto* e = static_cast<QDropEvent*>(event);
        if (!e->mimeData()->hasUrls()) return false;
        e->acceptProposedAction();
        auto paths = local_file_paths(e->mimeData()->urls());
        DropHandler handler;
        {
          // Only the copy is made under the lock. The handler runs after it is released, so one
          // that calls set_drop_handler does not deadlock on this non-recursive mutex.
          std::lock_guard lock(drop_mutex);
          handler = drop_slot();
        }
        if (handler && !paths.empty()) handler(std::move(paths));
        return true;
      }
      default:
        return false;
    }
  }

 private:
  QWindow* window_;
};

}  // namespace

bool place_window_on_screen(QWindow* window) {
  if (window == nullptr || window->screen() == nullptr) return false;
  const QRect work = window->screen()->availableGeometry();
  const QRect frame = window->frameGeometry();
  // Frame borders around the content. With left and right margins of 8, a frame placed 800 wide at
  // x 100 gives a content width of 784 at x 108.
  const QMargins margins = window->frameMargins();
  auto placed = placement_for(Rect{frame.x(), frame.y(), frame.width(), frame.height()},
                              Rect{work.x(), work.y(), work.width(), work.height()});
  if (!placed) return false;
  // The placement is of the frame; the window's own geometry excludes it.
  window->setGeometry(placed->x + margins.left(), placed->y + margins.top(),
                      placed->width - margins.left() - margins.right(),
                      placed->height - margins.top() - margins.bottom());
  return true;
}

void show_and_raise(QWindow* window) {
  if (window == nullptr) return;
  // Tested before visibility: a minimised window still reports itself visible, so the other branch
  // would leave it minimised.
  if (window->windowStates() & Qt::WindowMinimized) {
    window->showNormal();
  } else if (!window->isVisible()) {
    window->show();
  }
  window->raise();
  window->requestActivate();
}

void flash_window(QWindow* window) {
  if (window != nullptr) window->alert(0);
}

bool window_is_active(const QWindow* window) {
  return window != nullptr && window->isVisible() && window->isActive();
}

void install_close_handler(QWindow* window, std::function<bool()> tray_available,
                           std::function<void()> on_hidden_to_tray, std::function<bool()> quit) {
  if (window == nullptr) return;
  // This setting belongs to the whole application, not to this window.
  QGuiApplication::setQuitOnLastWindowClosed(false);
  if (auto* old = window->findChild<QObject*>(QStringLiteral("zz_close_handler"),
                                              Qt::FindDirectChildrenOnly)) {
    window->removeEventFilter(old);
    delete old;
  }
  auto* filter = new CloseFilter(window, std::move(tray_available), std::move(on_hidden_to_tray),
                                 std::move(quit));
  window->installEventFilter(filter);
}

void set_drop_handler(DropHandler handler) {
  std::lock_guard lock(drop_mutex);
  // An empty handler does not count as set: the slot stays free for the next call.
  if (!drop_slot()) drop_slot() = std::move(handler);
}

void enable_file_drops(QWindow* window) {
  if (window == nullptr) return;
  if (auto* old = window->findChild<QObject*>(QStringLiteral("zz_drop_target"),
                                              Qt::FindDirectChildrenOnly)) {
    window->removeEventFilter(old);
    delete old;
  }
  window->installEventFilter(new DropFilter(window));
}

std::vector<std::filesystem::path> local_file_paths(const QList<QUrl>& urls) {
  std::vector<std::string> items;
  items.reserve(static_cast<std::size_t>(urls.size()));
  // A URL that is not a local file keeps its place as an empty string, so the list passed on has
  // one item per URL.
  for (const QUrl& u : urls)
    items.push_back(u.isLocalFile() ? QFile::encodeName(u.toLocalFile()).toStdString() : std::string());
  return desktop_files::dropped_file_paths(items);
}

}  // namespace zz::platform
