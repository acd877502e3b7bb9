#include "app/feature_timers.h"

#include <QCoreApplication>
#include <chrono>
#include <ctime>

#include "shell/call_wiring.h"
#include "shell/features.h"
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
  day_timer_ = new QTimer(QCoreApplication::instance());
  day_timer_->setObjectName(QStringLiteral("local_day_change"));
  day_timer_->setSingleShot(true);
  // A coarse timer may fire up to 5 % of its wait early, hours for a day's wait.
  day_timer_->setTimerType(Qt::PreciseTimer);
  QObject::connect(day_timer_, &QTimer::timeout, [this] {
    shell::with_app_state([this](shell::AppState& state) { check_day(state); });
    // Early: the timer waits for the same day's end again.
    if (day_timer_ && !day_timer_->isActive()) arm_day_timer();
  });
  timers_.push_back(day_timer_);
  day_.emplace(std::time(nullptr), std::chrono::steady_clock::now());
  arm_day_timer();
  shell::set_after_each_action([this](shell::AppState& state) {
    check_day(state);
    keep_ticks(state);
  });
}

void FeatureTimers::arm_day_timer() {
  const std::chrono::milliseconds wait = day_->wait(std::time(nullptr));
  day_timer_->start(static_cast<int>(wait.count()));
}

void FeatureTimers::check_day(shell::AppState& state) {
  if (!day_timer_ || !day_) return;
  switch (day_->check(std::time(nullptr), std::chrono::steady_clock::now())) {
    case shell::LocalDayWatch::Outcome::same_day:
      return;
    case shell::LocalDayWatch::Outcome::wait_again:
      arm_day_timer();
      return;
    case shell::LocalDayWatch::Outcome::new_day:
      arm_day_timer();
      shell::local_day_changed(state);
      return;
  }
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
  day_timer_ = nullptr;
  day_.reset();
  for (QTimer* t : timers_) {
    t->stop();
    delete t;
  }
  timers_.clear();
}

}  // namespace zz::app
