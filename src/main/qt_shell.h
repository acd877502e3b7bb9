#pragma once

// The toolkit side of the shell: the event loop behind the hand-back, the main window behind
// the logic's window view, and the connection of the window's signals to the registered
// callback handlers.

#include <QObject>
#include <QPointer>
#include <QQuickWindow>
#include <QStringList>
#include <chrono>
#include <functional>

#include "main/shell/main_window.h"
#include "main/shell/ui_callbacks.h"
#include "main/shell/ui_thread.h"

namespace zz {

// Posts work into the application object's event loop (queued, so work of one thread keeps
// its order). Work handed over while no application object exists is refused.
class QtUiLoop : public UiLoop {
 public:
  bool hand_to_event_loop(std::function<void()> task) override;
  void start_single_shot(std::chrono::milliseconds delay, std::function<void()> task) override;
  void stop_event_loop() override;
};

// The root window component seen through its properties.
class QtMainWindow : public MainWindow {
 public:
  explicit QtMainWindow(QQuickWindow* window) : window_(window) {}
  void set_property(std::string_view name, const PropertyValue& value) override;
  PropertyValue property(std::string_view name) const override;
  bool is_active() const override;
  bool show() override;
  void hide() override;
  void alert() override;
  QQuickWindow* window() const { return window_; }

 private:
  QPointer<QQuickWindow> window_;
};

// Forwards one window signal to its handler.
class CallbackRelay : public QObject {
  Q_OBJECT
 public:
  CallbackRelay(UiCallback callback, QObject* parent) : QObject(parent), callback_(std::move(callback)) {}
  const UiCallback& callback() const { return callback_; }

 public slots:
  void fire();
  void fire_b(bool a);
  void fire_i(int a);
  void fire_s(const QString& a);
  void fire_ss(const QString& a, const QString& b);
  void fire_si(const QString& a, int b);
  void fire_sss(const QString& a, const QString& b, const QString& c);

 private:
  UiCallback callback_;
};

// Connects every registered callback whose signal the root declares with the matching
// argument types. Answers the handler names that found no signal (the window does not
// raise them yet).
QStringList connect_ui_callbacks(QObject* root);

}  // namespace zz
