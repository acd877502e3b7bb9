#pragma once

// The desktop's file dialog as the composer's "attach" asks for it.

#include <QPointer>
#include <QQuickWindow>
#include <functional>
#include <string>

namespace zz::app {

// Opens the dialog over `owner` after the current event (it runs its own loop, which must not
// run inside the borrowed state); a chosen file reaches `chosen` with the state borrowed.
std::function<void(std::function<void(const std::string& path)> chosen)> file_dialog_picker(
    QPointer<QQuickWindow> owner);

}  // namespace zz::app
