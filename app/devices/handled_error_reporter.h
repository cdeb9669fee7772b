#pragma once

#include "app/support/clock.h"

#include <QString>
#include <chrono>
#include <exception>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>

namespace mivo::devices {

class ErrorReporter;

// An error that was caught and handled: its type name and its text.
struct HandledError {
    QString typeName;
    QString text;

    // The dynamic type of the exception (demangled) and its what().
    static HandledError of(const std::exception& error);
    // The exception being handled (inside a catch block); "unknown exception" for one that is
    // not a std::exception.
    static HandledError current();
};

// The same error from the same operation is sent at most once in this window.
inline constexpr std::chrono::seconds kReportWindow{300};

// Logs every handled error to handled-error.log and sends it to the error-reporting service at
// most once per operation, error type and text within kReportWindow. The memory of sent reports
// forgets keys older than the window, so it stays small on a booth that runs for weeks.
class HandledErrorReporter {
  public:
    // reporter: the client to send through; nullptr uses the process's client at each report.
    explicit HandledErrorReporter(std::shared_ptr<const support::Clock> clock,
                                  ErrorReporter* reporter = nullptr);

    // Never throws. context: details of the failed call; an empty object (or null) adds none.
    void report(const HandledError& error, const QString& stackTrace, const QString& operation,
                const nlohmann::ordered_json& context) noexcept;

    // How many keys the window remembers now.
    std::size_t rememberedKeys() const;

  private:
    bool takeReportSlot(const QString& key, support::Clock::TimePoint now);

    const std::shared_ptr<const support::Clock> clock_;
    ErrorReporter* const reporter_;
    mutable std::mutex mutex_;
    std::map<QString, support::Clock::TimePoint> lastSent_;
};

// The reporter behind reportHandledError (system clock, the process's client by default).
// Replacing it returns the one it replaces.
std::shared_ptr<HandledErrorReporter> handledErrorReporter();
std::shared_ptr<HandledErrorReporter>
setHandledErrorReporter(std::shared_ptr<HandledErrorReporter> reporter);

// The one way to report an error that was caught and handled. operation: a dotted name
// ("camera.capture", "photo.upload"). Returns at once; never throws.
void reportHandledError(
    const HandledError& error, const QString& stackTrace, const QString& operation,
    const nlohmann::ordered_json& context = nlohmann::ordered_json::object()) noexcept;
void reportHandledError(
    const std::exception& error, const QString& stackTrace, const QString& operation,
    const nlohmann::ordered_json& context = nlohmann::ordered_json::object()) noexcept;

} // namespace mivo::devices
