#pragma once

// The main window behind the logic's typed window view.

#include "main_window/qt_root_view.h"

namespace zz::app {

// The program's window: the generated typed view over the QML root, with the window
// operations the desktop layer provides.
class QtMainWindow final : public ui::QtRootView {
 public:
  explicit QtMainWindow(ui::AppWindowBase* window) : QtRootView(window) {}
  bool is_active() const override;
  bool show() override;
  void hide() override;
  void alert() override;
  void focus_composer_input() override;
  void scroll_message_list_to_end() override;
  void scroll_message_list_by(double distance) override;
};

}  // namespace zz::app
