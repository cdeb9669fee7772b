/*
 * Falls back to "original" for queued photos stored without a kind.
 */
#include "app/cloud/queued_photo_upload.h"

namespace mivo::cloud {

QString QueuedPhotoUpload::effectiveUploadKind() const {
    return uploadKind.isEmpty() ? QStringLiteral("original") : uploadKind;
}

} // namespace mivo::cloud
