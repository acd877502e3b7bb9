#pragma once

// The desktop's file dialog as the composer's "attach" asks for it.

#include <QPointer>
#include <QQuickWindow>
#include <functional>
#include <string>

namespace zz::ui {
class AppWindowBase;
}

namespace zz::app {

// Opens the dialog over `owner` after the current event (it runs its own loop, which must not
// run inside the borrowed state); a chosen file reaches `chosen` with the state borrowed.
std::function<void(std::function<void(const std::string& path)> chosen)> file_dialog_picker(
    QPointer<QQuickWindow> owner);

// A call that shows in `root` needs the window, which an open file dialog's modal loop keeps
// from every click and key: the dialog gives way to it, answering as if cancelled, so the first
// click on the call's buttons is theirs.
void file_dialogs_give_way_to_calls(ui::AppWindowBase& root);

}  // namespace zz::app
