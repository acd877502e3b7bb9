#pragma once

// The alerts told to assistive technology while one of these lives, by the name of the item
// that raised each. Qt sends accessibility events only while the platform's bridge is active
// (a screen reader listening); offscreen there is none, so the log switches the platform's
// accessibility on as a listening reader would, and off again when it goes.

#include <QString>
#include <vector>

class QAccessibleEvent;

namespace zz::test {

class AlertLog {
 public:
  AlertLog();
  ~AlertLog();
  AlertLog(const AlertLog&) = delete;
  AlertLog& operator=(const AlertLog&) = delete;

  // The names of the alerts since this log began, oldest first.
  static const std::vector<QString>& names();

 private:
  static void record(QAccessibleEvent* e);
  void (*previous_)(QAccessibleEvent*) = nullptr;
};

}  // namespace zz::test
