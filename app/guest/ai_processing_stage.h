#pragma once

namespace mivo::guest {

// The stages of the AI step that the result's overlay shows, in order: its stage bars light up
// to the current one.
enum class AiProcessingStage { preparing, transforming, finishing };

} // namespace mivo::guest
