/*
 * Reports errors that the program has caught and survived. A report is written to the booth log
 * each time, but goes to the error-reporting client and the debug console just once per time
 * window for the same operation, type and text. The free functions reach one shared reporter,
 * created on first use and replaceable. Two locks are involved: one guards the shared reporter's
 * slot, the other the times kept inside a reporter. Exceptions raised while reporting are
 * swallowed, since the callers are already handling an error.
 */
#include "app/devices/handled_error_reporter.h"

#include "app/devices/booth_log.h"
#include "app/devices/error_reporter.h"
#include "app/support/secret_redaction.h"

#include <QDebug>
#include <cstdlib>
#include <cxxabi.h>
#include <typeinfo>

namespace mivo::devices {

namespace {

QString demangled(const char* name) {
    int status = 0;
    char* plain = abi::__cxa_demangle(name, nullptr, nullptr, &status);
    // Falls back to the raw name when demangling fails.
    QString text = QString::fromUtf8(status == 0 && plain != nullptr ? plain : name);
    // The demangled name comes from malloc, so it takes free and not delete; free accepts the null
    // pointer of a failed attempt.
    std::free(plain);
    return text;
}

std::mutex reporterMutex;
std::shared_ptr<HandledErrorReporter>& reporterSlot() {
    static std::shared_ptr<HandledErrorReporter> reporter;
    return reporter;
}

} // namespace

HandledError HandledError::of(const std::exception& error) {
    // typeid on a reference to a polymorphic class gives the dynamic type, so a std::runtime_error
    // passed as std::exception is still named as such.
    return HandledError{demangled(typeid(error).name()), QString::fromUtf8(error.what())};
}

HandledError HandledError::current() {
    try {
        // Rethrows the exception being handled to learn its type. This must be called from within
        // a catch block: with no active exception, a bare throw ends the program.
        throw;
    } catch (const std::exception& error) {
        return of(error);
    } catch (...) {
        return HandledError{QStringLiteral("unknown exception"), QString()};
    }
}

HandledErrorReporter::HandledErrorReporter(std::shared_ptr<const support::Clock> clock,
                                           ErrorReporter* reporter)
    : clock_(std::move(clock)), reporter_(reporter) {}

std::size_t HandledErrorReporter::rememberedKeys() const {
    std::lock_guard lock(mutex_);
    return lastSent_.size();
}

bool HandledErrorReporter::takeReportSlot(const QString& key, support::Clock::TimePoint now) {
    std::lock_guard lock(mutex_);
    // A key whose window has passed would be sent again anyway; forgetting it keeps the map to
    // the errors of the last five minutes. A time ahead of now (the clock was set back) counts
    // as passed too, so a clock change cannot silence an error for hours.
    for (auto it = lastSent_.begin(); it != lastSent_.end();) {
        const auto age = now - it->second;
        it = (age >= kReportWindow || age < support::Clock::TimePoint::duration::zero())
                 ? lastSent_.erase(it)
                 : std::next(it);
    }
    // After the clean-up above, a key still present was reported within the window; try_emplace
    // then keeps the old time and returns false. The window thus runs from the report that was
    // sent, and repeats do not extend it: sent at minute 0, refused at 4, sent again at 5.
    const auto [it, inserted] = lastSent_.try_emplace(key, now);
    return inserted;
}

void HandledErrorReporter::report(const HandledError& error, const QString& stackTrace,
                                  const QString& operation,
                                  const nlohmann::ordered_json& context) noexcept {
    try {
        const support::Clock::TimePoint now = clock_->now();
        // The text is part of the key, so the same operation failing with a different message is
        // reported separately.
        const QString key = operation + u':' + error.typeName + u':' + error.text;
        // Written before the slot is asked for, so the log shows the repeats too.
        boothLog(QLatin1String(kHandledErrorLog),
                 QStringLiteral("operation=%1 error=\"%2\"").arg(operation, error.text));
        if (!takeReportSlot(key, now)) {
            return;
        }
        // A client given to the constructor wins; otherwise the process's client is looked up on
        // each report, so one installed later is picked up.
        ErrorReporter* reporter = reporter_ != nullptr ? reporter_ : processErrorReporter();
        if (reporter != nullptr) {
            ErrorEvent event;
            event.typeName = error.typeName;
            event.text = error.text;
            event.stackTrace = stackTrace;
            event.level = QStringLiteral("error");
            // The text is left out here, so events that differ just in their message share one
            // fingerprint.
            event.fingerprint = {operation, error.typeName};
            event.tags[QStringLiteral("operation")] = operation;
            if (context.is_object() && !context.empty()) {
                // Contexts map a name to an object, so the caller's fields are wrapped under one
                // name.
                event.contexts["operation_context"] = context;
            }
            reporter->captureEvent(event);
        }
        // The debug console, with the operation where the library name would go.
        qWarning().noquote() << QStringLiteral("[%1] %2: %3")
                                    .arg(operation, error.typeName,
                                         support::redactSecrets(error.text));
        if (!stackTrace.isEmpty()) {
            qWarning().noquote() << support::redactSecrets(stackTrace);
        }
    } catch (...) {
        // Reporting never interrupts its caller.
    }
}

std::shared_ptr<HandledErrorReporter> handledErrorReporter() {
    std::lock_guard lock(reporterMutex);
    auto& reporter = reporterSlot();
    if (!reporter) {
        reporter = std::make_shared<HandledErrorReporter>(std::make_shared<support::SystemClock>());
    }
    // The returned shared_ptr keeps this reporter alive for the caller even if another thread
    // replaces it meanwhile.
    return reporter;
}

std::shared_ptr<HandledErrorReporter>
setHandledErrorReporter(std::shared_ptr<HandledErrorReporter> reporter) {
    std::lock_guard lock(reporterMutex);
    // The swap leaves the previous reporter in the parameter, which is returned so that the caller
    // can put it back. After setting null, the next handledErrorReporter() creates a default one.
    std::swap(reporterSlot(), reporter);
    return reporter;
}

void reportHandledError(const HandledError& error, const QString& stackTrace,
                        const QString& operation, const nlohmann::ordered_json& context) noexcept {
    // Creating the default reporter can throw, which would end the program if it left this
    // noexcept function.
    try {
        handledErrorReporter()->report(error, stackTrace, operation, context);
    } catch (...) {
    }
}

void reportHandledError(const std::exception& error, const QString& stackTrace,
                        const QString& operation, const nlohmann::ordered_json& context) noexcept {
    try {
        // The conversion allocates strings, so it too has to happen inside the try block.
        reportHandledError(HandledError::of(error), stackTrace, operation, context);
    } catch (...) {
    }
}

} // namespace mivo::devices
