#include "app/file_dialog_picker.h"

#include <QCoreApplication>
#include <QTimer>
#include <filesystem>
#include <optional>

#include "platform/desktop_qt.h"
#include "shell/ui_thread.h"

namespace zz::app {

std::function<void(std::function<void(const std::string& path)> chosen)> file_dialog_picker(
    QPointer<QQuickWindow> owner) {
  return [owner](std::function<void(const std::string&)> chosen) {
    QTimer::singleShot(0, QCoreApplication::instance(), [owner, chosen = std::move(chosen)] {
      std::optional<std::filesystem::path> path = platform::pick_files_dialog(owner.data());
      if (path) shell::with_app_state([&](shell::AppState&) { chosen(path->string()); });
    });
  };
}

}  // namespace zz::app
