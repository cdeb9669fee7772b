#pragma once

#include <QString>
#include <nlohmann/json.hpp>

namespace mivo::guest {

// The guest screen's one way to report a step that failed, inside its catch block: the error goes
// to the error reporter under the step's phrase (e.g. "guest booth configuration refresh") and
// the guest-flow log gets the step's line, its prefix followed by error="<text>". Never throws.
void reportGuestFailure(const QString& phrase, const QString& logPrefix,
                        const nlohmann::ordered_json& context = nlohmann::ordered_json::object());

// The guest-flow line of a step that failed, inside its catch block: its prefix followed by
// error="<text>".
void logGuestFailure(const QString& logPrefix);

// A text value of a guest-flow line: between double quotes.
QString quotedLogValue(const QString& text);

// A truth value of a guest-flow line.
inline QString logBool(bool value) {
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

} // namespace mivo::guest
