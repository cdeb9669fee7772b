# Leaf code of the cloud sync that the local store uses before the cloud room exists: the queued
# upload, the event asset records and the asset reference routines.
mivo_app_leaf(cloud
  SOURCES event_assets.cpp queued_photo_upload.cpp
  LIBS mivo_design Qt6::Core nlohmann_json::nlohmann_json)
mivo_add_gtest(cloud_event_assets_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/event_assets_test.cpp
  LIBS mivo_cloud_leaf
  LABEL cloud)
