# Build helpers shared by every module.

# zz_unity(<target>)
# Compiles the target's sources in batches of ZZ_UNITY_BATCH files (one translation unit per
# batch) when ZZ_UNITY_BUILD is on: the shared headers are parsed once per batch instead of
# once per file, which roughly halves the build's compile time.
option(ZZ_UNITY_BUILD "Compile modules, QML modules and test executables in batches of files" ON)
set(ZZ_UNITY_BATCH 8 CACHE STRING "Files per batch of a unity build")
function(zz_unity target)
  if(ZZ_UNITY_BUILD)
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${ZZ_UNITY_BATCH})
  endif()
endfunction()

# zz_module(<name> SOURCES ... [DEPS ...])
# One static library per logic module, named zz_<name>, with src/ as its include root.
function(zz_module name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_library(zz_${name} STATIC ${ARG_SOURCES})
  target_include_directories(zz_${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(zz_${name} PUBLIC ${ARG_DEPS})
  set_property(GLOBAL APPEND PROPERTY ZZ_MODULES zz_${name})
  zz_unity(zz_${name})
endfunction()

# Compile options of test code; the precompiled header zz_test_pch is built with the same, as
# GCC uses it only then. -pthread and -fPIC because some tests get them from their libraries
# (GIO, Qt).
set(ZZ_TEST_COMPILE_OPTIONS -Og -pthread -fPIC)
# The Qt modules every window test and benchmark links (with Qt's test library), so that all
# of them compile with the same module macros as their precompiled header.
set(ZZ_TEST_QT_MODULES Qt6::Quick Qt6::Qml Qt6::Gui Qt6::Widgets)

# zz_test(<name> LABEL <label> SOURCES ... [LIBS ...] [TIMEOUT s] [QT_MAIN] [LAUNCHER cmd ...]
#         [RESOURCE_LOCK <name>])
# A GoogleTest executable, registered test by test so CTest runs them in parallel (those
# sharing a RESOURCE_LOCK one at a time).
# LAUNCHER runs before the executable, for listing and for each test (a private network, …).
function(zz_test name)
  cmake_parse_arguments(ARG "QT_MAIN" "LABEL;TIMEOUT;RESOURCE_LOCK" "SOURCES;LIBS;LAUNCHER" ${ARGN})
  if(NOT ARG_LABEL)
    message(FATAL_ERROR "zz_test(${name}) needs a LABEL")
  endif()
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 120)
  endif()
  add_executable(${name} ${ARG_SOURCES})
  if(ARG_QT_MAIN)
    # UI tests need a QApplication alive around every test: zz_test_support's main makes it.
    target_link_libraries(${name} PRIVATE ${ARG_LIBS} zz_test_qt_main GTest::gtest Threads::Threads)
  else()
    target_link_libraries(${name} PRIVATE ${ARG_LIBS} zz_test_main GTest::gtest Threads::Threads)
  endif()
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/tests)
  # Precompiled test framework, JSON library and, for window tests, Qt's headers, shared by
  # all test executables (tests/support). Test code is built for debugging (-Og): most of its compile time went to optimising the
  # JSON library's templates in test tables; the code under test keeps the build's level.
  if(ARG_QT_MAIN)
    target_precompile_headers(${name} REUSE_FROM zz_test_qt_pch)
  else()
    target_precompile_headers(${name} REUSE_FROM zz_test_pch)
  endif()
  target_compile_options(${name} PRIVATE ${ZZ_TEST_COMPILE_OPTIONS})
  # The files of one test executable are compiled together in batches: most of a test file's
  # compile time is parsing the headers its neighbours parse too. Helpers in a test file's
  # anonymous namespace are therefore seen by the other files of its batch, so their names
  # must differ across the executable's files (or the helper belongs in tests/support).
  zz_unity(${name})
  if(ARG_LAUNCHER)
    # Test discovery runs each test through the target's emulator, cross-compiling or not.
    set_target_properties(${name} PROPERTIES CROSSCOMPILING_EMULATOR "${ARG_LAUNCHER}")
  endif()
  target_link_libraries(${name} PRIVATE zz_test_paths)
  # Lists inside PROPERTIES lose their separators on the way through discovery, so
  # environment for tests is set by the test mains (offscreen platform, software renderer).
  # Discovery runs when CTest starts, not right after linking: running a freshly linked file
  # while parallel build jobs fork can fail with "Text file busy".
  set(lock)
  if(ARG_RESOURCE_LOCK)
    set(lock RESOURCE_LOCK ${ARG_RESOURCE_LOCK})
  endif()
  # Without timings of an earlier run (a fresh clone), CTest starts the costliest tests first;
  # the time allowed is the best guess of a test's length, so the long end-to-end runs (and
  # those taking turns on a lock) do not start last and stretch the run.
  gtest_discover_tests(${name}
    PROPERTIES LABELS ${ARG_LABEL} TIMEOUT ${ARG_TIMEOUT} COST ${ARG_TIMEOUT} ${lock}
    DISCOVERY_TIMEOUT 60
    DISCOVERY_MODE PRE_TEST)
endfunction()

# zz_qt_bench(<name> LABEL <label> SOURCES ... [LIBS ...])
# A Google Benchmark executable over the window (offscreen, software renderer) and its smoke
# run in CTest: one short pass that shows the benchmark still runs and its results are right;
# its figures, and the goals they are judged by, come from running the executable itself
# (--smoke, which every smoke run passes, judges no figure: support/bench_run.h).
function(zz_qt_bench name)
  cmake_parse_arguments(ARG "" "LABEL" "SOURCES;LIBS;SMOKE_ARGS" ${ARGN})
  if(NOT ARG_SMOKE_ARGS)
    set(ARG_SMOKE_ARGS --benchmark_min_time=0.01)
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} zz_qml_harness zz_qt_bench_main GTest::gtest Qt6::Test)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests ${PROJECT_SOURCE_DIR}/src
                             ${PROJECT_SOURCE_DIR}/ui)
  target_compile_options(${name} PRIVATE ${ZZ_TEST_COMPILE_OPTIONS})
  target_precompile_headers(${name} REUSE_FROM zz_test_qt_pch)
  target_link_libraries(${name} PRIVATE zz_test_paths)
  add_test(NAME ${name}_smoke COMMAND ${name} --smoke ${ARG_SMOKE_ARGS})
  set_tests_properties(${name}_smoke PROPERTIES LABELS ${ARG_LABEL} TIMEOUT 240 COST 240
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QT_QUICK_BACKEND=software")
endfunction()

# The QML compiler turns every function and binding it can type into C++, which the program
# runs faster than byte code (a scroll step of a long chat and an older page about a sixth
# faster). There is one way to build it: what the tests run is what a person runs, as Qt 6.4's
# compiler gets some constructs wrong that byte code runs right (app's compiled_qml_test).

# The QML modules' one precompiled header (see zz_qml_module), made with the first module.
function(zz_ui_pch)
  if(TARGET zz_ui_pch)
    return()
  endif()
  set(source ${PROJECT_BINARY_DIR}/zz_ui_pch.cpp)
  file(CONFIGURE OUTPUT ${source} CONTENT "// The QML modules' shared precompiled header is made with this file.\n")
  add_library(zz_ui_pch OBJECT ${source})
  target_link_libraries(zz_ui_pch PUBLIC Qt6::Quick Qt6::Qml)
  target_precompile_headers(zz_ui_pch PRIVATE
    <QtQml/qqmlprivate.h> <QtQml/qqmlengine.h> <QtQml/qqmlcontext.h> <QtQml/qqmlcomponent.h>
    <QtQml/qjsvalue.h> <QtQml/qjsprimitivevalue.h> <QtCore/qvariant.h> <QtCore/qurl.h>)
endfunction()

# zz_qml_module(<folder> URI <uri> [SOURCES ...] [DEPS ...] [QML_DEPENDS <uri> ...])
# One QML module per UI subsystem folder: every .qml file of the folder is a type of the
# module; a file that begins with "pragma Singleton" is registered as a singleton.
function(zz_qml_module folder)
  cmake_parse_arguments(ARG "" "URI" "SOURCES;DEPS;RESOURCES;QML_DEPENDS" ${ARGN})
  # The module's own types, its plugin and the generated registration all need moc; the
  # variable is scoped to this function, so it reaches every target made below.
  set(CMAKE_AUTOMOC ON)
  file(GLOB qml_files RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/*.qml)
  foreach(f ${qml_files})
    file(STRINGS ${CMAKE_CURRENT_SOURCE_DIR}/${f} lines LIMIT_COUNT 3)
    if(lines MATCHES "pragma Singleton")
      set_source_files_properties(${f} PROPERTIES QT_QML_SINGLETON_TYPE TRUE)
    endif()
  endforeach()
  set(target zz_ui_${folder})
  string(REPLACE "." "/" uri_path ${ARG_URI})
  qt_add_library(${target} STATIC)
  qt_add_qml_module(${target}
    URI ${ARG_URI}
    VERSION 1.0
    OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/qml/${uri_path}
    RESOURCE_PREFIX /qt/qml
    QML_FILES ${qml_files}
    # Declared so that tools (qmllint) resolve C++ base types such as QQuickWindow.
    DEPENDENCIES QtQuick ${ARG_QML_DEPENDS}
    SOURCES ${ARG_SOURCES}
    RESOURCES ${ARG_RESOURCES})
  # Each .qml file becomes a C++ file that includes the QML engine's interface for generated
  # code, and parsing it was most of their compile time: the modules parse it once, together
  # (they compile with the same macros, which GCC requires of a precompiled header).
  zz_ui_pch()
  target_precompile_headers(${target} REUSE_FROM zz_ui_pch)
  # The generated files keep each QML file's code in a namespace of its own, so they compile
  # together in batches, each batch parsing the QML engine's headers once.
  zz_unity(${target})
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR}/src ${CMAKE_CURRENT_SOURCE_DIR})
  target_link_libraries(${target} PUBLIC Qt6::Quick Qt6::Qml ${ARG_DEPS})
  string(REPLACE "." "_" plugin_class ${ARG_URI})
  set_property(GLOBAL APPEND PROPERTY ZZ_QML_PLUGINS ${target}plugin)
  set_property(GLOBAL APPEND PROPERTY ZZ_QML_PLUGIN_CLASSES ${plugin_class}Plugin)
endfunction()

# The window's one table and its generator (tools/gen_root_properties.py and its window_gen
# package): the Qt-free side goes to src/window, the Qt side to ui/main_window.
set(ZZ_WINDOW_TABLE ${PROJECT_SOURCE_DIR}/ui/main_window/root_properties.tsv)
file(GLOB ZZ_WINDOW_GENERATOR CONFIGURE_DEPENDS
     ${PROJECT_SOURCE_DIR}/tools/gen_root_properties.py ${PROJECT_SOURCE_DIR}/tools/window_gen/*.py)

# zz_generate_window(<view|qt> <output dir> <generated files...>)
function(zz_generate_window side out_dir)
  find_package(Python3 REQUIRED COMPONENTS Interpreter)
  add_custom_command(
    OUTPUT ${ARGN}
    COMMAND Python3::Interpreter ${PROJECT_SOURCE_DIR}/tools/gen_root_properties.py ${side}
            ${ZZ_WINDOW_TABLE} ${out_dir}
    DEPENDS ${ZZ_WINDOW_GENERATOR} ${ZZ_WINDOW_TABLE}
    COMMENT "Generating the window's ${side} side from root_properties.tsv"
    VERBATIM)
endfunction()
