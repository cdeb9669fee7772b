/*
 * Exercises the store on real files in a temporary folder, mostly by running one operation at a
 * time to its end and then looking at the results or at the disk. One test starts several
 * operations before awaiting them, to show the queue's order. Others plant unfit text, or a file
 * or folder in the wrong place, to tell what reads as nothing stored from what throws. The last
 * one kills a separate writer process in the middle of its saves and loads what it left.
 */
#include "app/payments/prepaid_qr_session_store.h"
#include "platform/child_process.h"
#include "platform/scoped_temp_folder.h"
#include "testing/file_text.h"
#include "testing/run_task.h"

#include <gtest/gtest.h>
#include <random>
#include <sys/stat.h>
#include <thread>

namespace mivo::payments {

// In prepaid_qr_session_test.cpp.
void PrintTo(const PrepaidQrSession& session, std::ostream* out);

namespace {

namespace fs = std::filesystem;
using mivo::testing::readFileText;
using mivo::testing::runTask;
using mivo::testing::writeFileText;

// cutPaper and printerSupportsCut keep their defaults. The event id and the used count are what
// tell one session from another in these tests.
PrepaidQrSession session(const char* eventId, int used = 0) {
    return PrepaidQrSession({
        .eventId = QString::fromUtf8(eventId),
        .order = {.layoutId = "layout-1", .unitPriceMinor = 3000, .quantity = 1},
        .attemptsTotal = 3,
        .attemptsUsed = used,
        .paidAt = std::chrono::system_clock::time_point(std::chrono::milliseconds(1767225600000)),
    });
}

class PrepaidStoreTest : public ::testing::Test {
  protected:
    // Two levels below the temporary folder, neither of which exists at the start, so the store
    // has to create both.
    fs::path support() const { return temp_.path() / "support" / "Mivobox"; }
    fs::path sessionFile() const { return support() / kPrepaidSessionFileName; }
    fs::path pendingFile() const { return support() / kPendingCheckoutFileName; }

    // Must stay declared before store_, whose initializer calls support() and so reads this
    // member; it is also destroyed after the store.
    platform::ScopedTempFolder temp_{"prepaid-store"};
    PrepaidQrSessionStore store_{support()};
};

TEST_F(PrepaidStoreTest, LoadingCreatesTheFolderAndFindsNothing) {
    EXPECT_EQ(runTask(store_.load()), std::nullopt);
    EXPECT_TRUE(fs::is_directory(support()));
    EXPECT_EQ(runTask(store_.loadPending()), std::nullopt);
    // Clearing what is not there succeeds.
    runTask(store_.clear());
    runTask(store_.clearPending());
    // Neither the loads nor the clears may leave a file behind, although each of them makes sure
    // that the folder exists.
    EXPECT_TRUE(fs::is_empty(support()));
}

TEST_F(PrepaidStoreTest, HoldsNothingOnlyWhileNeitherFileIsThere) {
    // No operation has run yet, so even the folder is missing; that too counts as holding nothing.
    EXPECT_TRUE(store_.holdsNothing());
    runTask(store_.save(session("e1")));
    EXPECT_FALSE(store_.holdsNothing());
    runTask(store_.clear());
    EXPECT_TRUE(store_.holdsNothing());
    runTask(store_.savePending({"cs_1", session("e2")}));
    EXPECT_FALSE(store_.holdsNothing());
    runTask(store_.clearPending());
    EXPECT_TRUE(store_.holdsNothing());
    // A folder where the session file belongs is something the store cannot read past.
    fs::create_directories(sessionFile());
    // The path exists, which is enough for a false answer; what is there is not opened.
    EXPECT_FALSE(store_.holdsNothing());
}

TEST_F(PrepaidStoreTest, SavesReplaceAndClearsRemoveEachFileOnItsOwn) {
    runTask(store_.save(session("e1")));
    runTask(store_.save(session("e2", 1)));
    const PendingQrCheckout pending{"cs_1", session("e3")};
    runTask(store_.savePending(pending));
    // The second save replaced the first as a whole, used count included, and the pending checkout
    // went to its own file.
    EXPECT_EQ(runTask(store_.load()), session("e2", 1));
    EXPECT_EQ(runTask(store_.loadPending()), pending);
    EXPECT_FALSE(fs::exists(sessionFile().string() + ".tmp"));

    runTask(store_.clearPending());
    EXPECT_FALSE(fs::exists(pendingFile()));
    EXPECT_EQ(runTask(store_.load()), session("e2", 1));
    runTask(store_.clear());
    EXPECT_EQ(runTask(store_.load()), std::nullopt);
}

// Operations take effect in the order of the calls, even when nobody waits in between.
TEST_F(PrepaidStoreTest, OperationsRunInTheOrderOfTheCalls) {
    // The closure has to outlive the coroutine, which reaches the store through the captured this;
    // naming it keeps it alive until runTask returns.
    auto sequence = [this]() -> QCoro::Task<std::vector<std::optional<PrepaidQrSession>>> {
        const PrepaidQrSession first = session("first");
        const PrepaidQrSession second = session("second");
        // All started before any is awaited.
        QCoro::Task<> save1 = store_.save(first);
        // Queued behind save1 and ahead of the clear, so it must see the first session although
        // nothing has been awaited yet.
        QCoro::Task<std::optional<PrepaidQrSession>> load1 = store_.load();
        QCoro::Task<> clear = store_.clear();
        QCoro::Task<std::optional<PrepaidQrSession>> load2 = store_.load();
        QCoro::Task<> save2 = store_.save(second);
        QCoro::Task<std::optional<PrepaidQrSession>> load3 = store_.load();
        std::vector<std::optional<PrepaidQrSession>> seen;
        co_await save1;
        seen.push_back(co_await load1);
        co_await clear;
        seen.push_back(co_await load2);
        co_await save2;
        seen.push_back(co_await load3);
        co_return seen;
    };
    const auto seen = runTask(sequence());
    ASSERT_EQ(seen.size(), 3u);
    // The three loads follow a save, a clear and another save, hence first, nothing, second. A
    // load that overtook its neighbour would change one of them.
    EXPECT_EQ(seen[0], session("first"));
    EXPECT_EQ(seen[1], std::nullopt);
    EXPECT_EQ(seen[2], session("second"));
}

TEST_F(PrepaidStoreTest, UnreadableFilesReadAsNothingStored) {
    const std::string good = design::json::dump(session("e1").toJson());
    const std::string cases[] = {
        good.substr(0, good.size() / 2),                   // truncated
        "[" + good + "]",                                  // an array
        R"({"eventId":"e1","layoutId":"l","quantity":0})", // does not fit
        "",                                                // empty
        "\xff\xfe",                                        // not even text
    };
    // The array and the object are valid JSON and are refused by fromJson; the other texts already
    // fail to parse. In the pending file no case has a top-level "checkoutId", so the outer record
    // is refused there.
    for (const std::string& text : cases) {
        writeFileText(sessionFile(), text);
        EXPECT_EQ(runTask(store_.load()), std::nullopt) << text;
        writeFileText(pendingFile(), text);
        EXPECT_EQ(runTask(store_.loadPending()), std::nullopt) << text;
    }
}

// A failure reaches only its own caller; the next operation runs as usual.
TEST_F(PrepaidStoreTest, AFailedOperationFailsOnlyItsCaller) {
    // A folder where the file should be: it can neither be read nor replaced.
    writeFileText(sessionFile() / "inside", "x");
    // The path exists, so the load does not take it for a missing file; opening a folder for
    // reading fails, and that is thrown.
    EXPECT_ANY_THROW(runTask(store_.load()));
    EXPECT_ANY_THROW(runTask(store_.save(session("e1"))));
    // The file inside matters: fs::remove would delete an empty folder and the clear would
    // succeed.
    EXPECT_ANY_THROW(runTask(store_.clear())) << "a folder with content is not removed";
    const PendingQrCheckout pending{"cs_2", session("e2")};
    // This step is chained after three failed ones, so it runs only if the queue's tail swallows
    // their exceptions.
    runTask(store_.savePending(pending));
    EXPECT_EQ(runTask(store_.loadPending()), pending);
}

TEST_F(PrepaidStoreTest, AFolderThatCannotBeMadeFails) {
    writeFileText(temp_.path() / "blocker", "x");
    // A regular file stands where a parent folder is needed, so creating the folder throws inside
    // the queued job. The load fails as well, because it creates the folder before it looks for
    // the file.
    PrepaidQrSessionStore blocked(temp_.path() / "blocker" / "Mivobox");
    EXPECT_THROW(runTask(blocked.load()), fs::filesystem_error);
    EXPECT_THROW(runTask(blocked.savePending({"cs", session("e")})), fs::filesystem_error);
}

// A writer killed at any moment of a save leaves the old file whole or the new one whole.
TEST_F(PrepaidStoreTest, AKilledSaveLeavesAWholeFile) {
    const std::string program = PREPAID_STORE_WRITER;
    // The fixed seed repeats the same pauses in every run; where in a save the kill lands still
    // depends on scheduling.
    std::mt19937 random(20261219);
    std::uniform_int_distribution<int> pauseMicros(0, 3000);
    constexpr int kKills = 25;
    for (int kill = 0; kill < kKills; ++kill) {
        platform::ChildProcessOptions options;
        options.program = program;
        options.arguments = {support().string()};
        options.stderrMode = platform::StreamMode::inherit;
        platform::ChildProcess writer(options);
        // The writer prints this line only after its first save has finished. A kill before that
        // could rightly leave no file, and the check below would fail for no reason.
        ASSERT_EQ(
            writer.readLine(platform::ChildProcess::Stream::stdoutStream, std::chrono::seconds(60)),
            "ready");
        std::this_thread::sleep_for(std::chrono::microseconds(pauseMicros(random)));
        writer.kill();

        // The load goes through this process's own store, as after a restart. From the second
        // round on, the writer starts with whatever the previous kill left in the folder.
        const std::optional<PrepaidQrSession> loaded = runTask(store_.load());
        ASSERT_TRUE(loaded.has_value()) << "kill " << kill << ": " << readFileText(sessionFile());
        ASSERT_TRUE(loaded->eventId() == "event-short" || loaded->eventId() == QString(4000, u'e'))
            << "kill " << kill;
        // Each session's fields belong together.
        const int which = loaded->eventId() == "event-short" ? 0 : 1;
        // The writer's session 0 has quantity 1 and 0 used, session 1 has quantity 2 and 1 used,
        // so a mix of the two would show here.
        EXPECT_EQ(loaded->order().quantity, 1 + which);
        EXPECT_EQ(loaded->attemptsUsed(), which);
    }
}

} // namespace
} // namespace mivo::payments
