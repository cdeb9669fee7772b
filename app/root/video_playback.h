#pragma once

#include <stdexcept>

namespace mivo::root {

// libmpv is missing or refuses to start.
class VideoPlaybackError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// Makes the process ready for the looping videos: numbers in the "C" form, which libmpv demands
// (Qt has set the user's locale by now), and libmpv where the dynamic loader finds it, so that a
// booth without it fails at start and not on the first designed screen. The library itself is
// loaded by the first player, not here: most starts show the login screen or the console, which
// play no video, and loading it would cost a large part of the start and of idle memory.
// Throws VideoPlaybackError.
void initialiseVideoPlayback();

} // namespace mivo::root
