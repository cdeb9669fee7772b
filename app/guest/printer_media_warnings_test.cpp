/*
 * Drives the low-media warning store through its public calls and checks what it answers from
 * memory, the JSON it leaves in the state file and the lines it adds to the guest flow log. The
 * log and the state file of the fixture share one temporary folder, so a test can plant a broken
 * file or open a second store on the same path. The store's coroutines are run to their end with
 * runTask before a check relies on them. The log writer is installed globally, so the fixture puts
 * the previous one back after each test.
 */
#include "app/devices/booth_log.h"
#include "app/guest/printer_media_warnings.h"
#include "platform/scoped_temp_folder.h"
#include "testing/file_text.h"
#include "testing/run_task.h"

#include <QStringList>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace mivo::guest {
namespace {

namespace fs = std::filesystem;
using devices::PrinterStatus;
using mivo::testing::readFileText;
using mivo::testing::runTask;
using mivo::testing::writeFileText;

PrinterStatus printer(bool online, bool hasError, std::optional<qint64> remaining, QString serial,
                      QString name = QStringLiteral("DNP DS620")) {
    PrinterStatus::Fields fields;
    fields.printerName = std::move(name);
    fields.online = online;
    // Derived, so an offline printer or one with an error is never reported as ready.
    fields.ready = online && !hasError;
    fields.hasError = hasError;
    fields.mediaRemaining = remaining;
    fields.serialNumber = std::move(serial);
    return PrinterStatus(std::move(fields));
}

// A reading that passes the reliability check for any count from 0 up; with the defaults its key
// is "serial:DS620-1".
PrinterStatus reading(qint64 remaining, QString serial = QStringLiteral("DS620-1"),
                      QString name = QStringLiteral("DNP DS620")) {
    return printer(true, false, remaining, std::move(serial), std::move(name));
}

class MediaWarningsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The previous writer is kept so that TearDown can restore it; breadcrumbs are dropped.
        previousLog_ = devices::setBoothLogWriter(std::make_shared<devices::BoothLogWriter>(
            folder_.path() / "logs", std::make_shared<support::SystemClock>(),
            [](const devices::Breadcrumb&) {}));
    }
    void TearDown() override { devices::setBoothLogWriter(previousLog_); }

    std::unique_ptr<PrinterMediaWarnings> openStore() const {
        // The path is copied into the locator. Two calls give two stores on the same file, which
        // is how a restart is played out.
        return std::make_unique<PrinterMediaWarnings>([file = stateFile_] { return file; });
    }
    QStringList guestFlowLines() const {
        const QString text =
            QString::fromStdString(readFileText(folder_.path() / "logs" / devices::kGuestFlowLog));
        // Empty parts are skipped so that a trailing newline does not count as a line in the size
        // checks.
        return text.split(u'\n', Qt::SkipEmptyParts);
    }
    QStringList mediaWarningLines(const QString& kind) const {
        // The spaces around the name and the opening quote after error= pin the whole kind, so a
        // longer kind that merely starts the same does not match.
        return guestFlowLines().filter(QStringLiteral(" printer_media_warnings ") + kind +
                                       QStringLiteral(" error=\""));
    }

    platform::ScopedTempFolder folder_{"media-warnings"};
    // Initialised from folder_, which must therefore stay declared above it.
    const fs::path stateFile_ = folder_.path() / "support" / "Mivobox" / kMediaWarningStateFileName;
    std::shared_ptr<devices::BoothLogWriter> previousLog_;
};

// One printer from fresh media down to empty, then a refill.
TEST_F(MediaWarningsTest, EachThresholdWarnsOnceUntilARefill) {
    enum class Step { pending, acknowledge, observe };
    struct Case {
        Step step;
        qint64 remaining;
        std::optional<qint64> pending; // what pendingRemaining gives after the step
        std::vector<int> acknowledged;
    };
    using enum Step;
    // The rows build on each other, so their order matters. Acknowledging at 30 adds 100 and 50,
    // both at or above 30, but not 10. Observing 60 keeps 100, since only thresholds below the
    // count are dropped; observing 40 drops just 10, and observing 700 drops all three.
    const Case cases[] = {
        {pending, 120, std::nullopt, {}},
        {pending, 101, std::nullopt, {}},
        {pending, 100, 100, {}},
        {acknowledge, 100, std::nullopt, {100}},
        {pending, 51, std::nullopt, {100}},
        {observe, 60, std::nullopt, {100}},
        {pending, 50, 50, {100}},
        {acknowledge, 30, std::nullopt, {100, 50}},
        {pending, 11, std::nullopt, {100, 50}},
        {pending, 10, 10, {100, 50}},
        {acknowledge, 10, std::nullopt, {100, 50, 10}},
        {pending, 5, std::nullopt, {100, 50, 10}},
        {pending, 0, std::nullopt, {100, 50, 10}},
        {observe, 40, std::nullopt, {100, 50}},
        {pending, 10, 10, {100, 50}},
        {observe, 700, std::nullopt, {}},
        {pending, 100, 100, {}},
        {acknowledge, 30, std::nullopt, {100, 50}},
    };
    // One store serves all rows, so each row starts from the state the previous one left.
    auto store = openStore();
    int row = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE("row " + std::to_string(row++));
        const PrinterStatus status = reading(c.remaining);
        if (c.step == acknowledge) {
            runTask(store->acknowledge(status));
        } else if (c.step == observe) {
            runTask(store->observe(status));
        }
        EXPECT_EQ(store->pendingRemaining(status), c.pending);
        // Before the first acknowledge the printer has no set at all, which differs from an empty
        // one, so pending rows that expect an empty list skip this check. The observe row at 700
        // does run it: a refill leaves an empty set behind.
        if (c.step != pending || !c.acknowledged.empty()) {
            EXPECT_EQ(store->acknowledgedFor(printerMediaKey(status)), c.acknowledged);
        }
    }
    runTask(store->whenSaved());
    // Both sides are parsed, so the file's whitespace does not matter. The last row left 100 and
    // 50.
    EXPECT_EQ(nlohmann::json::parse(readFileText(stateFile_)),
              nlohmann::json::parse(R"({"serial:DS620-1":[100,50]})"));
}

TEST_F(MediaWarningsTest, OnlyReliableReadingsCount) {
    struct Case {
        const char* what;
        PrinterStatus status;
    };
    // Each row breaks one condition only. A count of 5 lies below every threshold, so it would be
    // pending if the reading were accepted.
    const Case cases[] = {
        {"offline", printer(false, false, 5, "A")},
        {"error", printer(true, true, 5, "A")},
        {"no count", printer(true, false, std::nullopt, "A")},
        {"negative count", printer(true, false, -1, "A")},
    };
    auto store = openStore();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(store->pendingRemaining(c.status), std::nullopt);
        runTask(store->acknowledge(c.status));
        runTask(store->observe(c.status));
        // No set may appear, not even an empty one.
        EXPECT_EQ(store->acknowledgedFor(QStringLiteral("serial:A")), std::nullopt);
    }
    EXPECT_EQ(store->pendingRemaining(std::nullopt), std::nullopt);
    runTask(store->whenSaved());
    // Ignored readings ask for no save, so the state file is never created.
    EXPECT_FALSE(fs::exists(stateFile_));
}

TEST_F(MediaWarningsTest, PrintersAreKeyedBySerialElseByTrimmedLowerCaseName) {
    struct Case {
        PrinterStatus status;
        const char* key;
    };
    // A serial of blanks only counts as missing and falls back to the name, as the last row shows.
    const Case cases[] = {
        {reading(80, " SN-7 \t", "Left"), "serial:SN-7"},
        {reading(80, "", "  DNP DS620 "), "name:dnp ds620"},
        {reading(80, "   ", "Dnp Ds620"), "name:dnp ds620"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(printerMediaKey(c.status), QString::fromUtf8(c.key));
    }

    auto store = openStore();
    runTask(store->acknowledge(reading(80, "", "  DNP DS620 ")));
    EXPECT_EQ(store->pendingRemaining(reading(80, "", "dnp ds620")), std::nullopt)
        << "the same printer under another spelling of its name";
    EXPECT_EQ(store->pendingRemaining(reading(80, "SN-7")), 80) << "another printer";
    // At 40 both 100 and 50 are acknowledged, at 90 only 100; the checks below show that the two
    // serials keep separate sets.
    runTask(store->acknowledge(reading(40, "SN-7")));
    runTask(store->acknowledge(reading(90, "SN-8")));
    EXPECT_EQ(store->acknowledgedFor("serial:SN-7"), (std::vector<int>{100, 50}));
    EXPECT_EQ(store->acknowledgedFor("serial:SN-8"), (std::vector<int>{100}));
    EXPECT_EQ(store->acknowledgedFor("name:dnp ds620"), (std::vector<int>{100}));
}

TEST_F(MediaWarningsTest, AcknowledgementsSurviveARestart) {
    {
        // The inner scope destroys the first store before the file is read and opened again.
        auto store = openStore();
        runTask(store->acknowledge(reading(100)));
    }
    EXPECT_EQ(nlohmann::json::parse(readFileText(stateFile_)),
              nlohmann::json::parse(R"({"serial:DS620-1":[100]})"));
    // No temporary file may stay beside the state file after a save.
    EXPECT_FALSE(fs::exists(stateFile_.string() + ".tmp"));

    auto reopened = openStore();
    // From memory, before anything waited for the load: nothing is acknowledged yet.
    EXPECT_EQ(reopened->pendingRemaining(reading(100)), 100);
    // Used only to wait for the load: 100 is not below the count of 100, so nothing is dropped.
    runTask(reopened->observe(reading(100)));
    EXPECT_EQ(reopened->pendingRemaining(reading(100)), std::nullopt);
    // The file held only 100, so 50 still warns after the restart.
    EXPECT_EQ(reopened->pendingRemaining(reading(50)), 50);
    EXPECT_TRUE(guestFlowLines().isEmpty());
}

TEST_F(MediaWarningsTest, StateFileKeepsOnlyThresholdsUnderTextKeysWithLists) {
    // For printer A, 75 is no threshold, "ten" is no number and the second 100 is a duplicate,
    // which leaves 100 and 10. For C, 50.0 counts as 50 and is kept once. B and D hold no list and
    // get no set, while the empty list of E gives an empty set.
    writeFileText(stateFile_, R"({"serial:A":[100,75,"ten",10,100],"serial:B":"100",)"
                              R"("serial:C":[50.0,50],"serial:D":{"x":[10]},"serial:E":[]})");
    auto store = openStore();
    // Triggers the load through another printer, so the sets under test stay as they were read.
    runTask(store->observe(reading(5, "other")));
    EXPECT_EQ(store->acknowledgedFor("serial:A"), (std::vector<int>{100, 10}));
    EXPECT_EQ(store->acknowledgedFor("serial:B"), std::nullopt);
    EXPECT_EQ(store->acknowledgedFor("serial:C"), (std::vector<int>{50}));
    EXPECT_EQ(store->acknowledgedFor("serial:D"), std::nullopt);
    EXPECT_EQ(store->acknowledgedFor("serial:E"), std::vector<int>{});
    // At 10 all three thresholds apply, and a single missing one is enough to make the count
    // pending.
    EXPECT_EQ(store->pendingRemaining(reading(10, "A")), 10) << "50 is not acknowledged";
    EXPECT_TRUE(mediaWarningLines("load_failed").isEmpty());
}

TEST_F(MediaWarningsTest, AStateFileThatIsNoObjectLoadsNothingButIsStillSaved) {
    // Valid JSON of the wrong shape: it counts as empty rather than as a failed load, so the log
    // stays empty and the next save replaces it.
    writeFileText(stateFile_, "[100, 50]");
    auto store = openStore();
    runTask(store->acknowledge(reading(100)));
    EXPECT_EQ(nlohmann::json::parse(readFileText(stateFile_)),
              nlohmann::json::parse(R"({"serial:DS620-1":[100]})"));
    EXPECT_TRUE(guestFlowLines().isEmpty());
}

TEST_F(MediaWarningsTest, AnUnreadableStateFileIsLoggedOnceAndTheWarningsStartClean) {
    // The first text is JSON cut off in the middle, the second starts with bytes that are not
    // valid UTF-8.
    const std::string broken[] = {"{\"serial:DS620-1\": [100,", "\xff\xfe{}"};
    for (const std::string& text : broken) {
        SCOPED_TRACE(text);
        // Clears the previous round's log, so the count of one below belongs to this round alone.
        fs::remove_all(folder_.path() / "logs");
        writeFileText(stateFile_, text);
        auto store = openStore();
        runTask(store->observe(reading(100)));
        EXPECT_EQ(store->pendingRemaining(reading(100)), 100);
        runTask(store->acknowledge(reading(100)));
        // A further call after the failed load, to show that the failure is not logged again. 100
        // is not below 90, so the acknowledgement stays.
        runTask(store->observe(reading(90)));
        EXPECT_EQ(store->pendingRemaining(reading(100)), std::nullopt);
        EXPECT_EQ(mediaWarningLines("load_failed").size(), 1)
            << guestFlowLines().join("\n").toStdString();
        // The state file's path was found, so the next save replaces the broken file.
        EXPECT_EQ(nlohmann::json::parse(readFileText(stateFile_)),
                  nlohmann::json::parse(R"({"serial:DS620-1":[100]})"));
    }
}

TEST_F(MediaWarningsTest, WithoutAStateFilePathAcknowledgementsHoldInMemory) {
    // The locator itself fails here, so the store never learns a path to save to.
    PrinterMediaWarnings store([]() -> fs::path { throw std::runtime_error("no support folder"); });
    runTask(store.acknowledge(reading(100)));
    EXPECT_EQ(store.pendingRemaining(reading(100)), std::nullopt);
    const QStringList lines = mediaWarningLines("load_failed");
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines[0].endsWith(R"(error="no support folder")")) << lines[0].toStdString();
    // Without a path a save is no failure: only the load is logged, and acknowledge still
    // completes.
    EXPECT_TRUE(mediaWarningLines("save_failed").isEmpty());
}

TEST_F(MediaWarningsTest, AFailedSaveIsLoggedAndTheNextSaveStillRuns) {
    // A regular file stands where the state file's folder should be, so the folder cannot be
    // created and each save fails.
    const fs::path blocker = folder_.path() / "blocker";
    writeFileText(blocker, "a file where the folder should be");
    PrinterMediaWarnings store([file = blocker / kMediaWarningStateFileName] { return file; });
    runTask(store.acknowledge(reading(100)));
    runTask(store.acknowledge(reading(40)));
    // The failed saves do not roll back memory: 100 comes from the first call and 50 from the
    // second.
    EXPECT_EQ(store.acknowledgedFor("serial:DS620-1"), (std::vector<int>{100, 50}));
    EXPECT_EQ(mediaWarningLines("save_failed").size(), 2);
}

TEST_F(MediaWarningsTest, TheLastRequestedStateIsTheLastWritten) {
    auto store = openStore();
    runTask(store->observe(reading(500))); // the load is done from here on
    std::vector<QCoro::Task<>> saves;
    // The tasks are collected before any is waited for, so their saves can overlap on the thread
    // pool.
    saves.push_back(store->acknowledge(reading(100, "A")));
    saves.push_back(store->acknowledge(reading(30, "B")));
    saves.push_back(store->observe(reading(700, "A")));
    saves.push_back(store->acknowledge(reading(9, "C")));
    for (auto& save : saves) {
        runTask(std::move(save));
    }
    // Printer A was refilled at 700 and keeps an empty list, B at 30 has two thresholds and C at 9
    // has all three. An older save finishing late must not overwrite this state. The first observe
    // dropped nothing, so its printer has no entry.
    EXPECT_EQ(
        nlohmann::json::parse(readFileText(stateFile_)),
        nlohmann::json::parse(R"({"serial:A":[],"serial:B":[100,50],"serial:C":[100,50,10]})"));
}

} // namespace
} // namespace mivo::guest
