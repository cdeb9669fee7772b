# The starter AI styles that the local store seeds and recognises before the admin console exists.
mivo_app_leaf(admin
  SOURCES default_prompt.cpp
  LIBS mivo_design)

mivo_add_gtest(admin_default_prompt_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/default_prompt_test.cpp
  LIBS mivo_admin_leaf LABEL admin)
