#include "app/root/video_playback.h"

#include <clocale>
#include <mpv/client.h>
#include <string>

namespace mivo::root {

void initialiseVideoPlayback() {
    std::setlocale(LC_NUMERIC, "C");
    mpv_handle* player = mpv_create();
    if (player == nullptr) {
        throw VideoPlaybackError("libmpv could not make a player");
    }
    // The same settings the players use: no window, no audio, nothing from the user's files.
    mpv_set_option_string(player, "vo", "libmpv");
    mpv_set_option_string(player, "ao", "null");
    mpv_set_option_string(player, "config", "no");
    const int started = mpv_initialize(player);
    mpv_terminate_destroy(player);
    if (started < 0) {
        throw VideoPlaybackError(std::string("libmpv did not start: ") + mpv_error_string(started));
    }
}

} // namespace mivo::root
