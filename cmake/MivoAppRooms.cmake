include(MivoLibraries)

# The application's rooms, in the order in which they may link: a room links only rooms before
# it, so that the screens, which sit high, can use everything below them and nothing below can
# reach up into a screen. A nested room ("guest/stage") builds after rooms that its parent folder
# cannot wait for; its library is mivo_guest_stage and its tests carry the parent's label.
set(MIVO_APP_ROOM_ORDER
    l10n design support storage devices shell payments cloud editor tutorial admin
    guest/stage payments/screens guest root)

# The library of a room: "guest/stage" builds mivo_guest_stage.
function(mivo_app_room_target out room)
  string(REPLACE "/" "_" name "${room}")
  set(${out} mivo_${name} PARENT_SCOPE)
endfunction()

# Stops the configuration when a room names the library of a room that comes after it: such a
# link would build today and turn into a cycle as soon as the later room uses the earlier one.
function(mivo_app_check_room_links room)
  list(FIND MIVO_APP_ROOM_ORDER "${room}" index)
  if(index LESS 0)
    message(FATAL_ERROR "mivo_app_room: '${room}' is not a room of the application; the rooms, "
                        "in link order: ${MIVO_APP_ROOM_ORDER}")
  endif()
  mivo_app_room_target(target "${room}")
  list(LENGTH MIVO_APP_ROOM_ORDER count)
  math(EXPR next "${index} + 1")
  if(next GREATER_EQUAL count)
    return()
  endif()
  math(EXPR last "${count} - 1")
  foreach(later_index RANGE ${next} ${last})
    list(GET MIVO_APP_ROOM_ORDER ${later_index} later)
    mivo_app_room_target(later_target "${later}")
    if(later_target IN_LIST ARGN)
      message(FATAL_ERROR "The room ${room} (${target}) links ${later_target} of the room "
                          "${later}, which comes after it; a room links only rooms before it: "
                          "${MIVO_APP_ROOM_ORDER}")
    endif()
  endforeach()
endfunction()

# The headers nearly every file of a Qt room parses, compiled once per room; a widget room adds
# the widgets. MIVO_PCH=OFF (MivoCompile.cmake) builds without them (to check that every file
# includes what it uses).
function(mivo_app_room_precompiled_headers target)
  if(NOT MIVO_PCH OR NOT "Qt6::Core" IN_LIST ARGN)
    return()
  endif()
  set(headers <QByteArray> <QObject> <QString> <QStringList> <QList>
              <functional> <memory> <optional> <string> <vector>)
  if("QCoro6::Core" IN_LIST ARGN)
    list(APPEND headers <QCoro/QCoroTask>)
  endif()
  if("Qt6::Widgets" IN_LIST ARGN)
    list(APPEND headers <QWidget> <QPainter> <QImage>)
  endif()
  target_precompile_headers(${target} PRIVATE ${headers})
endfunction()

# How a room joins the application:
#   app/<room>/CMakeLists.txt calls
#     mivo_app_room(<room> SOURCES a.cpp b.cpp ... LIBS mivo_l10n Qt6::Widgets ...)
#   which builds the library mivo_<room> (static, or shared with MIVO_SHARED_LIBS) (include paths from the repo root and the build
#   root, so generated headers are found the same way) and records it in the global property
#   MIVO_APP_ROOMS. A room links the rooms it builds on through LIBS; tests of the room link
#   mivo_<room> directly. After all rooms are added, mivobox_app links every recorded room as a
#   whole archive, so no object is dropped even when nothing inside the shared library refers to
#   it.
function(mivo_app_room room)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  mivo_app_check_room_links("${room}" ${ARG_LIBS})
  mivo_app_room_target(target "${room}")
  mivo_add_library(${target} ${ARG_SOURCES})
  target_include_directories(${target} PUBLIC ${CMAKE_SOURCE_DIR} ${CMAKE_BINARY_DIR})
  target_link_libraries(${target} PUBLIC ${ARG_LIBS})
  target_compile_options(${target} PRIVATE ${MIVO_ROOM_COMPILE_OPTIONS})
  mivo_app_room_precompiled_headers(${target} ${ARG_LIBS})
  set_property(GLOBAL APPEND PROPERTY MIVO_APP_ROOMS ${target})
  # Tests of a nested room carry the label of its subsystem's folder (guest, payments).
  string(REGEX REPLACE "/.*" "" label "${room}")
  set(MIVO_ROOM_TEST_LABEL ${label} PARENT_SCOPE)
endfunction()

# Leaf code: a record that a later room specifies but an earlier room stores (the QR-payment
# settings, the starter AI styles, the sync records, ...) lives in the later room's folder, yet
# builds on nothing but the JSON layer and the design model. Its folder names it in leaf.cmake:
#     mivo_app_leaf(<room> SOURCES a.cpp ... LIBS mivo_design ...)
# which builds the library mivo_<room>_leaf from files of that folder. All leaves are
# added right after the design room, so every room from the store on may link them without a
# cycle. Tests of a leaf carry its room's label: mivo_add_gtest(... LABEL <room>).
function(mivo_app_leaf room)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  mivo_app_check_room_links(design ${ARG_LIBS})
  set(target mivo_${room}_leaf)
  list(TRANSFORM ARG_SOURCES PREPEND ${CMAKE_CURRENT_LIST_DIR}/)
  mivo_add_library(${target} ${ARG_SOURCES})
  target_include_directories(${target} PUBLIC ${CMAKE_SOURCE_DIR} ${CMAKE_BINARY_DIR})
  target_link_libraries(${target} PUBLIC ${ARG_LIBS})
  target_compile_options(${target} PRIVATE ${MIVO_ROOM_COMPILE_OPTIONS})
  set_property(GLOBAL APPEND PROPERTY MIVO_APP_ROOMS ${target})
endfunction()
