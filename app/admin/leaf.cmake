# The starter AI styles that the local store seeds and recognises before the admin console exists,
# and the console's areas and first view (admin_area.h, admin_initial_view.h, headers alone), which
# the guided tour and the console's builders name before the console's room is built.
mivo_app_leaf(admin
  SOURCES default_prompt.cpp
  LIBS mivo_design)
# The starters' published pictures are on the public web site.
target_compile_definitions(mivo_admin_leaf PRIVATE MIVO_PUBLIC_SITE_URL="${MIVO_PUBLIC_SITE_URL}")

# The application's own AI style pictures and catalogue, built in as Qt resources under
# "assets/ai_prompts/…": the starters' samples, the original reference photo and the delivered
# public catalogue, whose pictures point at the public web site of the build's settings. The
# console and the guest screen's style pickers show the same set.
set(_mivo_ai_prompts "${PROJECT_SOURCE_DIR}/resources/assets/ai_prompts")
set(_mivo_ai_prompts_built "${PROJECT_BINARY_DIR}/resources/assets/ai_prompts")
configure_file("${_mivo_ai_prompts}/public-prompt-catalog.json.in"
  "${_mivo_ai_prompts_built}/public-prompt-catalog.json" @ONLY)
set(_mivo_ai_prompt_pictures)
foreach(_picture reference cartoon popart watercolor oil anime cyberpunk vintage noir winter party)
  list(APPEND _mivo_ai_prompt_pictures "${_mivo_ai_prompts}/${_picture}.jpg")
endforeach()
qt_add_resources(mivo_admin_leaf ai_prompt_pictures
  PREFIX "/"
  BASE "${PROJECT_SOURCE_DIR}/resources"
  FILES ${_mivo_ai_prompt_pictures})
qt_add_resources(mivo_admin_leaf ai_prompt_catalogue
  PREFIX "/"
  BASE "${PROJECT_BINARY_DIR}/resources"
  FILES "${_mivo_ai_prompts_built}/public-prompt-catalog.json")

mivo_add_gtest(admin_default_prompt_test QT_MAIN
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/default_prompt_test.cpp
  LIBS mivo_admin_leaf Qt6::Gui LABEL admin)
target_compile_definitions(admin_default_prompt_test PRIVATE
  MIVO_PUBLIC_SITE_URL="${MIVO_PUBLIC_SITE_URL}")
