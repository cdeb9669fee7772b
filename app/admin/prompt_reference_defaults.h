#pragma once

#include <QString>

namespace mivo::admin {

// The account's default reference photo for new AI styles. All three empty: the account uses the
// original reference photo.
struct PromptReferenceDefaults {
    // Download address; empty when the account has none of its own.
    QString url;
    // Object path in the cloud object storage; empty when none.
    QString objectPath;
    // Version stamp: the upload time in microseconds since the epoch, as decimal text.
    QString hash;

    // The account has a photo of its own (address and object path both known).
    bool isCustom() const { return !url.isEmpty() && !objectPath.isEmpty(); }
};

} // namespace mivo::admin
