#pragma once

#include <QString>
#include <cstdio>
#include <functional>

#include "platform/startup_actions.h"
#include "platform/window_qt.h"

class QQuickWindow;

// Start-up's one-shot timers. Each takes what its action needs; the shell passes the
// window and its own callables (which borrow the application state themselves).
namespace zz::platform {

// Placement and drop set-up, 150 ms and 700 ms after the window was shown. The window
// is looked up again when each timer fires (nullptr: skipped, the second run tries again).
// After the second run the window carries the property `kWindowPlacedProperty` (true).
inline constexpr const char* kWindowPlacedProperty = "zz_window_placed";
void schedule_window_placement(std::function<QWindow*()> main_window, DropHandler drop_handler);

// "event loop running (first frame)" on the first loop turn.
void schedule_first_frame_trace(std::function<void(const std::string&)> trace_log);

// Appends the render log line 6 s after start, only when "DUVUVURA_ZAZI_TRACE" is present.
// Answers whether the timer was started.
bool schedule_render_log(std::function<QQuickWindow*()> main_window);

// The render log line of a window now: its physical size, scale and logical height.
std::string render_log_line_for(QQuickWindow* window);

// After 8 s, the screen that "DUVUVURA_ZAZI_SCREEN" names, when it is set to valid text and
// names a screen that `can_fill` accepts. Otherwise (a name that is unknown, not valid text,
// or a screen `can_fill` refuses) one line goes to `errors` at once and no timer starts, so the
// start stays the normal one. Answers whether the timer was started.
bool schedule_demo_screen(bool (*can_fill)(DemoScreen), std::function<void(DemoScreen)> fill_demo_screen,
                          std::FILE* errors = stderr);

}  // namespace zz::platform
