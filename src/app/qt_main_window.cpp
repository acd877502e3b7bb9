/*
 * Passes requests on to the Qt window, checking the pointer before each use: without a window,
 * actions do nothing and the functions that return a result answer false.
 */
#include "app/qt_main_window.h"

#include "platform/window_qt.h"

namespace zz::app {

bool QtMainWindow::is_active() const { return window_ && platform::window_is_active(window_); }

bool QtMainWindow::show() {
  if (!window_) return false;
  platform::show_and_raise(window_);
  // Answers with the window's visibility after the request, not merely that it was made.
  return window_->isVisible();
}

void QtMainWindow::hide() {
  if (window_) window_->hide();
}

void QtMainWindow::alert() {
  if (window_) platform::flash_window(window_);
}

void QtMainWindow::focus_composer_input() {
  if (window_) window_->focus_composer_input();
}

void QtMainWindow::scroll_message_list_to_end() {
  if (window_) window_->scroll_message_list_to_end();
}

void QtMainWindow::scroll_message_list_by(double distance) {
  if (window_) window_->scroll_message_list_by(distance);
}

}  // namespace zz::app
