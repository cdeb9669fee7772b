#pragma once

#include "app/support/clock.h"

#include <QString>
#include <chrono>
#include <memory>
#include <nlohmann/json.hpp>

namespace mivo::guest {

// The guest screen's one way to report a step that failed, inside its catch block: the error goes
// to the error reporter under the step's phrase (e.g. "guest booth configuration refresh") and
// the guest-flow log gets the step's line, its prefix followed by error="<text>". Never throws.
void reportGuestFailure(const QString& phrase, const QString& logPrefix,
                        const nlohmann::ordered_json& context = nlohmann::ordered_json::object());

// Milliseconds since a step began, on the screen's clock, for the elapsed_ms of its log lines.
// Holds the clock, so a step that outlives its screen can still measure.
class Stopwatch {
  public:
    explicit Stopwatch(std::shared_ptr<const support::Clock> clock)
        : clock_(std::move(clock)), started_(clock_->now()) {}
    qint64 ms() const {
        return std::chrono::duration_cast<std::chrono::milliseconds>(clock_->now() - started_)
            .count();
    }

  private:
    std::shared_ptr<const support::Clock> clock_;
    support::Clock::TimePoint started_;
};

// A text value of a guest-flow line: between double quotes.
QString quotedLogValue(const QString& text);

// A truth value of a guest-flow line.
inline QString logBool(bool value) {
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

} // namespace mivo::guest
