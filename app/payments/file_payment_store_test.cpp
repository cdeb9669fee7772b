/*
 * Exercises the payment store on real files in a temporary folder, from exact line contents to
 * recovery after a killed writer. The fixture gives each test its own folder and store, and record
 * and journalLine produce the same payment as an object and as text, so either side can check the
 * other. Damaged texts are passed straight to readJournalText or written past the store, as the
 * store itself appends only whole lines. The last test forks a writer, kills it and compares the
 * journal with what the writer had reported.
 */
#include "app/design/errors.h"
#include "app/payments/file_payment_store.h"
#include "platform/known_folders.h"
#include "platform/scoped_temp_folder.h"
#include "testing/data_home_folders.h"
#include "testing/file_text.h"

#include <csignal>
#include <fstream>
#include <gtest/gtest.h>
#include <random>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

namespace mivo::payments {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono;

// Returns the exception's text, or "no error" when nothing was thrown, so a test can compare the
// text or merely require a failure.
std::string errorOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const std::exception& error) {
        return error.what();
    }
    return "no error";
}

// The fixed time, 06:00 UTC on 10 June 2024, must match the updatedAt text in journalLine; the
// comparison of file bytes depends on it.
PaymentTransaction record(std::string id, PaymentJournalStage stage) {
    PaymentTransaction transaction;
    transaction.id = std::move(id);
    transaction.priceMinor = 5000;
    transaction.productId = 1;
    transaction.stage = stage;
    transaction.updatedAt = sys_days{year{2024} / 6 / 10} + 6h;
    return transaction;
}

// Key order and spacing must equal the compact form that append writes. An empty id gives a line
// that is valid JSON but an invalid record.
std::string journalLine(const std::string& id, const char* stage) {
    return R"({"id":")" + id + R"(","priceMinor":5000,"productId":1,"stage":")" + stage +
           R"(","updatedAt":"2024-06-10T06:00:00.000Z","simulation":false,"cutPaper":false})" +
           "\n";
}

class FilePaymentStoreTest : public ::testing::Test {
  protected:
    // Must stand before store_, whose initializer uses its path; members are initialized in the
    // order of declaration.
    platform::ScopedTempFolder folder_{"payment-store"};
    FilePaymentStore store_{folder_.path() / "mivobox" / "payments"};
};

TEST_F(FilePaymentStoreTest, TheFilesLiveInTheApplicationSupportFolder) {
    const platform::KnownFolders folders = mivo::testing::dataHomeFolders(folder_.path());
    EXPECT_EQ(FilePaymentStore::defaultDirectory(folders),
              folder_.path() / "Mivobox" / "mivobox" / "payments");
    EXPECT_EQ(store_.journalFile().filename(), "transactions.jsonl");
    EXPECT_EQ(store_.settingsFile().filename(), "settings.jsonl");
}

TEST_F(FilePaymentStoreTest, WithoutFilesTheDefaultsAndAnEmptyJournal) {
    EXPECT_EQ(store_.loadConfig(), PaymentConfig::defaults());
    EXPECT_EQ(store_.loadConfig().adapter, PaymentAdapter::wafer);
    EXPECT_TRUE(store_.loadJournal().empty());
    // An existing but empty journal takes another path than a missing one: readWholeFile returns
    // an empty string, and readJsonLines returns early before it asks for a final line feed.
    mivo::testing::writeFileText(store_.journalFile(), "");
    EXPECT_TRUE(store_.loadJournal().empty());
}

TEST_F(FilePaymentStoreTest, AppendsExactLinesThatReadBack) {
    store_.append(record("a", PaymentJournalStage::requesting));
    store_.append(record("a", PaymentJournalStage::approved));
    // Compares bytes, so a changed key order or an extra space fails here even if the record still
    // reads back.
    EXPECT_EQ(mivo::testing::readFileText(store_.journalFile()),
              journalLine("a", "requesting") + journalLine("a", "approved"));
    ASSERT_EQ(store_.loadJournal().size(), 2u);
    EXPECT_EQ(store_.loadJournal()[1], record("a", PaymentJournalStage::approved));

    PaymentConfig config;
    config.enabled = true;
    config.port = "/dev/ttyUSB0";
    store_.saveConfig(config);
    EXPECT_EQ(mivo::testing::readFileText(store_.settingsFile()),
              R"({"enabled":true,"port":"/dev/ttyUSB0","priceMinor":5000,"productId":1,)"
              R"("extraPrintPriceMinor":1000,"digitalPriceMinor":4000,"maxPrintCopies":6,)"
              R"("simulation":false,"adapter":"wafer","coreSettingsVerified":false})"
              "\n");
    EXPECT_EQ(store_.loadConfig(), config);
}

TEST_F(FilePaymentStoreTest, SettingsThatBreakARuleAreNotSaved) {
    PaymentConfig config;
    config.enabled = true; // no port
    EXPECT_EQ(errorOf([&] { store_.saveConfig(config); }),
              "Choose the payment terminal serial port.");
    EXPECT_FALSE(fs::exists(store_.settingsFile()));
}

TEST_F(FilePaymentStoreTest, TheLastSettingsLineWinsButEveryLineMustBeJson) {
    // Ends after the priceMinor key, so that adding "5000}" and a line feed completes a settings
    // line.
    const std::string base =
        R"({"enabled":false,"port":"","productId":1,"simulation":false,"priceMinor":)";
    mivo::testing::writeFileText(store_.settingsFile(),
                                 base + "5000}\n" + base + "6000}\n" + base + "7000}\n");
    EXPECT_EQ(store_.loadConfig().priceMinor, 7000);
    // The last line alone would load as 7000, but readJsonLines parses all lines before loadConfig
    // takes the last, so the broken first one fails the read.
    mivo::testing::writeFileText(store_.settingsFile(),
                                 "{broken\n" + base + "6000}\n" + base + "7000}\n");
    EXPECT_NE(errorOf([&] { store_.loadConfig(); }), "no error");
}

// One text and its outcome. An empty error string means that the failure's wording is not checked.
struct ReadCase {
    const char* name;
    std::string text;
    int records;       // -1: the read fails
    const char* error; // the failure's text when it matters
};

// GoogleTest finds this by argument-dependent lookup and shows the short name in place of the
// struct's raw bytes.
void PrintTo(const ReadCase& c, std::ostream* out) {
    *out << c.name;
}

class JournalReadTest : public ::testing::TestWithParam<ReadCase> {};

TEST_P(JournalReadTest, ReadsWholeOrFails) {
    if (GetParam().records >= 0) {
        EXPECT_EQ(readJournalText(GetParam().text).size(),
                  static_cast<std::size_t>(GetParam().records));
        return;
    }
    // The lambda needs no capture because GetParam is a static member function.
    const std::string error = errorOf([] { readJournalText(GetParam().text); });
    EXPECT_NE(error, "no error");
    if (*GetParam().error) {
        EXPECT_EQ(error, GetParam().error);
    }
}

// The third text is complete JSON that lacks only its final line feed, yet it fails: the missing
// line feed marks a write that did not finish. The torn line fails at the same check, before any
// parsing, so both give the same error.
INSTANTIATE_TEST_SUITE_P(
    Texts, JournalReadTest,
    ::testing::Values(
        ReadCase{"two", journalLine("a", "requesting") + journalLine("b", "approved"), 2, ""},
        ReadCase{"emptyLineBetween",
                 journalLine("a", "requesting") + "\n" + journalLine("b", "approved"), 2, ""},
        ReadCase{
            "lastLineWithoutLineFeed",
            journalLine("a", "requesting") +
                journalLine("b", "approved").substr(0, journalLine("b", "approved").size() - 1),
            -1, kUnfinishedWriteText},
        ReadCase{"tornLine", journalLine("a", "requesting") + "{\"id\":\"b\",\"pri", -1,
                 kUnfinishedWriteText},
        ReadCase{"blankLineIsNotSkipped", journalLine("a", "requesting") + "   \n", -1, ""},
        ReadCase{"notAnObject", journalLine("a", "requesting") + "[1]\n", -1, ""},
        ReadCase{"badRecordFailsAll", journalLine("a", "requesting") + journalLine("", "approved"),
                 -1, "Invalid payment journal record."}));

// Payment b ends as completed and drops out. Payment a is still open, and its latest record,
// approved, must be returned rather than the first one.
TEST_F(FilePaymentStoreTest, ReplayFindsTheOneUnfinishedPayment) {
    store_.append(record("a", PaymentJournalStage::requesting));
    store_.append(record("a", PaymentJournalStage::approved));
    store_.append(record("b", PaymentJournalStage::requesting));
    store_.append(record("b", PaymentJournalStage::completed));
    const JournalReplay replay = replayJournal(store_);
    ASSERT_TRUE(replay.current);
    EXPECT_EQ(replay.current->stage, PaymentJournalStage::approved);
    EXPECT_FALSE(replay.blocked);
    EXPECT_EQ(replay.reviewText, kEarlierPaymentReviewText);
}

TEST_F(FilePaymentStoreTest, ReplayBlocksOnTwoUnfinishedOrDamagedFiles) {
    // Nothing is stored yet, so the replay has the defaults, no payment and no review text.
    EXPECT_FALSE(replayJournal(store_).reviewText);

    store_.append(record("a", PaymentJournalStage::requesting));
    store_.append(record("b", PaymentJournalStage::unresolved));
    JournalReplay replay = replayJournal(store_);
    EXPECT_TRUE(replay.blocked);
    EXPECT_FALSE(replay.current);
    EXPECT_EQ(replay.reviewText, kMultipleUnfinishedReviewText);

    // With the two open payments gone, the blocked result below can come only from the settings.
    // Their line is a whole JSON object but lacks the other keys, so it passes readJsonLines and
    // fails in PaymentConfig::fromJson.
    fs::remove(store_.journalFile());
    mivo::testing::writeFileText(store_.settingsFile(), R"({"enabled":true})"
                                                        "\n");
    replay = replayJournal(store_);
    EXPECT_TRUE(replay.blocked);
    EXPECT_FALSE(replay.config);
    EXPECT_EQ(replay.reviewText, kDamagedStorageReviewText);
}

// A writer killed at any moment leaves a journal that reads whole or fails as an unfinished
// write, and keeps every line it had reported written.
TEST_F(FilePaymentStoreTest, AKilledWriterNeverTearsOrLosesAReportedLine) {
    // The fixed seed repeats the sequence of delays, but where each kill lands still depends on
    // scheduling.
    std::mt19937 random(20241219);
    int unfinished = 0;
    for (int round = 0; round < 1000; ++round) {
        const FilePaymentStore store(folder_.path() / ("round-" + std::to_string(round)));
        // The child sends an index through this pipe after each append returns. What it sent stays
        // readable after its death, so the parent learns which lines were promised.
        int reports[2];
        ASSERT_EQ(::pipe(reports), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(reports[0]);
            // The child never leaves this block normally: it runs until killed or ends through
            // _exit, which skips destructors, so it cannot remove the temporary folder that the
            // parent still uses.
            for (int index = 0;; ++index) {
                store.append(
                    record("payment-" + std::to_string(index), PaymentJournalStage::requesting));
                if (::write(reports[1], &index, sizeof index) != sizeof index) {
                    ::_exit(1);
                }
            }
        }
        ::close(reports[1]);
        ::usleep(std::uniform_int_distribution<useconds_t>(0, 3000)(random));
        ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);
        int reported = 0;
        // The parent has closed its own write end and the child is dead, so read returns 0 after
        // the last report and the loop ends. If index 4 came last, reported is 5; without a report
        // it stays 0.
        for (int index; ::read(reports[0], &index, sizeof index) == sizeof index;) {
            reported = index + 1;
        }
        ::close(reports[0]);

        try {
            const auto journal = store.loadJournal();
            // The journal may hold more than was reported, since the kill can fall between an
            // append and its report, but never less.
            ASSERT_GE(journal.size(), static_cast<std::size_t>(reported)) << "round " << round;
            for (std::size_t index = 0; index < journal.size(); ++index) {
                ASSERT_EQ(journal[index].id, "payment-" + std::to_string(index));
            }
        } catch (const design::FormatError& error) {
            ASSERT_STREQ(error.what(), kUnfinishedWriteText) << "round " << round;
            ++unfinished;
            const std::string text = mivo::testing::readFileText(store.journalFile());
            // Keeps the text up to its last line feed. Without one, rfind gives npos, and adding 1
            // wraps to 0, so the text is empty and reads as no records.
            const auto whole = readJournalText(text.substr(0, text.rfind('\n') + 1));
            ASSERT_GE(whole.size(), static_cast<std::size_t>(reported)) << "round " << round;
        }
        fs::remove_all(store.directory());
    }
    // Goes into the test report without being checked, because the number of unfinished rounds
    // depends on timing and may be 0.
    RecordProperty("unfinished_rounds", unfinished);
}

} // namespace
} // namespace mivo::payments
