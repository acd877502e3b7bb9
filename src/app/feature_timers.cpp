#include "app/feature_timers.h"

#include <QCoreApplication>

#include "shell/call_wiring.h"
#include "shell/messages_wiring.h"
#include "shell/ui_thread.h"
#include "shell/update_wiring.h"
#include "shell/voice_wiring.h"
#include "updater/update_flow.h"

namespace zz::app {

namespace {

// Read marks waiting for the window and typing lines of others are looked at this often.
constexpr int kTypingAndReadTickMs = 800;
constexpr int kVoiceRecordTickMs = 100;
constexpr int kCallSupervisionTickMs = 1000;

}  // namespace

void FeatureTimers::start_all() {
  start("startup_update_check", updater::kStartupCheckDelayMs, true, shell::run_startup_update_check);
  start("periodic_update_check", updater::kPeriodicCheckIntervalMs, false, shell::run_periodic_update_check);
  start("typing_and_read_tick", kTypingAndReadTickMs, false, shell::typing_and_read_tick);
  start("voice_record_tick", kVoiceRecordTickMs, false, shell::voice_record_tick);
  start("call_supervision_tick", kCallSupervisionTickMs, false, shell::call_supervision_tick);
}

void FeatureTimers::start(const char* name, int interval_ms, bool single_shot, void (*run)(shell::AppState&)) {
  auto* timer = new QTimer(QCoreApplication::instance());
  // Named, so that what wakes the program can be told by its timer.
  timer->setObjectName(QString::fromLatin1(name));
  timer->setInterval(interval_ms);
  timer->setSingleShot(single_shot);
  QObject::connect(timer, &QTimer::timeout, [run] { shell::with_app_state(run); });
  timer->start();
  timers_.push_back(timer);
}

void FeatureTimers::stop_all() {
  for (QTimer* t : timers_) {
    t->stop();
    delete t;
  }
  timers_.clear();
}

}  // namespace zz::app
