# The starter AI styles that the local store seeds and recognises before the admin console exists,
# and the console's areas and first view (admin_area.h, admin_initial_view.h, headers alone), which
# the guided tour and the console's builders name before the console's room is built.
mivo_app_leaf(admin
  SOURCES default_prompt.cpp
  LIBS mivo_design)

mivo_add_gtest(admin_default_prompt_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/default_prompt_test.cpp
  LIBS mivo_admin_leaf LABEL admin)
