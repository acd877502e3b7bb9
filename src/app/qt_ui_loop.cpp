#include "app/qt_ui_loop.h"

#include <QCoreApplication>
#include <QTimer>

namespace zz::app {

QtUiLoop::QtUiLoop() : context_(std::make_unique<QObject>()) {}

// Made and dropped on the UI thread (withdraw_ui_loop), no other thread handing work over by
// then: the queued calls and the timers of the context go with it.
QtUiLoop::~QtUiLoop() = default;

bool QtUiLoop::hand_to_event_loop(std::function<void()> task) {
  if (!QCoreApplication::instance()) return false;
  return QMetaObject::invokeMethod(context_.get(), std::move(task), Qt::QueuedConnection);
}

void QtUiLoop::start_single_shot(std::chrono::milliseconds delay, std::function<void()> task) {
  if (!QCoreApplication::instance()) return;
  QTimer::singleShot(delay, context_.get(), std::move(task));
}

void QtUiLoop::stop_event_loop() { QCoreApplication::quit(); }

}  // namespace zz::app
