/*
 * Turns the failure at hand into an error report and a guest-flow log line, both built from what
 * HandledError::current() returns.
 */
#include "app/guest/guest_flow_reports.h"

#include "app/devices/booth_log.h"
#include "app/devices/handled_error_reporter.h"

namespace mivo::guest {

QString quotedLogValue(const QString& text) {
    return QLatin1Char('"') + text + QLatin1Char('"');
}

void reportGuestFailure(const QString& phrase, const QString& logPrefix,
                        const nlohmann::ordered_json& context) {
    const devices::HandledError error = devices::HandledError::current();
    devices::reportHandledError(error, QString(), phrase, context);
    // Reads the current error a second time, so this call has to stay within the same catch block.
    logGuestFailure(logPrefix);
}

void logGuestFailure(const QString& logPrefix) {
    devices::guestFlowLog(logPrefix + QStringLiteral(" error=") +
                          quotedLogValue(devices::HandledError::current().text));
}

} // namespace mivo::guest
