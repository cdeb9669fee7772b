#pragma once

// The helper's error replies. The native core recognises several of them by their words ("No Sony",
// "not connected", "timed out"), so they stay exactly as they are.
namespace lenslink::messages {

inline constexpr const char* notConnected = "No Sony camera session is connected.";
inline constexpr const char* initFailed = "Sony Camera Remote SDK initialization failed.";
inline constexpr const char* noCamera = "No Sony Camera Remote SDK camera found.";
inline constexpr const char* emptyDescriptor = "Sony SDK returned an empty camera descriptor.";
inline constexpr const char* connectTimedOut = "Sony camera connection timed out.";
inline constexpr const char* didNotConnect = "Sony camera did not connect.";
inline constexpr const char* emptyLiveViewSize =
    "Sony camera returned an empty live-view buffer size.";
inline constexpr const char* emptyLiveViewImage = "Sony camera returned an empty live-view image.";
inline constexpr const char* liveViewNotSaved = "Could not save the Sony live-view frame.";
inline constexpr const char* focusNotLocked = "Sony autofocus did not lock.";
inline constexpr const char* downloadTimedOut =
    "Sony capture completed but the JPEG download timed out.";
inline constexpr const char* noJpeg = "Sony capture completed without downloading a JPEG.";
inline constexpr const char* disconnectedBeforeDownload =
    "Sony camera disconnected before downloading the captured JPEG.";
inline constexpr const char* propertyUnavailable = "Sony camera property is unavailable.";
// The camera folder could not be made; followed by the system's reason.
inline constexpr const char* folderNotCreated = "Could not create the Sony camera folder: ";

} // namespace lenslink::messages
