/*
 * Prepares the process for video and throws when libmpv cannot be found.
 */
#include "app/root/video_playback.h"

#include "app/editor/mpv_library.h"

#include <clocale>
#include <string>

namespace mivo::root {

void initialiseVideoPlayback() {
    // Runs before the check, so the numeric locale stays "C" even when this throws.
    std::setlocale(LC_NUMERIC, "C");
    if (!editor::mpvLibraryInstalled()) {
        throw VideoPlaybackError(std::string("libmpv is not installed (") +
                                 editor::mpvLibraryName() + " not found)");
    }
}

} // namespace mivo::root
