#pragma once

#include <QStringView>

// Ids that arrive from the cloud and become file names on the booth (download codes, asset
// ids) must not name anything outside the folder they are put in.
namespace mivo::cloud {

inline constexpr qsizetype kMaxCloudFileNameLength = 128;

// 1 to kMaxCloudFileNameLength characters, each a Latin letter, a digit, "_" or "-". So never
// "." or "..", never a separator, never a drive or an empty name.
bool isSafeCloudFileName(QStringView name);

} // namespace mivo::cloud
