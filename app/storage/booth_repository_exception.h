#pragma once

#include "app/l10n/app_localizations.h"

#include <QString>
#include <stdexcept>

namespace mivo::storage {

enum class BoothRepositoryErrorCode {
    sourceEventMissing,
    eventAssetUnavailable,
    eventAssetDownloadFailed,
};

// The failures of duplicating an event that the operator can act on. The text form is
// "BoothRepositoryException(<code>)" with ": <detail>" when there is a detail.
class BoothRepositoryException : public std::runtime_error {
  public:
    // detail: the path of the unavailable image, the HTTP status of a failed download, or empty.
    explicit BoothRepositoryException(BoothRepositoryErrorCode code, QString detail = QString());

    BoothRepositoryErrorCode code() const { return code_; }
    const QString& detail() const { return detail_; }

  private:
    BoothRepositoryErrorCode code_;
    QString detail_;
};

// The message the admin console shows for the failure, in the table's language.
QString repositoryErrorMessage(const BoothRepositoryException& error,
                               const l10n::AppLocalizations& texts);
// The same in the operator's language.
QString repositoryErrorMessage(const BoothRepositoryException& error);

} // namespace mivo::storage
