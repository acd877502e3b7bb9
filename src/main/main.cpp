/*
 * Starts the program: selects the software renderer, loads the QML root component and runs the
 * event loop, returning 1 when either of the first two steps fails.
 */
#include <QApplication>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <cstdio>

#include "main/window_setup.h"
#include "zz_qml_plugins.h"

int main(int argc, char** argv) {
  // Has to precede window creation, because Qt Quick fixes its renderer with the first window.
  if (!zz::choose_software_renderer()) {
    std::fputs("cannot select the software renderer\n", stderr);
    return 1;
  }
  // Widgets are needed for the tray icon's menu, so the application object is a QApplication.
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Duvuvura Zazi"));

  QQmlApplicationEngine engine;
  zz::add_program_import_paths(engine);
  engine.load(zz::root_component_url());
  if (engine.rootObjects().isEmpty()) {
    std::fputs("the main window could not be created\n", stderr);
    return 1;
  }
  if (auto* window = qobject_cast<QQuickWindow*>(engine.rootObjects().first())) window->show();
  return app.exec();
}
