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
  if (!timers_.empty()) return;
  make_timer("startup_update_check", updater::kStartupCheckDelayMs, true, shell::run_startup_update_check)->start();
  make_timer("periodic_update_check", updater::kPeriodicCheckIntervalMs, false, shell::run_periodic_update_check)->start();
  ticks_ = {
      {make_timer("typing_and_read_tick", kTypingAndReadTickMs, false, shell::typing_and_read_tick),
       shell::typing_and_read_tick_wanted},
      {make_timer("voice_record_tick", kVoiceRecordTickMs, false, shell::voice_record_tick),
       shell::voice_record_tick_wanted},
      {make_timer("call_supervision_tick", kCallSupervisionTickMs, false, shell::call_supervision_tick),
       shell::call_active},
  };
  shell::set_after_each_action([this](shell::AppState& state) { keep_ticks(state); });
}

void FeatureTimers::keep_ticks(const shell::AppState& state) {
  for (const Tick& tick : ticks_) {
    const bool wanted = tick.wanted(state);
    // start() would restart a running tick: a steady stream of actions must not hold it off.
    if (wanted && !tick.timer->isActive()) {
      tick.timer->start();
    } else if (!wanted && tick.timer->isActive()) {
      tick.timer->stop();
    }
  }
}

QTimer* FeatureTimers::make_timer(const char* name, int interval_ms, bool single_shot, void (*run)(shell::AppState&)) {
  auto* timer = new QTimer(QCoreApplication::instance());
  // Named, so that what wakes the program can be told by its timer.
  timer->setObjectName(QString::fromLatin1(name));
  timer->setInterval(interval_ms);
  timer->setSingleShot(single_shot);
  QObject::connect(timer, &QTimer::timeout, [run] { shell::with_app_state(run); });
  timers_.push_back(timer);
  return timer;
}

void FeatureTimers::stop_all() {
  if (!timers_.empty()) shell::set_after_each_action({});
  ticks_.clear();
  for (QTimer* t : timers_) {
    t->stop();
    delete t;
  }
  timers_.clear();
}

}  // namespace zz::app
