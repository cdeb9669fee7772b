# The starter AI styles that the local store seeds and recognises before the admin console exists,
# and the console's areas (admin_area.h, a header alone), which the guided tour opens before the
# console's room is built.
mivo_app_leaf(admin
  SOURCES default_prompt.cpp
  LIBS mivo_design)

mivo_add_gtest(admin_default_prompt_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/default_prompt_test.cpp
  LIBS mivo_admin_leaf LABEL admin)
