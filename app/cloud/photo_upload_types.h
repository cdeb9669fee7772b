#pragma once

#include <QString>
#include <optional>
#include <set>
#include <vector>

namespace mivo::cloud {

// One file for the upload function: a single photo or a session package (a zip file).
struct PhotoUploadRequest {
    QString endpoint;
    QString idToken;
    // Blank means "default-event".
    QString eventId;
    QString eventName;
    QString sessionId;
    // The id of the recorded photo row.
    QString photoId;
    QString filePath;
    // The session's download code when it is already known (an empty code is sent as well).
    std::optional<QString> downloadCode;
    bool aiEnabled = false;
    QString aiPrompt;
    std::set<int> aiPhotoNumbers;
    // True: the function puts its own photo-editing instructions before the prompt; false: the
    // prompt is the whole instruction.
    bool aiUseSimplePrompt = true;
    // "original" for a session's photo or package, "aiPackage" for the AI-edited results.
    QString uploadKind = QStringLiteral("original");
};

struct PhotoUploadResult {
    QString downloadUrl;
};

struct AiEditedPhoto {
    int photoNumber = 0; // at least 1
    QString url;         // not empty

    bool operator==(const AiEditedPhoto&) const = default;
};

struct PhotoDownloadStatus {
    // "disabled" when the function gave none.
    QString status;
    std::vector<AiEditedPhoto> editedPhotos;

    bool aiDone() const { return status == QStringLiteral("done"); }
    bool aiFailed() const { return status == QStringLiteral("failed"); }
};

} // namespace mivo::cloud
