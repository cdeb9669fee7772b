#pragma once

namespace mivo::shell {

// The poses in which the mascot can be drawn.
enum class MivoPose {
    idle,
    wave,
    point,
    thumbs,
    cheer,
    photos,
    hearts,
    flex,
};

} // namespace mivo::shell
