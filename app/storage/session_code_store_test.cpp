/*
 * Runs the session code store against a real SQLite file in a folder of the test's own. Most steps
 * use the store's public operations; a direct SQLite connection prepares larger or exact sets of
 * codes and reads the time of use, which the store does not return. The last test forks several
 * processes that redeem the same code through separate store instances. Such mixing works because
 * the store keeps no connection open between calls.
 */
#include "app/design/errors.h"
#include "app/storage/session_code_store.h"
#include "platform/scoped_temp_folder.h"
#include "testing/data_home_folders.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Transaction.h>
#include <gtest/gtest.h>
#include <set>
#include <sys/wait.h>
#include <unistd.h>

namespace mivo::storage {
namespace {

namespace fs = std::filesystem;

// GoogleTest builds a new fixture object for each test, so no codes or switches carry over from
// one test to the next.
class SessionCodeStoreTest : public ::testing::Test {
  protected:
    platform::KnownFolders folders() const {
        return mivo::testing::dataHomeFolders(folder_.path());
    }

    // Redemption answers "disabled" until both switches are on, so tests that redeem call this
    // first.
    void switchOn(const QString& event) {
        store_.setGlobalEnabled(true);
        store_.setEventEnabled(event, true);
    }

    // Must stay declared before store_: members are initialised in this order, and store_ calls
    // folders(), which reads this folder's path.
    platform::ScopedTempFolder folder_{"session-codes"};
    SessionCodeStore store_{folders()};
    const QString event_ = QStringLiteral("evt-1");
};

TEST_F(SessionCodeStoreTest, ANewFileHasEverythingOffAndNoCodes) {
    EXPECT_EQ(store_.file(), folder_.path() / "Mivobox" / "session_codes.sqlite");
    EXPECT_EQ(store_.status(event_), (SessionCodeStatus{false, false, 0, 0}));
    // The status call above created the file; constructing the store did not.
    EXPECT_TRUE(fs::exists(store_.file()));
    EXPECT_EQ(store_.exportUnused(event_), QString());
}

TEST_F(SessionCodeStoreTest, ABlankEventIsRefusedBeforeTheFileIsOpened) {
    const QString blank = QStringLiteral("  ");
    const std::function<void()> calls[] = {
        [&] { store_.status(blank); },       [&] { store_.setEventEnabled(blank, true); },
        [&] { store_.generate(blank); },     [&] { store_.redeem(blank, QStringLiteral("1234")); },
        [&] { store_.exportUnused(blank); },
    };
    for (const auto& call : calls) {
        try {
            call();
            // A non-fatal failure, so the loop still tries the remaining calls.
            ADD_FAILURE() << "accepted a blank event";
        } catch (const std::invalid_argument& error) {
            EXPECT_STREQ(error.what(), "An event is required.");
        }
    }
    // The folder and file are created in the same step that opens the database, so a missing file
    // shows that none of the calls got that far.
    EXPECT_FALSE(fs::exists(store_.file()));
    store_.setGlobalEnabled(true); // needs no event
    EXPECT_TRUE(store_.status(event_).globalEnabled);
}

TEST_F(SessionCodeStoreTest, ACodeWorksOnceAndOnlyWithBothSwitchesOn) {
    const QString code = store_.generate(event_).codes.front();
    store_.setGlobalEnabled(true);
    // Only the global switch is on here. The refusal does not use up the code, which is accepted
    // further down.
    EXPECT_EQ(store_.redeem(event_, code), SessionCodeResult::disabled);
    store_.setEventEnabled(event_, true);
    // "12a4" and "+123" have the right length and fail on a character; the others fail on their
    // length, including those with a space or a line feed around valid digits.
    for (const char* bad : {"12a4", "123", "12345", " 1234", "1234\n", "+123"}) {
        EXPECT_EQ(store_.redeem(event_, QString::fromLatin1(bad)), SessionCodeResult::invalid)
            << bad;
    }
    EXPECT_EQ(store_.redeem(event_, code), SessionCodeResult::accepted);
    EXPECT_EQ(store_.redeem(event_, code), SessionCodeResult::used);
    // One of the 500 generated codes is used, leaving 499; the refused attempts changed neither
    // count.
    EXPECT_EQ(store_.status(event_), (SessionCodeStatus{true, true, 499, 1}));
    // The code belongs to its event only.
    store_.setEventEnabled(QStringLiteral("evt-2"), true);
    EXPECT_EQ(store_.redeem(QStringLiteral("evt-2"), code), SessionCodeResult::invalid);
    store_.setEventEnabled(event_, false);
    // The code is already used, yet the switched-off event decides the answer.
    EXPECT_EQ(store_.redeem(event_, code), SessionCodeResult::disabled);
}

TEST_F(SessionCodeStoreTest, TheFirstRedemptionTimeIsKept) {
    const QString code = store_.generate(event_).codes.front();
    switchOn(event_);
    ASSERT_EQ(store_.redeem(event_, code), SessionCodeResult::accepted);
    // Reads the column with a connection of its own, which is closed again before the store's next
    // call.
    const auto usedAt = [&] {
        SQLite::Database db(store_.file().string());
        SQLite::Statement read(db, "select used_at from codes where code = ?");
        read.bind(1, code.toStdString());
        return read.executeStep() ? read.getColumn(0).getString() : std::string();
    };
    const std::string first = usedAt();
    ASSERT_FALSE(first.empty());
    // The final Z marks UTC in an ISO 8601 time.
    EXPECT_EQ(first.back(), 'Z');
    ASSERT_EQ(store_.redeem(event_, code), SessionCodeResult::used);
    EXPECT_EQ(usedAt(), first);
}

TEST_F(SessionCodeStoreTest, BatchesFillTheTenThousandNumbersAndThenFail) {
    std::set<QString> all;
    // 20 batches of 500 use up all 10000 four-digit numbers, so the next call must find none left.
    for (int batch = 0; batch < 20; ++batch) {
        const SessionCodeBatch codes = store_.generate(event_);
        ASSERT_EQ(codes.codes.size(), 500);
        for (const QString& code : codes.codes) {
            // The second member of the insert result is false when the set already holds the code,
            // which catches repeats within a batch and between batches.
            ASSERT_TRUE(all.insert(code).second) << "issued twice: " << code.toStdString();
        }
    }
    EXPECT_EQ(all.size(), 10000u);
    try {
        store_.generate(event_);
        FAIL() << "a 21st batch";
    } catch (const design::StateError& error) {
        EXPECT_STREQ(error.what(), "Only 0 unused four-digit numbers remain.");
    }
    // Another event draws from all ten thousand again.
    EXPECT_EQ(store_.generate(QStringLiteral("evt-2")).codes.size(), 500);
}

TEST_F(SessionCodeStoreTest, WithFewerThanABatchLeftNothingIsAdded) {
    store_.status(event_); // creates the file
    {
        // Opened without OPEN_CREATE, so the file and its codes table must already exist from the
        // status call.
        SQLite::Database db(store_.file().string(), SQLite::OPEN_READWRITE);
        // One transaction spares a separate commit for each of the 9501 rows.
        SQLite::Transaction transaction(db);
        SQLite::Statement insert(db, "insert into codes (event_id, code) values ('evt-1', ?)");
        // Fills 0000 to 9500 and leaves 9501 to 9999, which is 499 numbers, one short of a batch.
        for (int number = 0; number < 9501; ++number) {
            insert.reset();
            insert.bind(1, QStringLiteral("%1").arg(number, 4, 10, QLatin1Char('0')).toStdString());
            insert.exec();
        }
        transaction.commit();
    }
    try {
        store_.generate(event_);
        FAIL() << "generated with 499 left";
    } catch (const design::StateError& error) {
        EXPECT_STREQ(error.what(), "Only 499 unused four-digit numbers remain.");
    }
    // The count equals the rows inserted above, so the failed call added nothing.
    EXPECT_EQ(store_.status(event_).unused, 9501);
}

TEST_F(SessionCodeStoreTest, TheUnusedCodesAreExportedInOrder) {
    store_.status(event_);
    {
        SQLite::Database db(store_.file().string(), SQLite::OPEN_READWRITE);
        // Inserted out of order, so that the export has to sort them.
        db.exec("insert into codes (event_id, code) values ('evt-1', '0042'), ('evt-1', '0007'), "
                "('evt-1', '0100')");
    }
    switchOn(event_);
    ASSERT_EQ(store_.redeem(event_, QStringLiteral("0100")), SessionCodeResult::accepted);
    // 0100 was redeemed and is therefore absent; the other two keep their leading zeros.
    EXPECT_EQ(store_.exportUnused(event_), QStringLiteral("0007\n0042\n"));
}

// Processes racing to redeem one code: exactly one is accepted.
TEST_F(SessionCodeStoreTest, TwoProcessesRedeemingOneCodeSeeOneAcceptance) {
    const QString code = store_.generate(event_).codes.front();
    switchOn(event_);
    constexpr int kProcesses = 6;
    // Carries one result byte from each child to the parent; the second pipe carries the start
    // signal the other way.
    int results[2];
    ASSERT_EQ(::pipe(results), 0);
    int start[2];
    ASSERT_EQ(::pipe(start), 0);
    std::vector<pid_t> children;
    for (int index = 0; index < kProcesses; ++index) {
        // SQLite connections must not be carried across a fork. None is open here, since the store
        // closes its file after each call.
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(results[0]);
            ::close(start[1]);
            // Each child has closed its copy of the start pipe's write end. If the parent ends
            // early, the read therefore returns 0 and the child exits instead of waiting forever.
            char go = 0;
            // Wait for the start signal so that all race at once.
            if (::read(start[0], &go, 1) != 1) {
                ::_exit(2);
            }
            // The byte sent back is 'a' for accepted, 'u' for any other answer and 'e' for an
            // exception.
            char outcome = 'x';
            // Exceptions must not leave the child, or it would carry on as a second test run.
            // Leaving through _exit also skips destructors, so the folder stays under the parent's
            // control.
            try {
                const SessionCodeStore store(folders());
                outcome = store.redeem(event_, code) == SessionCodeResult::accepted ? 'a' : 'u';
            } catch (...) {
                outcome = 'e';
            }
            ::_exit(::write(results[1], &outcome, 1) == 1 ? 0 : 1);
        }
        children.push_back(child);
    }
    ::close(results[1]);
    ::close(start[0]);
    // One byte for each child, since each reads exactly one before it starts.
    const std::string go(kProcesses, 'g');
    ASSERT_EQ(::write(start[1], go.data(), go.size()), static_cast<ssize_t>(go.size()));
    ::close(start[1]);
    std::string outcomes;
    // The loop ends when the last child has exited and the pipe has no writer left. That is why
    // the parent closed its own write end first; otherwise this read would block.
    for (char outcome; ::read(results[0], &outcome, 1) == 1;) {
        outcomes += outcome;
    }
    ::close(results[0]);
    // Reaps the children. One that ended without sending its byte shows up in the size check
    // below.
    for (const pid_t child : children) {
        int status = 0;
        ::waitpid(child, &status, 0);
    }
    ASSERT_EQ(outcomes.size(), static_cast<std::size_t>(kProcesses)) << outcomes;
    EXPECT_EQ(std::count(outcomes.begin(), outcomes.end(), 'a'), 1) << outcomes;
    // With six processes, one 'a' and five 'u' are expected; an 'e', such as from a lock wait that
    // ran out, would leave this count short.
    EXPECT_EQ(std::count(outcomes.begin(), outcomes.end(), 'u'), kProcesses - 1) << outcomes;
}

} // namespace
} // namespace mivo::storage
