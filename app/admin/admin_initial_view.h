#pragma once

namespace mivo::admin {

// Which area the console opens on: the event list when it is the operator's home, the open
// event's settings when the guest screen's operator menu opens it.
enum class AdminInitialView {
    events,
    eventDetail,
};

} // namespace mivo::admin
