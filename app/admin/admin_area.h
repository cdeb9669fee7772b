#pragma once

namespace mivo::admin {

// The areas of the admin console. The guided tour, which builds before the console, opens them
// and waits for them, so the type lives where both can reach it.
enum class AdminArea {
    events,
    eventDetail,
    layout,
    screens,
    gallery,
    hardware,
    security,
    prompts,
    other,
};

} // namespace mivo::admin
