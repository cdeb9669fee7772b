include(GoogleTest)

# The CTest label of a test is the name of the folder it lives in, so that
# `ctest -L storage` runs one room.
# A nested room's folder (app/guest/stage) takes its subsystem's label, set by mivo_app_room.
function(mivo_test_label out)
  if(DEFINED MIVO_ROOM_TEST_LABEL)
    set(${out} ${MIVO_ROOM_TEST_LABEL} PARENT_SCOPE)
    return()
  endif()
  get_filename_component(label ${CMAKE_CURRENT_SOURCE_DIR} NAME)
  set(${out} ${label} PARENT_SCOPE)
endfunction()

# Every test process runs with the same environment: Qt without a display,
# sanitizers that stop at the first report.
# intercept_tls_get_addr=0: GCC 12's sanitizer runtime takes a dynamic TLS block that starts
# 16 bytes into a page for one with a glibc 2.19 header, reads the two words before it as the
# block's bounds, and the leak check at exit dies on that garbage range ("Tracer caught
# signal 11"). The small TLS blocks of dlopened libraries (libjpeg through Qt's JPEG plugin,
# gnutls through libcups) can start there, as the allocator lays them out. Without the
# interception the blocks are still scanned, found from each thread's own TLS as heap blocks.
set(MIVO_TEST_ENVIRONMENT
    "QT_QPA_PLATFORM=offscreen"
    "ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:strict_string_checks=1:intercept_tls_get_addr=0"
    "LSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/testing/lsan.supp:print_suppressions=0"
    "UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1")

# GoogleTest, the JSON library and the standard headers, compiled once for all test programs
# (mivo_test_pch) and once more with Qt's basic and widget headers for the programs
# with a QApplication (mivo_test_qt_pch). g++ takes a precompiled header only where the macros it
# was built with are defined alike, so the two are built with the fewest: GoogleTest's, and Qt's
# core, gui and widgets, which every such program has.
set(MIVO_TEST_PCH OFF)
if(MIVO_PCH AND NOT MIVO_FUZZ AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  set(MIVO_TEST_PCH ON)
endif()
# mivo_add_test_precompiled_headers(): the two headers' targets, from the top folder before any
# test (each an object library of one empty file, built with the test programs' flags).
function(mivo_add_test_precompiled_headers)
  if(NOT MIVO_TEST_PCH)
    return()
  endif()
  set(source ${CMAKE_BINARY_DIR}/testing/test_pch.cpp)
  file(WRITE ${source} "// The test programs' precompiled headers' own file.\n")
  set(headers <gtest/gtest.h> <gmock/gmock.h> <nlohmann/json.hpp>
      <chrono> <filesystem> <functional> <map> <memory> <optional> <string> <vector>)
  add_library(mivo_test_pch OBJECT ${source})
  target_link_libraries(mivo_test_pch PRIVATE GTest::gmock)
  target_precompile_headers(mivo_test_pch PRIVATE ${headers})
  add_library(mivo_test_qt_pch OBJECT ${source})
  target_link_libraries(mivo_test_qt_pch PRIVATE GTest::gmock Qt6::Widgets)
  target_precompile_headers(mivo_test_qt_pch PRIVATE ${headers}
    <QApplication> <QByteArray> <QImage> <QList> <QObject> <QPainter> <QString> <QStringList>
    <QWidget>)
  foreach(pch mivo_test_pch mivo_test_qt_pch)
    target_compile_options(${pch} PRIVATE ${MIVO_TEST_COMPILE_OPTIONS})
  endforeach()
endfunction()

function(mivo_test_precompiled_headers name qt_main)
  if(NOT MIVO_TEST_PCH)
    return()
  endif()
  if(qt_main)
    set(pch mivo_test_qt_pch)
  else()
    set(pch mivo_test_pch)
  endif()
  target_precompile_headers(${name} REUSE_FROM ${pch})
endfunction()

# mivo_test_automoc(<target> <sources...>): a test program runs moc only when one of its files
# (or the header beside it, which moc also reads) declares a meta-object. Most test programs
# declare none, and each of them would otherwise compile an empty moc file against the
# precompiled GoogleTest, seconds apiece for some 200 programs. A file that is generated at build
# time cannot be read yet, so its program keeps moc. The files read are configure dependencies, so
# that a meta-object added to one later turns moc back on instead of failing the link.
function(mivo_test_automoc target)
  get_target_property(automoc ${target} AUTOMOC)
  if(NOT automoc)
    return()
  endif()
  set(read)
  foreach(source ${ARGN})
    get_filename_component(path ${source} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    get_filename_component(stem ${path} NAME_WLE)
    get_filename_component(folder ${path} DIRECTORY)
    if(NOT EXISTS ${path})
      return()
    endif()
    foreach(file ${path} ${folder}/${stem}.h)
      if(EXISTS ${file})
        list(APPEND read ${file})
        file(STRINGS ${file} declarations REGEX "Q_(OBJECT|GADGET|NAMESPACE|PLUGIN_METADATA)")
        if(declarations)
          return()
        endif()
      endif()
    endforeach()
  endforeach()
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${read})
  set_target_properties(${target} PROPERTIES AUTOMOC OFF)
endfunction()

# mivo_add_gtest(<name> [QT_MAIN] SOURCES <files...> [LIBS <targets...>] [LABEL <label>])
# A GoogleTest program whose cases are discovered when the tests run.
# QT_MAIN: the program's main creates a QApplication (offscreen) before the
# tests run, for tests that need an event loop, timers or widgets.
function(mivo_add_gtest name)
  cmake_parse_arguments(ARG "QT_MAIN" "LABEL" "SOURCES;LIBS" ${ARGN})
  if(NOT ARG_LABEL)
    mivo_test_label(ARG_LABEL)
  endif()
  add_executable(${name} ${ARG_SOURCES})
  mivo_test_automoc(${name} ${ARG_SOURCES})
  if(ARG_QT_MAIN)
    set(main mivo_qt_gtest_main)
  else()
    set(main GTest::gtest_main)
  endif()
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gmock ${main})
  target_compile_options(${name} PRIVATE ${MIVO_TEST_COMPILE_OPTIONS})
  mivo_test_precompiled_headers(${name} ${ARG_QT_MAIN})
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES LABELS ${ARG_LABEL} SKIP_REGULAR_EXPRESSION "\\[  SKIPPED \\]")
  # gtest_discover_tests passes a list-valued property on element by element, so that only the
  # first variable of the environment would reach the tests. The whole list is set on the
  # discovered tests by a script that CTest reads after the discovery's own.
  set(script "${CMAKE_CURRENT_BINARY_DIR}/${name}_environment.cmake")
  file(WRITE "${script}"
       "if(${name}_TESTS)\n"
       "  set_tests_properties(\${${name}_TESTS} PROPERTIES ENVIRONMENT [==[${MIVO_TEST_ENVIRONMENT}]==])\n"
       "endif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${script}")
endfunction()

# mivo_add_test_command(<name> COMMAND <cmd...> [LABEL <label>])
# A test that is one command, such as a Qt Test program.
function(mivo_add_test_command name)
  cmake_parse_arguments(ARG "" "LABEL" "COMMAND" ${ARGN})
  if(NOT ARG_LABEL)
    mivo_test_label(ARG_LABEL)
  endif()
  add_test(NAME ${name} COMMAND ${ARG_COMMAND})
  set_tests_properties(${name} PROPERTIES LABELS ${ARG_LABEL} ENVIRONMENT "${MIVO_TEST_ENVIRONMENT}")
endfunction()

# mivo_add_qttest(<name> SOURCES <files...> [LIBS <targets...>] [LABEL <label>])
# A Qt Test program (QTEST_MAIN), run as one test under the offscreen platform.
function(mivo_add_qttest name)
  cmake_parse_arguments(ARG "" "LABEL" "SOURCES;LIBS" ${ARGN})
  if(NOT ARG_LABEL)
    mivo_test_label(ARG_LABEL)
  endif()
  add_executable(${name} ${ARG_SOURCES})
  set_target_properties(${name} PROPERTIES AUTOMOC ON)
  mivo_test_automoc(${name} ${ARG_SOURCES})
  target_compile_options(${name} PRIVATE ${MIVO_TEST_COMPILE_OPTIONS})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} Qt6::Test)
  mivo_add_test_command(${name} COMMAND ${name} LABEL ${ARG_LABEL})
endfunction()
