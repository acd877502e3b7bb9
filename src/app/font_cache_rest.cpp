/*
 * Clears Qt's font cache after a window has stayed inactive for a set time, and reads Qt's private
 * cache members to report its state.
 */
#include "app/font_cache_rest.h"

#include <QtGui/private/qfont_p.h>
#include <QAbstractEventDispatcher>
#include <QPointer>
#include <QTimer>
#include <QWindow>

namespace zz::app {

void empty_font_cache_when_inactive(QWindow* window, std::chrono::milliseconds after) {
  auto* wait = new QTimer(window);
  wait->setSingleShot(true);
  wait->setInterval(after);
  QObject::connect(wait, &QTimer::timeout, window, [window = QPointer(window)] {
    if (window && !window->isActive()) QFontCache::instance()->clear();
  });
  QObject::connect(window, &QWindow::activeChanged, wait, [window, wait] {
    if (window->isActive()) {
      wait->stop();
    } else {
      // Becoming active stops the timer, so each loss of activity begins a full wait.
      wait->start();
    }
  });
}

FontCacheState font_cache_state() {
  QFontCache* cache = QFontCache::instance();
  FontCacheState state;
  state.engines = static_cast<int>(cache->engineCache.size());
  const QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance();
  // The cache sweeps on a timer of its own, so a timer registered for it means sweeping.
  state.sweeping = dispatcher != nullptr && !dispatcher->registeredTimers(cache).isEmpty();
  return state;
}

}  // namespace zz::app
