#pragma once

#include <QString>
#include <cstdint>
#include <vector>

namespace mivo::storage {

// The files of one photo number of a guest session. An immutable value.
struct LayoutPhotoCapturePlan {
    std::int64_t photoNumber = 0;
    // Ids reserved for the photos rows of the camera original and of the final photo.
    QString originalId{};
    QString finalId{};
    QString originalPath{};
    QString finalPath{};
};

// A guest session planned before its first shot: its row, the ids of the rows it will produce
// and the names of all its files inside its own session folder. Made only by
// SessionPhotoStore::createLayoutCapturePlan. The session folder is the parent of the final
// print's folder.
struct LayoutCapturePlan {
    QString eventId{};
    QString sessionId{};
    // Id reserved for the print layout's photos row; it names the whole session result.
    QString layoutPhotoId{};
    // The rendered final print (PNG).
    QString layoutPath{};
    // The download package (zip).
    QString packagePath{};
    // One entry per distinct photo number, ascending.
    std::vector<LayoutPhotoCapturePlan> photos{};
};

// A recorded session's result. Made only by SessionPhotoStore::recordLayoutCapturedPhoto.
struct CapturedPhotoRecord {
    // The print layout's row id: the id of the whole session result (upload, payment).
    QString photoId{};
    QString eventId{};
    QString eventName{};
    QString sessionId{};
    QString layoutPath{};
};

// Scratch paths of one camera test shot.
struct TestCapturePaths {
    QString finalPath{};
    QString originalPath{};
};

} // namespace mivo::storage
