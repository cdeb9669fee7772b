/*
 * Takes one picture and waits until the camera has delivered its file. The path runs from the save
 * folder through focusing and the release to two waits, a short one for a sign of life after each
 * release and a long one for the file. Notifications fill the shared state that these waits look
 * at, and event lines report the progress before the command loop writes the final reply.
 */
#include "lenslink/camera_codes.h"
#include "lenslink/camera_session.h"
#include "lenslink/messages.h"
#include "lenslink/sdk/utf16.h"
#include "lenslink/sdk_text.h"

namespace lenslink {

bool CameraSession::capture(std::string& path, bool& forced, std::string& error) {
    std::lock_guard command(commandMutex_);
    if (!isConnected()) {
        error = messages::notConnected;
        return false;
    }
    if (!applySaveFolder(error)) {
        return false;
    }
    {
        // Cleared before the release, so that a file, error or download flag of the previous
        // picture cannot be taken for this one's.
        std::lock_guard state(stateMutex_);
        focusIndication_ = 0;
        downloadedPath_.clear();
        captureError_.clear();
        downloading_ = false;
    }
    writer_.writeEventLine("CAPTURING");

    // On success the half-press is still held, which keeps the focus for the release; each way out
    // below lets it go.
    const bool withoutFocus = !autofocusLock();
    if (withoutFocus) {
        setPropertyLogged(codes::halfPress, 1);
        writer_.writeEventLine("FORCED");
        timing_.sleep(waits::afterForced);
    }
    // Without focus the camera may refuse a release, so it gets further tries.
    const int attempts = withoutFocus ? 3 : 1;
    for (int attempt = 0; attempt < attempts; ++attempt) {
        if (!releaseShutter(withoutFocus, attempt, error)) {
            setPropertyLogged(codes::halfPress, 1);
            return false;
        }
        {
            std::unique_lock state(stateMutex_);
            // The condition is looked at once more at the deadline, so a transfer warning that
            // woke nobody still prevents another release.
            if (waitFor(state, waits::attempt, [this] {
                    return downloading_ || !downloadedPath_.empty() || !captureError_.empty() ||
                           !connected_;
                })) {
                break;
            }
        }
        // Running out of tries is no failure yet: the wait for the file follows in any case.
        // Without focus and without any sign, that makes three waits of 2000 ms and one of 12000
        // ms before scaling.
        writer_.writeEventLine("RETRYING");
    }
    setPropertyLogged(codes::halfPress, 1);

    bool arrived = false;
    std::string failure;
    std::u16string downloaded;
    bool stillConnected = false;
    {
        std::unique_lock state(stateMutex_);
        arrived = waitFor(state, waits::download, [this] {
            return !downloadedPath_.empty() || !captureError_.empty() || !connected_;
        });
        // Copied under the lock, because notifications can still change these fields while the
        // reply is prepared.
        failure = captureError_;
        downloaded = downloadedPath_;
        stillConnected = connected_;
    }
    if (!arrived) {
        error = messages::downloadTimedOut;
        return false;
    }
    // An error wins over a file that has arrived, and a file wins over a connection lost after it.
    if (!failure.empty()) {
        error = failure;
        return false;
    }
    if (!downloaded.empty()) {
        path = sdk::utf16ToUtf8(downloaded);
        forced = withoutFocus;
        return true;
    }
    error = stillConnected ? messages::noJpeg : messages::disconnectedBeforeDownload;
    return false;
}

// The first two releases without focus go through the control code that does not wait for
// focus; every other release is the ordinary shutter command.
bool CameraSession::releaseShutter(bool withoutFocus, int attempt, std::string& error) {
    const sdk::DeviceHandle handle = deviceHandle_;
    sdk::ResultCode result = sdk::resultOk;
    if (withoutFocus && attempt < 2) {
        result = sdk_.executeControlCodeValue(handle, codes::forcedRelease, 2);
        if (result == sdk::resultOk) {
            timing_.sleep(waits::releaseGap);
            result = sdk_.executeControlCodeValue(handle, codes::forcedRelease, 1);
        }
    } else {
        // A press that fails is not followed by the letting go; the gap between the two gives the
        // camera time to notice the press.
        result = sdk_.sendCommand(handle, codes::releaseCommand, 1);
        if (result == sdk::resultOk) {
            timing_.sleep(waits::releaseGap);
            result = sdk_.sendCommand(handle, codes::releaseCommand, 0);
        }
    }
    if (result != sdk::resultOk) {
        error = formatSdkError(result);
        return false;
    }
    return true;
}

} // namespace lenslink
