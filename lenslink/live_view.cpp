/*
 * Fetches one live-view frame from the connected camera and stores it as liveview.jpg in the save
 * folder, replacing the previous one. It polls for a buffer size, lets the SDK fill a buffer of
 * that size, checks where the frame lies and writes just those bytes. Each failure returns false
 * with a message in error; path is set only on success.
 */
#include "lenslink/camera_codes.h"
#include "lenslink/camera_session.h"
#include "lenslink/messages.h"
#include "lenslink/sdk/utf16.h"
#include "lenslink/sdk_text.h"

#include <fstream>
#include <vector>

namespace lenslink {

bool CameraSession::saveLiveView(std::string& path, std::string& error) {
    // Held to the end, including the sleeps between tries, so whatever else takes this lock waits
    // for the whole fetch.
    std::lock_guard command(commandMutex_);
    if (!isConnected()) {
        error = messages::notConnected;
        return false;
    }
    // Right after connecting, or between frames, the camera may not have a frame ready yet.
    std::uint32_t size = 0;
    for (int attempt = 0; attempt < waits::liveViewTries; ++attempt) {
        sdk::ImageInfo info;
        // Only a size of 0 leads to another try; an SDK error ends the fetch at once.
        if (const auto result = sdk_.getLiveViewImageInfo(deviceHandle_, info);
            result != sdk::resultOk) {
            error = formatSdkError(result);
            return false;
        }
        size = info.getBufferSize();
        if (size > 0) {
            break;
        }
        timing_.sleep(waits::liveViewRetry);
    }
    if (size == 0) {
        error = messages::emptyLiveViewSize;
        return false;
    }

    std::vector<std::uint8_t> buffer(size, 0);
    sdk::ImageDataBlock block;
    block.setData(buffer.data());
    block.setSize(size);
    if (const auto result = sdk_.getLiveViewImage(deviceHandle_, block); result != sdk::resultOk) {
        error = formatSdkError(result);
        return false;
    }
    if (block.getImageSize() == 0) {
        error = messages::emptyLiveViewImage;
        return false;
    }
    // The frame must lie inside the buffer the camera was given.
    const auto* data = block.getImageData();
    const auto* end = buffer.data() + buffer.size();
    // Compares against the room left after data rather than adding the size to the pointer, which
    // could run past the buffer. With 1000 bytes and a frame at offset 200, at most 800 bytes are
    // accepted.
    if (data == nullptr || data < buffer.data() || data > end ||
        block.getImageSize() > static_cast<std::size_t>(end - data)) {
        error = messages::liveViewNotSaved;
        return false;
    }

    // The system's reason is dropped; the caller gets the general message for an unsaved frame.
    std::string ignored;
    if (!createSaveFolder(ignored)) {
        error = messages::liveViewNotSaved;
        return false;
    }
    const auto file = std::filesystem::path(sdk::utf16ToUtf8(saveFolder_)) / "liveview.jpg";
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    if (out) {
        out.write(reinterpret_cast<const char*>(data),
                  static_cast<std::streamsize>(block.getImageSize()));
        // Closing flushes the last bytes, so a full disk shows up in the check that follows.
        out.close();
    }
    if (!out) {
        error = messages::liveViewNotSaved;
        return false;
    }
    path = file.string();
    return true;
}

} // namespace lenslink
