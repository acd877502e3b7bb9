#pragma once

#include <QString>
#include <QUrl>

class QQmlApplicationEngine;

namespace zz::app {

// Where the root component lives inside the program's resources: the window with every
// feature's component in its slot (Zazi.App's Main.qml).
QUrl root_component_url();

// Chooses Qt Quick's software renderer unless the user's environment already names a
// back-end (even an empty value counts as a choice). Returns false when the variable
// could not be set.
bool choose_software_renderer();

// Adds the import path of the program's own QML modules to an engine.
void add_program_import_paths(QQmlApplicationEngine& engine);

}  // namespace zz::app
