#pragma once

// The alerts told to assistive technology while one of these lives, by the name of the item
// that raised each, and every event told meanwhile (what the platform's bridge turns into
// AT-SPI signals: focus, name changes, alerts). Qt sends accessibility events only while the platform's bridge is active
// (a screen reader listening); offscreen there is none, so the log switches the platform's
// accessibility on as a listening reader would, and off again when it goes.

#include <QAccessible>
#include <QPointer>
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

  // One event as the item that raised it reads at that moment.
  struct Event {
    QAccessible::Event type;
    QAccessible::Role role;
    QString name;
    QObject* object;
    // The object had the keyboard focus.
    bool focused;
    // The event had an accessible interface and the program tells readers of it, so the
    // platform's bridge passed it on (one without is dropped there, and no reader hears of it).
    bool exposed;
    // A state change's states that changed (empty for other events).
    QAccessible::State changed;
    // The object's states as the event was told (empty without an interface).
    QAccessible::State state;
    // The object for as long as it lives: null once it has been destroyed (a reader reading an
    // object told of meanwhile finds nothing there).
    QPointer<QObject> live;
  };
  // Every event since this log began, oldest first.
  static const std::vector<Event>& events();

  // How many times, from the event `from` on, a screen reader was told `words` without the
  // focus moving, as Orca 43 presents what Qt 6.4's AT-SPI bridge sends:
  // - an object of the notification role shown, whose name holds them: Orca reads the name
  //   when it gets to the event, so this counts only while the object lives and still has the
  //   name it was shown with (one renamed meanwhile would be read with its later words);
  // - a new name holding them of the object that has the focus, unless of a role whose name
  //   changes Orca drops (list items and lists, labels, menu items, table rows and cells,
  //   combo boxes).
  // Nothing else is spoken: the bridge drops alert events, and Orca drops the new name of an
  // object without the focus (a status bar's).
  static int times_told(const QString& words, size_t from = 0);

  // What a reader was last told of the object's `selected` state, from the event `from` on:
  // 1 or 0, or -1 when nothing. Qt 6.4's AT-SPI bridge tells it only on a selection event,
  // with the object's state then; a state change of `selected` it drops.
  static int selected_as_told(const QObject* object, size_t from = 0);

 private:
  static void record(QAccessibleEvent* e);
  void (*previous_)(QAccessibleEvent*) = nullptr;
};

}  // namespace zz::test
