/*
 * Gives one repository failure two texts. The constructor builds a fixed form for what() from the
 * code's name and the detail, and repositoryErrorMessage picks a sentence by code from a
 * localization table when it is asked to. The shorter overload only supplies the table from
 * boothLocalizations().
 */
#include "app/storage/booth_repository_exception.h"

#include "app/l10n/localizations.h"

namespace mivo::storage {
namespace {

const char* codeName(BoothRepositoryErrorCode code) {
    switch (code) {
    case BoothRepositoryErrorCode::sourceEventMissing:
        return "sourceEventMissing";
    case BoothRepositoryErrorCode::eventAssetUnavailable:
        return "eventAssetUnavailable";
    case BoothRepositoryErrorCode::eventAssetDownloadFailed:
        return "eventAssetDownloadFailed";
    }
    // Reached only by a value outside the enumerators, as each of them returns above.
    return "unknown";
}

std::string textForm(BoothRepositoryErrorCode code, const QString& detail) {
    std::string text = std::string("BoothRepositoryException(") + codeName(code) + ")";
    if (!detail.isEmpty()) {
        text += ": " + detail.toStdString();
    }
    return text;
}

} // namespace

// The base is initialised before the members, so textForm reads detail before it is moved into
// detail_.
BoothRepositoryException::BoothRepositoryException(BoothRepositoryErrorCode code, QString detail)
    : std::runtime_error(textForm(code, detail)), code_(code), detail_(std::move(detail)) {}

QString repositoryErrorMessage(const BoothRepositoryException& error,
                               const l10n::AppLocalizations& texts) {
    switch (error.code()) {
    case BoothRepositoryErrorCode::sourceEventMissing:
        return texts.svcSourceEventMissing();
    case BoothRepositoryErrorCode::eventAssetUnavailable:
        return texts.svcEventAssetUnavailable(error.detail());
    case BoothRepositoryErrorCode::eventAssetDownloadFailed:
        return texts.svcEventAssetDownloadFailed(error.detail());
    }
    // A code without a case falls back to the what() text.
    return QString::fromStdString(error.what());
}

QString repositoryErrorMessage(const BoothRepositoryException& error) {
    return repositoryErrorMessage(error, l10n::boothLocalizations());
}

} // namespace mivo::storage
