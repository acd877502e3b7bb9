# Runs qmllint over every QML file under SOURCE_DIR/ui against the modules as built
# (QML_DIR, the build's qml folder) and fails on any message above the info level.
# Usage: cmake -DQMLLINT=<qmllint> -DSOURCE_DIR=<repo> -DQML_DIR=<build>/qml -P qmllint_check.cmake
if(NOT QMLLINT OR NOT EXISTS "${QMLLINT}")
  message(FATAL_ERROR "qmllint not found (${QMLLINT}): run scripts/setup (Debian package qt6-declarative-dev-tools)")
endif()
file(GLOB_RECURSE qml_files "${SOURCE_DIR}/ui/*.qml")
list(SORT qml_files)
list(LENGTH qml_files count)
if(count EQUAL 0)
  message(FATAL_ERROR "no QML files under ${SOURCE_DIR}/ui")
endif()
# Unused imports are raised from their default (info) to warnings. (--ignore-settings is
# left out: in Qt 6.4 it drops the -I import paths as well.)
execute_process(
  COMMAND "${QMLLINT}" --unused-imports warning -I "${QML_DIR}" ${qml_files}
  RESULT_VARIABLE result
  OUTPUT_VARIABLE out
  ERROR_VARIABLE out)
if(NOT result EQUAL 0 OR out MATCHES "Warning:")
  message(FATAL_ERROR "qmllint (exit ${result}) over ${count} files:\n${out}")
endif()
message(STATUS "qmllint: ${count} files, no warnings")
