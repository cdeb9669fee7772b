#pragma once

#include <stdexcept>

namespace mivo::root {

// libmpv is missing or refuses to start.
class VideoPlaybackError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// Makes the process ready for the looping videos: numbers in the "C" form, which libmpv demands
// (Qt has set the user's locale by now), then one player core made, started and released, so
// that a booth whose libmpv cannot run fails at start and not on the first designed screen.
// Throws VideoPlaybackError.
void initialiseVideoPlayback();

} // namespace mivo::root
