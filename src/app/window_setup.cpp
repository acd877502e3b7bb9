/*
 * Names the program's QML resources and picks the renderer through the process environment.
 */
#include "app/window_setup.h"

#include <QQmlApplicationEngine>
#include <cstdlib>

namespace zz::app {

QUrl root_component_url() {
  return QUrl(QStringLiteral("qrc:/qt/qml/Zazi/App/Main.qml"));
}

bool choose_software_renderer() {
  if (std::getenv("QT_QUICK_BACKEND") != nullptr) return true;
  // Must run before Qt Quick reads the variable; setenv returns 0 on success.
  return ::setenv("QT_QUICK_BACKEND", "software", 0) == 0;
}

void add_program_import_paths(QQmlApplicationEngine& engine) {
  engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
}

}  // namespace zz::app
