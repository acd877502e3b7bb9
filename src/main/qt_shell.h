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
#include <string>
#include <vector>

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

// The root window component seen through its properties. Names go through the window's
// registry: an alias of the table is written under its table name; a name the window does
// not declare is refused (a trace line, and it is kept in unknown_root_property_names()),
// so that nothing is written into a dynamic property no binding reads.
class QtMainWindow : public MainWindow {
 public:
  explicit QtMainWindow(QQuickWindow* window) : window_(window) {}
  void set_property(std::string_view name, const PropertyValue& value) override;
  PropertyValue property(std::string_view name) const override;
  void set_rows(std::string_view name, const std::vector<WindowRow>& rows, std::string_view key_role) override;
  bool is_active() const override;
  bool show() override;
  void hide() override;
  void alert() override;
  QQuickWindow* window() const { return window_; }

 private:
  QPointer<QQuickWindow> window_;
};

// The declared property a name stands for on this window: the name itself or, on the
// program's window, the table name of an alias. Empty when the window has no such property.
QByteArray resolve_root_property(const QObject* window, std::string_view name);
// Every name refused so far in this process, in the order first seen.
std::vector<std::string> unknown_root_property_names();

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

// Connects every registered callback whose signal the root declares under the handler's own
// name ("on_confirm_dialog_result(bool)", as the window's registry lists it) with the
// matching argument types. Answers the handler names that found no signal.
QStringList connect_ui_callbacks(QObject* root);

}  // namespace zz
