/*
 * Passes the command line to app_main and returns its exit code.
 */
#include "app/app.h"
#include "zz_qml_plugins.h"

int main(int argc, char** argv) { return zz::app::app_main(argc, argv); }
