#include "app/qt_ui_loop.h"

#include <QCoreApplication>
#include <QTimer>

namespace zz::app {

bool QtUiLoop::hand_to_event_loop(std::function<void()> task) {
  QCoreApplication* app = QCoreApplication::instance();
  if (!app) return false;
  return QMetaObject::invokeMethod(app, std::move(task), Qt::QueuedConnection);
}

void QtUiLoop::start_single_shot(std::chrono::milliseconds delay, std::function<void()> task) {
  QCoreApplication* app = QCoreApplication::instance();
  if (!app) return;
  QTimer::singleShot(delay, app, std::move(task));
}

void QtUiLoop::stop_event_loop() { QCoreApplication::quit(); }

}  // namespace zz::app
