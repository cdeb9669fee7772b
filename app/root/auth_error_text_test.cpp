/*
 * Holds the mapping from codes to messages against a second table written out by hand, in three
 * languages. A swapped pair, or two codes that read alike, makes it fail.
 */
#include "app/l10n/localizations.h"
#include "app/root/auth_error_text.h"

#include <gtest/gtest.h>

namespace mivo::root {
namespace {

using shell::MivoAuthErrorCode;
using Key = QString (l10n::AppLocalizations::*)() const;

TEST(AuthErrorTextTest, EveryCodeHasItsMessageInEveryLanguage) {
    // The message is named by a pointer to the getter, so one table of rows serves each language's
    // strings.
    struct Row {
        MivoAuthErrorCode code;
        Key key;
    };
    const Row rows[] = {
        {MivoAuthErrorCode::invalidEmail, &l10n::AppLocalizations::authErrorInvalidEmail},
        {MivoAuthErrorCode::invalidCredentials,
         &l10n::AppLocalizations::authErrorInvalidCredentials},
        {MivoAuthErrorCode::userDisabled, &l10n::AppLocalizations::authErrorUserDisabled},
        {MivoAuthErrorCode::emailExists, &l10n::AppLocalizations::authErrorEmailExists},
        {MivoAuthErrorCode::operationNotAllowed,
         &l10n::AppLocalizations::authErrorOperationNotAllowed},
        {MivoAuthErrorCode::tooManyAttempts, &l10n::AppLocalizations::authErrorTooManyAttempts},
        {MivoAuthErrorCode::resetLimitExceeded, &l10n::AppLocalizations::authErrorResetLimit},
        {MivoAuthErrorCode::weakPassword, &l10n::AppLocalizations::authErrorWeakPassword},
        {MivoAuthErrorCode::unexpectedResponse,
         &l10n::AppLocalizations::authErrorUnexpectedResponse},
        {MivoAuthErrorCode::unknown, &l10n::AppLocalizations::authErrorGeneric},
    };
    for (const char16_t* language : {u"cs", u"en", u"uk"}) {
        const l10n::AppLocalizations& strings = l10n::lookupAppLocalizations(language);
        // Starts empty for each language: messages must differ within a language, while the same
        // words in two languages would do no harm.
        QStringList seen;
        for (const Row& row : rows) {
            // Names the code in a failure's output, since the checks in the loop are the same for
            // each row.
            SCOPED_TRACE(shell::authErrorCodeName(row.code).toStdString());
            const QString message = authErrorMessage(strings, row.code);
            EXPECT_EQ(message, (strings.*row.key)());
            EXPECT_FALSE(seen.contains(message)) << "two codes read the same";
            seen.append(message);
        }
    }
}

} // namespace
} // namespace mivo::root
