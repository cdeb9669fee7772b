/*
 * Checks the booth's log writer against real files in a temporary folder, with a manually advanced
 * clock and with breadcrumbs collected in a vector. The fixture pins the time zone, so tests can
 * compare whole lines of text. Two parameterised suites build on it: they lay out a log, with or
 * without backups, make a single write and inspect what is left on disk. The other tests cover the
 * choice and creation of the folder, a write that fails, and the per-area functions that share one
 * process-wide writer.
 */
#include "app/devices/booth_log.h"
#include "platform/scoped_temp_folder.h"
#include "testing/file_text.h"

#include <cstdlib>
#include <ctime>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <sstream>

namespace mivo::devices {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono;

// 2024-02-29T13:05:09.123Z
const support::Clock::TimePoint kInstant = support::Clock::TimePoint(milliseconds(1709211909123));

// GoogleTest builds a new fixture for each test, so the folder, clock and crumbs start fresh. The
// environment belongs to the whole process and has to be put back by hand.
class BoothLogTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The line carries local time; pin the zone so the expected text is known.
        const char* zone = std::getenv("TZ");
        // Copied into a string because the setenv below may invalidate the pointer from getenv;
        // nullopt keeps an unset variable apart from an empty one.
        savedZone_ = zone ? std::optional<std::string>(zone) : std::nullopt;
        setenv("TZ", "Europe/Prague", 1);
        tzset();
    }
    void TearDown() override {
        if (savedZone_) {
            setenv("TZ", savedZone_->c_str(), 1);
        } else {
            unsetenv("TZ");
        }
        // The C library keeps its own zone state, so later tests in this process see the restored
        // variable reliably only after tzset.
        tzset();
    }

    // The breadcrumb callback holds a pointer to this fixture, so a writer must not be used once
    // its test has ended.
    std::shared_ptr<BoothLogWriter> writer() {
        return std::make_shared<BoothLogWriter>(
            folder_.path() / "Mivobox", clock_,
            [this](const Breadcrumb& crumb) { crumbs_.push_back(crumb); });
    }
    // Only composes a path and creates nothing. With an empty name the path ends in a separator,
    // so its parent_path() is the log folder itself.
    fs::path log(const std::string& name) const { return folder_.path() / "Mivobox" / name; }

    platform::ScopedTempFolder folder_{"booth-log"};
    std::shared_ptr<support::ManualClock> clock_ = std::make_shared<support::ManualClock>(kInstant);
    std::vector<Breadcrumb> crumbs_;
    std::optional<std::string> savedZone_;
};

TEST_F(BoothLogTest, LineHoldsLocalTimeEpochMillisecondsAndTheMessage) {
    auto logWriter = writer();
    logWriter->write(QStringLiteral("guest-flow.log"), QStringLiteral("session started"));
    // 1001 microseconds after .123 is .124001: whole milliseconds print three decimals, finer
    // times six, while timestamp_ms drops the odd microsecond.
    clock_->advance(microseconds(1001));
    logWriter->write(QStringLiteral("guest-flow.log"), QStringLiteral("two\nlines"));

    EXPECT_EQ(mivo::testing::readFileText(log("guest-flow.log")),
              "2024-02-29T14:05:09.123 timestamp_ms=1709211909123 session started\n"
              "2024-02-29T14:05:09.124001 timestamp_ms=1709211909124 two\nlines\n");
}

TEST_F(BoothLogTest, EveryLineIsABreadcrumbOfItsArea) {
    auto logWriter = writer();
    logWriter->write(QStringLiteral("guest-flow.log"), QStringLiteral("countdown 3"));
    logWriter->write(QStringLiteral("handled-error.log"), QStringLiteral("operation=x"));

    // ASSERT rather than EXPECT: with fewer than two crumbs the indexing below would run past the
    // end of the vector.
    ASSERT_EQ(crumbs_.size(), 2u);
    EXPECT_EQ(crumbs_[0].message, QStringLiteral("countdown 3"));
    // The category is the file name without ".log" behind the prefix "booth.".
    EXPECT_EQ(crumbs_[0].category, QStringLiteral("booth.guest-flow"));
    EXPECT_EQ(crumbs_[0].level, QStringLiteral("info"));
    EXPECT_EQ(crumbs_[0].timestamp, kInstant);
    EXPECT_EQ(crumbs_[1].category, QStringLiteral("booth.handled-error"));
}

struct RotationCase {
    const char* name;
    std::uintmax_t size;
    bool rotated;
};

class BoothLogRotationTest : public BoothLogTest,
                             public ::testing::WithParamInterface<RotationCase> {};

// The size that counts is the one before the write: at 5242879 bytes the new line is still
// appended, although it carries the file past 5242880.
TEST_P(BoothLogRotationTest, RotatesOnlyALogLongerThanTheLimit) {
    auto logWriter = writer();
    fs::create_directories(log("").parent_path());
    mivo::testing::writeFileText(log("auth.log"), "");
    // resize_file needs an existing file, hence the empty one above, and fills the added length
    // with zero bytes.
    fs::resize_file(log("auth.log"), GetParam().size);

    logWriter->write(QStringLiteral("auth.log"), QStringLiteral("next"));

    const std::string line = "2024-02-29T14:05:09.123 timestamp_ms=1709211909123 next\n";
    if (GetParam().rotated) {
        EXPECT_EQ(mivo::testing::readFileText(log("auth.log")), line);
        EXPECT_EQ(fs::file_size(log("auth.log.1")), GetParam().size);
    } else {
        EXPECT_EQ(fs::file_size(log("auth.log")), GetParam().size + line.size());
        EXPECT_FALSE(fs::exists(log("auth.log.1")));
    }
}

// The boundary is 5 * 1024 * 1024 = 5242880 bytes, tested one byte below, exactly on it and well
// above.
INSTANTIATE_TEST_SUITE_P(Sizes, BoothLogRotationTest,
                         ::testing::Values(RotationCase{"FiveMebibytesLessOneByte", 5242879, false},
                                           RotationCase{"FiveMebibytes", 5242880, true},
                                           RotationCase{"Larger", 6000000, true}),
                         [](const auto& info) { return std::string(info.param.name); });

struct BackupCase {
    const char* name;
    std::map<std::string, std::string> before; // suffix -> content
    std::map<std::string, std::string> after;  // suffix -> content; "" is the log itself
};

class BoothLogBackupTest : public BoothLogTest, public ::testing::WithParamInterface<BackupCase> {};

// The whole folder is compared as a map from suffix to content, so a stray fourth backup fails the
// test just as a missing one does.
TEST_P(BoothLogBackupTest, ShiftsTheBackupsAndKeepsThree) {
    auto logWriter = writer();
    fs::create_directories(log("").parent_path());
    for (const auto& [suffix, content] : GetParam().before) {
        mivo::testing::writeFileText(log("updater.log" + suffix), content);
    }
    // Pad the log past the limit behind a recognisable start.
    {
        // Append mode keeps the "log:" start, giving 5242884 bytes, and the closing brace flushes
        // and closes the file before the writer looks at it.
        std::ofstream out(log("updater.log"), std::ios::binary | std::ios::app);
        out << std::string(5242880, 'x');
    }

    logWriter->write(QStringLiteral("updater.log"), QStringLiteral("fresh"));

    std::map<std::string, std::string> found;
    for (const auto& entry : fs::directory_iterator(log("").parent_path())) {
        const std::string name = entry.path().filename().string();
        std::string content = mivo::testing::readFileText(entry.path());
        // Shortens the padded log to "log:+padding" so that a mismatch prints readably. The fresh
        // line is 57 bytes long and stays under the limit of 64.
        if (content.size() > 64) {
            content = content.substr(0, content.find('x')) + "+padding";
        }
        // "updater.log" has 11 characters, so "updater.log.2" is stored under ".2" and the log
        // itself under "".
        found[name.substr(std::string("updater.log").size())] = content;
    }
    auto expected = GetParam().after;
    expected[""] = "2024-02-29T14:05:09.123 timestamp_ms=1709211909123 fresh\n";
    EXPECT_EQ(found, expected);
}

// With three backups, "three" is dropped and the others move up one number. With .2 missing, "one"
// moves into the gap and "three" can stay at .3.
INSTANTIATE_TEST_SUITE_P(
    Backups, BoothLogBackupTest,
    ::testing::Values(BackupCase{"NoBackupsYet", {{"", "log:"}}, {{".1", "log:+padding"}}},
                      BackupCase{"OneBackup",
                                 {{"", "log:"}, {".1", "one"}},
                                 {{".1", "log:+padding"}, {".2", "one"}}},
                      BackupCase{"ThreeBackupsDropTheOldest",
                                 {{"", "log:"}, {".1", "one"}, {".2", "two"}, {".3", "three"}},
                                 {{".1", "log:+padding"}, {".2", "one"}, {".3", "two"}}},
                      BackupCase{"GapInTheBackups",
                                 {{"", "log:"}, {".1", "one"}, {".3", "three"}},
                                 {{".1", "log:+padding"}, {".2", "one"}, {".3", "three"}}}),
    [](const auto& info) { return std::string(info.param.name); });

// A regular file takes the folder's name, so the folder cannot be created. The write must not
// throw, leaves no breadcrumb for the lost line, and must not replace the file.
TEST_F(BoothLogTest, AFolderThatCannotBeMadeLosesTheLineQuietly) {
    mivo::testing::writeFileText(folder_.path() / "Mivobox", "a file where the folder should be");
    auto logWriter = writer();

    logWriter->write(QStringLiteral("guest-flow.log"), QStringLiteral("lost"));

    EXPECT_TRUE(crumbs_.empty());
    EXPECT_TRUE(fs::is_regular_file(folder_.path() / "Mivobox"));
}

TEST_F(BoothLogTest, MissingParentFoldersAreCreated) {
    // Passes no breadcrumb callback, so this also shows that a write works without one.
    BoothLogWriter deep(folder_.path() / "a" / "b" / "Mivobox", clock_, nullptr);
    deep.write(QStringLiteral("collaboration.log"), QStringLiteral("published"));
    EXPECT_TRUE(fs::exists(folder_.path() / "a" / "b" / "Mivobox" / "collaboration.log"));
}

TEST(BoothLogFolder, IsTheProductFolderOfTheCommonApplicationData) {
    struct Case {
        std::map<std::string, std::string> environment;
        fs::path expected;
    };
    const std::vector<Case> cases = {
        {{{"PROGRAMDATA", "/data/common"}, {"XDG_STATE_HOME", "/x/state"}}, "/data/common/Mivobox"},
        // Unset (normal on Linux), it takes the XDG default rather than the temporary folder.
        {{{"XDG_STATE_HOME", "/x/state"}, {"HOME", "/home/booth"}}, "/x/state/Mivobox"},
        {{{"HOME", "/home/booth"}}, "/home/booth/.local/state/Mivobox"},
    };
    for (const auto& c : cases) {
        // The lookup replaces the real environment, so the result does not depend on the machine;
        // a name absent from the map counts as unset.
        const platform::KnownFolders folders(
            [&](const std::string& name) -> std::optional<std::string> {
                auto it = c.environment.find(name);
                return it == c.environment.end() ? std::nullopt : std::optional(it->second);
            });
        EXPECT_EQ(BoothLogWriter::defaultFolder(folders), c.expected);
    }
}

TEST_F(BoothLogTest, AreaWritersGoThroughTheProcessWriter) {
    // The previous writer is put back before the test ends, because the process-wide one would
    // otherwise keep a callback into a destroyed fixture.
    auto previous = setBoothLogWriter(writer());
    guestFlowLog(QStringLiteral("g"));
    authLog(QStringLiteral("a"));
    healthMonitorLog(QStringLiteral("h"));
    updaterLog(QStringLiteral("u"));
    collaborationLog(QStringLiteral("c"));
    setBoothLogWriter(previous);

    for (const char* name :
         {kGuestFlowLog, kAuthLog, kHealthMonitorLog, kUpdaterLog, kCollaborationLog}) {
        EXPECT_TRUE(fs::exists(log(name))) << name;
    }
    EXPECT_EQ(crumbs_.size(), 5u);
}

} // namespace
} // namespace mivo::devices
