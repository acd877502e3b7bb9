#pragma once

// The program's tray icon: drawn at start (no image file is needed at run time), its events
// handed back to the UI thread, never straight into the state.

#include <QWindow>
#include <cstdint>
#include <memory>

namespace zz::platform {
class TrayIcon;
}  // namespace zz::platform
namespace zz::tray {
enum class TrayEvent : std::uint8_t;
}  // namespace zz::tray

namespace zz::app {

class ProgramTray {
 public:
  ProgramTray();
  ~ProgramTray();
  ProgramTray(const ProgramTray&) = delete;
  ProgramTray& operator=(const ProgramTray&) = delete;

  // Creates the icon; false when the desktop shows none.
  bool create();
  platform::TrayIcon* icon() const { return icon_.get(); }
  // Any thread: a tray event as if the icon had raised it.
  void post_event(tray::TrayEvent event);
  // Closing the window hides it while the icon is there (telling once, in a balloon, that the
  // program goes on in the background), and quits the program otherwise. After create().
  void hide_window_on_close(QWindow* window);
  // The icon goes; events still on their way find none.
  void remove();

 private:
  std::unique_ptr<platform::TrayIcon> icon_;
  // The icon is created after its callbacks; the slot lets them reach it once it exists
  // (and find nothing once it is gone).
  std::shared_ptr<platform::TrayIcon*> slot_;
};

}  // namespace zz::app
