# The cloud records that the local store builds before the cloud room exists: the queued upload.
mivo_app_leaf(cloud
  SOURCES queued_photo_upload.cpp
  LIBS mivo_design)
