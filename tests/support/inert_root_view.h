#pragma once

// The typed view over a loaded window for tests that drive properties and lists only: the
// window operations need the desktop and do nothing here.

#include "main_window/qt_root_view.h"

namespace zz::test {

class InertRootView : public ui::QtRootView {
 public:
  using QtRootView::QtRootView;
  bool is_active() const override { return true; }
  bool show() override { return true; }
  void hide() override {}
  void alert() override {}
  void focus_composer_input() override {}
  void scroll_message_list_to_end() override {}
  void scroll_message_list_by(double) override {}
};

}  // namespace zz::test
