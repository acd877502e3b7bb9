#pragma once

// The typed view over a test window, scrolling it as the program's window does: the messages
// feature's scroll requests reach the window's own message list.

#include "main_window/app_window_base.h"
#include "main_window/qt_root_view.h"

namespace zz::messages::test {

class ScrollingRootView : public ui::QtRootView {
 public:
  explicit ScrollingRootView(ui::AppWindowBase* w) : QtRootView(w), w_(w) {}
  bool is_active() const override { return true; }
  bool show() override { return true; }
  void hide() override {}
  void alert() override {}
  void focus_composer_input() override {}
  void scroll_message_list_to_end() override { w_->scroll_message_list_to_end(); }
  void scroll_message_list_by(double distance) override { w_->scroll_message_list_by(distance); }

 private:
  ui::AppWindowBase* w_;
};

}  // namespace zz::messages::test
