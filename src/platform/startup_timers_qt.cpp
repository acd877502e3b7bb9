#include "platform/startup_timers_qt.h"

#include <QCoreApplication>
#include <QQuickWindow>
#include <QTimer>
#include <cmath>
#include <cstdlib>

namespace zz::platform {

void schedule_window_placement(std::function<QWindow*()> main_window, DropHandler drop_handler) {
  set_drop_handler(std::move(drop_handler));
  for (int delay : {150, 700}) {
    QTimer::singleShot(delay, QCoreApplication::instance(), [main_window, last = delay == 700] {
      QWindow* w = main_window ? main_window() : nullptr;
      if (w == nullptr) return;
      place_window_on_screen(w);
      enable_file_drops(w);
      // From here on the program moves and sizes its window only when asked: whoever sizes
      // it (a test, a window manager rule) can tell its size will hold.
      if (last) w->setProperty(kWindowPlacedProperty, true);
    });
  }
}

void schedule_first_frame_trace(std::function<void(const std::string&)> trace_log) {
  QTimer::singleShot(0, QCoreApplication::instance(), [trace_log] {
    if (trace_log) trace_log("event loop running (first frame)");
  });
}

std::string render_log_line_for(QQuickWindow* window) {
  const qreal scale = window->devicePixelRatio();
  const auto width = static_cast<std::uint32_t>(std::lround(window->width() * scale));
  const auto height = static_cast<std::uint32_t>(std::lround(window->height() * scale));
  // The root component fills the window, so its logical height is the window's.
  return render_log_line(width, height, static_cast<float>(scale),
                         static_cast<float>(window->height()));
}

bool schedule_render_log(std::function<QQuickWindow*()> main_window) {
  if (std::getenv("DUVUVURA_ZAZI_TRACE") == nullptr) return false;
  QTimer::singleShot(6000, QCoreApplication::instance(), [main_window] {
    QQuickWindow* w = main_window ? main_window() : nullptr;
    if (w != nullptr) append_render_log(render_log_line_for(w));
  });
  return true;
}

bool schedule_demo_screen(bool (*can_fill)(DemoScreen), std::function<void(DemoScreen)> fill_demo_screen,
                          std::FILE* errors) {
  const char* value = std::getenv("DUVUVURA_ZAZI_SCREEN");
  if (value == nullptr) return false;
  const QString text = QString::fromUtf8(value);
  // Bytes that are not valid UTF-8 are "not valid text": no timer.
  if (text.toUtf8() != QByteArray(value)) {
    if (errors != nullptr)
      std::fputs("DUVUVURA_ZAZI_SCREEN: the value is not valid UTF-8 text; starting normally\n", errors);
    return false;
  }
  DemoScreenChoice choice = choose_demo_screen(text.toStdString(), can_fill);
  if (!choice.screen) {
    if (errors != nullptr) {
      std::fputs(choice.notice.c_str(), errors);
      std::fflush(errors);
    }
    return false;
  }
  QTimer::singleShot(8000, QCoreApplication::instance(), [screen = *choice.screen, fill_demo_screen] {
    if (fill_demo_screen) fill_demo_screen(screen);
  });
  return true;
}

}  // namespace zz::platform
