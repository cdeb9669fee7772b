/*
 * Refuses an empty or overlong name first, then checks every character against the allowed ones.
 */
#include "app/cloud/safe_file_name.h"

namespace mivo::cloud {

bool isSafeCloudFileName(QStringView name) {
    if (name.isEmpty() || name.size() > kMaxCloudFileNameLength) {
        return false;
    }
    // Plain ASCII ranges are compared because QChar::isLetter would also accept accented and
    // non-Latin letters.
    for (const QChar c : name) {
        const char16_t u = c.unicode();
        const bool allowed = (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') ||
                             (u >= u'0' && u <= u'9') || u == u'_' || u == u'-';
        if (!allowed) {
            return false;
        }
    }
    return true;
}

} // namespace mivo::cloud
