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
  if(ARG_QT_MAIN)
    set(main mivo_qt_gtest_main)
  else()
    set(main GTest::gtest_main)
  endif()
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gmock ${main})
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
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} Qt6::Test)
  mivo_add_test_command(${name} COMMAND ${name} LABEL ${ARG_LABEL})
endfunction()
