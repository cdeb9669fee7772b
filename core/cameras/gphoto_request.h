#pragma once

#include "core/boundary/channel.h"
#include "core/cameras/outcome.h"
#include "core/cameras/still_capture.h"

#include <string>
#include <variant>

// What callers ask of the gPhoto worker. Every request carries the sending end of a reply channel
// of its own, so a reply can only ever reach the caller that asked, and a caller that stopped
// waiting lets the worker's reply drop without blocking it.
namespace nativecore::cameras {

template <class T>
using ReplySender = boundary::Sender<T>;

struct ConnectRequest {
    ReplySender<Outcome<std::string>> reply; // the camera model
};

struct StartPreviewRequest {
    ReplySender<Outcome<Done>> reply;
};

struct PreviewAutofocusRequest {
    ReplySender<Outcome<Done>> reply;
};

struct StopPreviewRequest {
    ReplySender<Outcome<Done>> reply; // always done
};

struct ResetSessionRequest {
    ReplySender<Done> reply; // sent once the reset is complete
};

struct StudioFlashRequest {
    bool enabled = false;
    ReplySender<Outcome<Done>> reply; // always done
};

struct CaptureRequest {
    std::string originalPath;
    std::string finalPath;
    bool blackAndWhite = false;
    ReplySender<Outcome<SavedCapture>> reply;
};

using GphotoRequest =
    std::variant<ConnectRequest, StartPreviewRequest, PreviewAutofocusRequest, StopPreviewRequest,
                 ResetSessionRequest, StudioFlashRequest, CaptureRequest>;

} // namespace nativecore::cameras
