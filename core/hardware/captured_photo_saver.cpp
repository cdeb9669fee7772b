/*
 * Turns the bytes of a camera photo into the original file, the final file and the record handed
 * back. The photo is normalised once and both files derive from that result, so mirroring applies
 * to both alike. The steps run in a fixed order, folders, normalisation, original, final, and an
 * exception in one leaves the later ones undone.
 */
#include "core/hardware/captured_photo_saver.h"

#include "core/hardware/camera_mirror_setting.h"
#include "core/hardware/color_filters.h"
#include "core/hardware/file_bytes.h"
#include "core/hardware/helper_log.h"
#include "core/hardware/photo_normalizer.h"

#include <filesystem>

namespace nativecore::hardware {
namespace {

void createParentFolder(const std::string& path) {
    const std::filesystem::path parent = std::filesystem::path(path).parent_path();
    // A bare file name such as "photo.jpg" has an empty parent, and then there is no folder to
    // make.
    if (!parent.empty()) {
        createFolders(parent);
    }
}

std::string normalizationLogLine(const NormalizedPhoto& photo, std::size_t sourceBytes) {
    return "photo normalization source=" + std::to_string(photo.sourceWidth) + "x" +
           std::to_string(photo.sourceHeight) + " source_bytes=" + std::to_string(sourceBytes) +
           " output=" + std::to_string(photo.outputWidth) + "x" +
           std::to_string(photo.outputHeight) +
           " output_bytes=" + std::to_string(photo.bytes.size()) +
           " reencoded=" + (photo.reencoded ? "true" : "false");
}

} // namespace

CapturedPhoto saveCapturedJpeg(std::span<const std::uint8_t> cameraBytes,
                               const std::string& originalPath, const std::string& finalPath,
                               bool blackAndWhite, const std::function<bool()>& readMirrorSetting) {
    // Folders first, so that no file is written when either folder cannot be made.
    createParentFolder(originalPath);
    createParentFolder(finalPath);
    // An empty function, the default argument, tests as false and selects the setting file.
    const bool mirror = readMirrorSetting ? readMirrorSetting() : readCameraMirrorSetting();
    NormalizedPhoto photo = normalizePhoto(cameraBytes, mirror);
    helperLog(normalizationLogLine(photo, cameraBytes.size()));
    writeFileDurably(originalPath, photo.bytes);

    CapturedPhoto result{finalPath, {}, "image/jpeg"};
    if (blackAndWhite) {
        result.jpeg_bytes = blackAndWhiteJpegBytes(photo.bytes);
        writeFileDurably(finalPath, result.jpeg_bytes);
    } else {
        // Moves the bytes out, so photo.bytes must not be used after this line; the log line and
        // the original are already done with it.
        result.jpeg_bytes = std::move(photo.bytes);
        // The paths are compared as text: "a.jpg" and "./a.jpg" count as different, and the same
        // bytes are written twice.
        if (finalPath != originalPath) {
            writeFileDurably(finalPath, result.jpeg_bytes);
        }
    }
    return result;
}

} // namespace nativecore::hardware
