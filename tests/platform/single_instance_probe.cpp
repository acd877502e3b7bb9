// A minimal program around the single-instance guard: the first instance keeps a hidden
// window and shows it on each restore request; later starts hand over and end with 0.
// Usage: probe <folder> [--fallback=DIR] [--restores=N] [--updated] [--modes-obeyed]
// --fallback: the folder the guard goes to when <folder> cannot be used (none when not given).
// --modes-obeyed: a file's mode bits hold for this probe even when it runs as root.
#include <QGuiApplication>
#include <QTimer>
#include <QWindow>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "platform/single_instance_qt.h"
#include "platform/window_qt.h"
#include "support/file_modes_obeyed.h"

int main(int argc, char** argv) {
  ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  if (argc < 2) return 2;
  const QString folder = QString::fromLocal8Bit(argv[1]);
  QString fallback;
  int restores_to_quit = 1;
  for (int i = 2; i < argc; ++i) {
    if (std::strncmp(argv[i], "--restores=", 11) == 0) restores_to_quit = std::atoi(argv[i] + 11);
    if (std::strncmp(argv[i], "--fallback=", 11) == 0) fallback = QString::fromLocal8Bit(argv[i] + 11);
  }
  if (zz::platform::has_switch(argc, argv, "--updated")) {
    int slept = zz::platform::wait_for_previous_instance(folder, fallback, 20, std::chrono::milliseconds(50));
    std::printf("waited %d\n", slept);
  }
  QGuiApplication app(argc, argv);
  std::optional<zz::test::FileModesObeyed> modes;
  if (zz::platform::has_switch(argc, argv, "--modes-obeyed")) modes.emplace();
  zz::platform::SingleInstance guard(folder, fallback);
  if (guard.claim() == zz::platform::SingleInstance::Role::handed_over) {
    std::printf("handed-over\n");
    std::fflush(stdout);
    return 0;
  }
  QWindow window;
  window.resize(200, 100);
  int restores = 0;
  guard.set_restore_handler([&] {
    zz::platform::show_and_raise(&window);
    std::printf("restored visible=%d\n", window.isVisible() ? 1 : 0);
    std::fflush(stdout);
    if (++restores >= restores_to_quit) app.quit();
  });
  std::printf("first listening=%d\n", guard.listening() ? 1 : 0);
  std::fflush(stdout);
  QTimer::singleShot(30000, &app, &QCoreApplication::quit);
  return app.exec();
}
