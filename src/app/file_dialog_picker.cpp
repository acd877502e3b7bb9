/*
 * Runs the file dialog in a later turn of the event loop, and cancels open dialogs when a call
 * shows.
 */
#include "app/file_dialog_picker.h"

#include <QCoreApplication>
#include <QTimer>
#include <filesystem>
#include <optional>

#include "main_window/app_window_base.h"
#include "main_window/call_part.h"
#include "platform/desktop_qt.h"
#include "shell/ui_thread.h"

namespace zz::app {

std::function<void(std::function<void(const std::string& path)> chosen)> file_dialog_picker(
    QPointer<QQuickWindow> owner) {
  return [owner](std::function<void(const std::string&)> chosen) {
    QTimer::singleShot(0, QCoreApplication::instance(), [owner, chosen = std::move(chosen)] {
      std::optional<std::filesystem::path> path = platform::pick_files_dialog(owner.data());
      // A cancelled dialog gives no path, and then chosen is not called. The state is borrowed
      // only after the dialog's own loop has ended.
      if (path) shell::with_app_state([&](shell::AppState&) { chosen(path->string()); });
    });
  };
}

void file_dialogs_give_way_to_calls(ui::AppWindowBase& root) {
  ui::CallPart* call = root.call();
  QObject::connect(call, &ui::CallPart::call_stateChanged, &root, [call] {
    // The state also changes when a call ends; it is empty then, and dialogs stay open.
    if (!call->call_state().isEmpty()) platform::cancel_file_dialogs();
  });
}

}  // namespace zz::app
