/*
 * Pairs console operations with a fallback text and, for some, with texts for certain exception
 * types, then turns a caught exception into a string. The mappings hold pointers to
 * AppLocalizations members instead of strings, so one mapping serves whichever language
 * failureText is given. Each is a function-local static, built on the first call and handed out by
 * reference from then on.
 */
#include "app/admin/admin_failure_texts.h"

#include "app/design/errors.h"
#include "app/l10n/app_localizations.h"
#include "app/support/http_client.h"

namespace mivo::admin {

using l10n::AppLocalizations;

const shell::FailureMessages& actionFailures() {
    // The lambda fills the mapping before it becomes const, and the language guarantees that this
    // runs once even with concurrent first calls.
    static const shell::FailureMessages mapping = [] {
        shell::FailureMessages made(&AppLocalizations::adminStatusActionFailed);
        made.on<support::HttpClientError>(&AppLocalizations::adminStatusActionOffline);
        return made;
    }();
    return mapping;
}

const shell::FailureMessages& openEventFailures() {
    static const shell::FailureMessages mapping(&AppLocalizations::adminStatusOpenEventFailed);
    return mapping;
}

const shell::FailureMessages& hardwareActionFailures() {
    static const shell::FailureMessages mapping(&AppLocalizations::adminStatusHardwareActionFailed);
    return mapping;
}

const shell::FailureMessages& signOutFailures() {
    static const shell::FailureMessages mapping = [] {
        shell::FailureMessages made(&AppLocalizations::adminStatusSignOutFailed);
        made.on<support::HttpClientError>(&AppLocalizations::adminStatusSignOutOffline);
        return made;
    }();
    return mapping;
}

const shell::FailureMessages& pickedFileFailures() {
    static const shell::FailureMessages mapping = [] {
        shell::FailureMessages made(&AppLocalizations::adminStatusPickedFileFailed);
        made.on<design::FormatError>(&AppLocalizations::adminStatusPickedFileUnreadable);
        return made;
    }();
    return mapping;
}

const shell::FailureMessages& styleImportFailures() {
    static const shell::FailureMessages mapping = [] {
        shell::FailureMessages made(&AppLocalizations::adminFailureReasonRetry);
        made.on<support::HttpClientError>(&AppLocalizations::adminFailureReasonOffline)
            .on<design::FormatError>(&AppLocalizations::adminFailureReasonUnreadable);
        return made;
    }();
    return mapping;
}

QString failureText(const shell::FailureMessages& mapping, const AppLocalizations& texts,
                    const std::exception_ptr& error, const QString& operation) {
    // The key is a member pointer: for an HttpClientError under actionFailures() it is
    // adminStatusActionOffline, called on texts in the next line.
    const shell::MessageKey key = mapping.handle(error, operation);
    return (texts.*key)();
}

} // namespace mivo::admin
