#pragma once

#include <QObject>
#include <QStringList>
#include <QUrl>
#include <filesystem>
#include <functional>
#include <vector>

class QWindow;
class QQuickWindow;

// The main window's desktop integration: placement on its screen, show-and-raise, the
// taskbar flash, the close-to-tray rule and dropped files.
namespace zz::platform {

// Shrinks and centres the window in its screen's available area when it sticks out;
// a window wholly inside is not moved. Answers whether it was moved.
bool place_window_on_screen(QWindow* window);

// Shows the window (restoring it when minimised), raises it and asks for activation.
void show_and_raise(QWindow* window);

// Asks the desktop to draw attention to the window's taskbar entry until it is active.
void flash_window(QWindow* window);

// Visible and the active window of the desktop.
bool window_is_active(const QWindow* window);

// Closing the window hides it. With a tray (asked at each close) `on_hidden_to_tray` runs
// on a later loop turn; without one `quit` runs, and the window stays shown when it answers
// false (the program asks first). The program stops quitting by itself when its last window
// closes, since the window now only hides.
void install_close_handler(QWindow* window, std::function<bool()> tray_available,
                           std::function<void()> on_hidden_to_tray, std::function<bool()> quit);

// The process-wide handler of dropped files, set once: a later call keeps the first.
using DropHandler = std::function<void(std::vector<std::filesystem::path>)>;
void set_drop_handler(DropHandler handler);

// Accepts file drops on the whole window: the first 20 items, regular files only, reach
// the drop handler (nothing when none is left or no handler is set). Installing again
// on the same window replaces the first installation.
void enable_file_drops(QWindow* window);

// Dropped or copied addresses to the local files among them (the same filtering).
std::vector<std::filesystem::path> local_file_paths(const QList<QUrl>& urls);

}  // namespace zz::platform
