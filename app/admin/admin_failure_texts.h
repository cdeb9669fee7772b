#pragma once

#include "app/shell/failure_message.h"

#include <QString>
#include <exception>

namespace mivo::l10n {
class AppLocalizations;
}

namespace mivo::admin {

// The console's failures that reach the operator, one mapping per operation: what went wrong
// by its kind (no connection, data that cannot be read, anything else), never the exception's
// own text, which names files, addresses and internals in English.
// The console's action wrapper (what the store reports by its code has texts of its own).
const shell::FailureMessages& actionFailures();
// Opening an event from the list.
const shell::FailureMessages& openEventFailures();
// The hardware area's camera and printer actions.
const shell::FailureMessages& hardwareActionFailures();
const shell::FailureMessages& signOutFailures();
const shell::FailureMessages& pickedFileFailures();
// The reason inside "The style couldn't be added: <reason>".
const shell::FailureMessages& styleImportFailures();

// The mapped text of the failure in the operator's language; reported as the rule says.
QString failureText(const shell::FailureMessages& mapping, const l10n::AppLocalizations& texts,
                    const std::exception_ptr& error, const QString& operation);

} // namespace mivo::admin
