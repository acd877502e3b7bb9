/*
 * Gives the platform's start-up timer a callback that shows the chosen demo screen. A sign-in
 * screen is built from the window's account and shell objects, while any other is filled through
 * the borrowed app state. Filling can go on in delayed steps, which borrow the state again.
 */
#include "app/demo_screens.h"

#include <QCoreApplication>
#include <QTimer>
#include <chrono>
#include <functional>
#include <string>
#include <string_view>

#include "main_window/app_window_base.h"
#include "platform/startup_actions.h"
#include "platform/startup_timers_qt.h"
#include "shell/demo_screen.h"
#include "shell/trace_log.h"
#include "shell/ui_thread.h"
#include "sign_in/sign_in_demo.h"

namespace zz::app {

void schedule_demo_screens(QPointer<QQuickWindow> main_window) {
  platform::schedule_demo_screen([](platform::DemoScreen) { return true; }, [main_window](platform::DemoScreen screen) {
    const std::string_view name = platform::demo_screen_name(screen);
    // The window can be gone by the time the delay ends; the QPointer is then null and nothing is
    // shown.
    if (!main_window) return;
    if (platform::is_sign_in_demo_screen(screen)) {
      auto* app = qobject_cast<ui::AppWindowBase*>(main_window.data());
      if (!app || !ui::show_sign_in_demo(app->account(), app->shell(), app->contentItem(),
                                         QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()))))
        shell::trace_log("demo screen " + std::string(name) + " could not be shown");
      return;
    }
    shell::with_app_state([name](shell::AppState& s) {
      shell::fill_demo_screen(
          s, name,
          [](std::chrono::milliseconds delay, std::function<void()> step) {
            // The step runs from the event loop, outside the borrow that scheduled it, which is
            // why the last argument borrows the state anew for it.
            QTimer::singleShot(delay, QCoreApplication::instance(), std::move(step));
          },
          [](const std::function<void(shell::AppState&)>& step) { shell::with_app_state(step); });
    });
  });
}

}  // namespace zz::app
