#pragma once

#include "app/shell/failure_message.h"

#include <QString>
#include <nlohmann/json.hpp>

namespace mivo::guest {

// The steps of the guest screen that tell the guest of their failure.
enum class GuestFailingStep {
    // The session's start and the countdown choice.
    sessionStart,
    // A capture whose photo arrived but could not be taken on.
    capture,
    // The background replacement: the photo goes on with its own background.
    background,
    // The camera's preparation and recovery.
    camera,
    // The AI step and its new attempt: the photo without AI.
    ai,
    // The AI photos' upload: no download.
    aiUpload,
    // The gallery's list, and the prints from the gallery and the result.
    galleryLoad,
    print,
    // The technical pause's flag in the store.
    technicalPause,
};

// The mapping of the step's failures to what the guest reads in the screen's language, never the
// exception's own text, which names files, addresses and internals in English. Each step has one
// text for whatever failed under it, so each mapping is its fallback alone; a failure kind that
// needs a text of its own becomes a rule of its step's mapping.
const shell::FailureMessages& guestFailures(GuestFailingStep step);

// Inside a catch block of the step: reports the failure under the step's phrase (e.g. "guest
// booth session setup") as the step's mapping says, writes the step's guest-flow line (its
// prefix followed by error="<text>"; none for an empty prefix) and gives the key of what the
// guest is shown, to be read in the screen's texts once the step knows the screen is still
// there. Never throws.
shell::MessageKey
guestFailureKey(GuestFailingStep step, const QString& phrase, const QString& logPrefix = QString(),
                const nlohmann::ordered_json& context = nlohmann::ordered_json::object());

} // namespace mivo::guest
