// Writes a short clip for the video tests with libmpv's own encoding mode, so that they need no
// program and no sample file: test_clip_writer <file.mkv> <libavfilter source graph>. It runs as
// a child of the test because libmpv 0.35's encoder leaves a few bytes unfreed, which would
// otherwise count against the test's own leak check.
#include <cstdio>
#include <mpv/client.h>
#include <string>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <file.mkv> <libavfilter source graph>\n", argv[0]);
        return 2;
    }
    mpv_handle* mpv = mpv_create();
    if (!mpv) {
        return 1;
    }
    mpv_set_option_string(mpv, "o", argv[1]);
    mpv_set_option_string(mpv, "of", "matroska");
    mpv_set_option_string(mpv, "ovc", "mpeg4");
    // Close to lossless, so that a red clip reads red.
    mpv_set_option_string(mpv, "ovcopts", "qscale=2");
    bool ended = false;
    if (mpv_initialize(mpv) >= 0) {
        const std::string source = std::string("av://lavfi:") + argv[2];
        const char* command[] = {"loadfile", source.c_str(), nullptr};
        if (mpv_command(mpv, command) >= 0) {
            for (;;) {
                mpv_event* event = mpv_wait_event(mpv, 30);
                if (event->event_id == MPV_EVENT_NONE) {
                    break; // timed out
                }
                if (event->event_id == MPV_EVENT_END_FILE) {
                    const auto* end = static_cast<mpv_event_end_file*>(event->data);
                    ended = end->reason == MPV_END_FILE_REASON_EOF;
                    break;
                }
            }
        }
    }
    // Ending the player finishes the file.
    mpv_terminate_destroy(mpv);
    return ended ? 0 : 1;
}
