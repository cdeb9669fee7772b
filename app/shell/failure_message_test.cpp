/*
 * Runs failures of several types through one example mapping and checks both results of handling
 * them: the message key, and the line left in the handled-error log or its absence. The first test
 * goes row by row through a table; the second covers the path that takes the failure from the
 * enclosing catch block.
 */
#include "app/design/errors.h"
#include "app/devices/booth_log.h"
#include "app/l10n/localizations.h"
#include "app/shell/failure_message.h"
#include "app/support/http_client.h"
#include "testing/booth_log_capture.h"

#include <gtest/gtest.h>

namespace mivo::shell {
namespace {

using l10n::AppLocalizations;

// One mapping as a screen would make it: data it cannot read, a network it cannot reach (the
// user retries; nothing to report) and everything else.
FailureMessages exampleMapping() {
    // A rule also takes types derived from its own, so the broad std::runtime_error comes last;
    // placed first, it would take derived failures meant for a narrower rule.
    FailureMessages mapping(&AppLocalizations::uiUpdateFailed);
    mapping.on<support::HttpClientError>(&AppLocalizations::uiOfflineBackupMessage, false)
        .on<design::FormatError>(&AppLocalizations::uiUpdateCheckFailed)
        .on<std::runtime_error>(&AppLocalizations::uiCloseAction);
    return mapping;
}

template <typename E>
std::exception_ptr failure(const char* text) {
    // The pointer holds a copy of static type E, so E must be the exact type the row is about.
    return std::make_exception_ptr(E(text));
}

TEST(FailureMessagesTest, EachFailureGivesItsKeyAndIsReportedAsItsRuleSays) {
    struct Row {
        const char* name;
        std::exception_ptr error;
        MessageKey key;
        bool reported;
        // nullptr where nothing is to be logged.
        const char* logged; // the report's line in handled-error.log
    };
    // std::logic_error is no std::runtime_error, and the int is no exception class at all, so both
    // pass every rule and get the fallback; the int has no text, hence the empty error in its
    // line.
    const Row rows[] = {
        {"network", failure<support::HttpClientError>("GET http://cloud/ refused"),
         &AppLocalizations::uiOfflineBackupMessage, false, nullptr},
        {"derived from a rule's type", failure<support::HttpTimeoutError>("GET http://cloud/"),
         &AppLocalizations::uiOfflineBackupMessage, false, nullptr},
        {"bad data", failure<design::FormatError>("no JSON"),
         &AppLocalizations::uiUpdateCheckFailed, true, "operation=screen.load error=\"no JSON\""},
        {"the first matching rule wins", failure<design::StateError>("closed"),
         &AppLocalizations::uiCloseAction, true, "operation=screen.load error=\"closed\""},
        {"no rule", failure<std::logic_error>("bug"), &AppLocalizations::uiUpdateFailed, true,
         "operation=screen.load error=\"bug\""},
        {"not a std::exception", std::make_exception_ptr(7), &AppLocalizations::uiUpdateFailed,
         true, "operation=screen.load error=\"\""},
    };
    const FailureMessages mapping = exampleMapping();
    const AppLocalizations& strings = l10n::lookupAppLocalizations(u"en");
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A capture for each row keeps one row's lines out of the next row's check.
        mivo::testing::BoothLogCapture logs;
        EXPECT_EQ(mapping.keyFor(row.error), row.key);
        // This has to come before handle, which may write the log.
        EXPECT_FALSE(logs.exists(devices::kHandledErrorLog)) << "keyFor reports nothing";

        const MessageKey key = mapping.handle(row.error, QStringLiteral("screen.load"));
        // Calling both keys on the English table compares the texts a user would read, not just
        // the pointers.
        EXPECT_EQ((strings.*key)(), (strings.*row.key)());
        const std::vector<std::string> lines = logs.messages(devices::kHandledErrorLog);
        if (row.reported) {
            // Comparing whole lists also fails on a second line, so a failure reported twice is
            // noticed.
            EXPECT_EQ(lines, std::vector<std::string>{row.logged});
        } else {
            EXPECT_TRUE(lines.empty());
        }
    }
}

TEST(FailureMessagesTest, InsideACatchBlockTheCurrentFailureIsHandled) {
    mivo::testing::BoothLogCapture logs;
    const FailureMessages mapping = exampleMapping();
    MessageKey key = nullptr;
    try {
        throw design::FormatError("truncated");
    } catch (...) {
        // The call must stay inside the catch block: outside it the current exception is null,
        // which would give the fallback key uiUpdateFailed and no report.
        key = mapping.handleCurrent(QStringLiteral("screen.save"));
    }
    EXPECT_EQ(key, &AppLocalizations::uiUpdateCheckFailed);
    EXPECT_EQ(logs.messages(devices::kHandledErrorLog),
              std::vector<std::string>{"operation=screen.save error=\"truncated\""});
}

} // namespace
} // namespace mivo::shell
