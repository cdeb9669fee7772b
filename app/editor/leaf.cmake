# Leaf code of the editors that earlier rooms build on: the text-input hook, which the app shell
# implements with the booth keyboard, and the anchor scope, which the guided tour's host provides,
# both before the editor room exists.
mivo_app_leaf(editor
  SOURCES
    editor_anchor_scope.cpp
    editor_text_input.cpp
  LIBS Qt6::Widgets QCoro6::Core)

mivo_add_gtest(editor_text_input_test QT_MAIN
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/editor_text_input_test.cpp
  LIBS mivo_editor_leaf Qt6::Test LABEL editor)
mivo_add_gtest(editor_anchor_scope_test QT_MAIN
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/editor_anchor_scope_test.cpp
  LIBS mivo_editor_leaf LABEL editor)
