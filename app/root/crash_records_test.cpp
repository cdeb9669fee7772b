// The crash folder, the record a fatal signal leaves there, and its sending at the next start to
// devcloud's error-report collector.
#include "app/devices/error_reporter.h"
#include "app/root/crash_records.h"
#include "devcloud/test_cloud.h"
#include "platform/scoped_temp_folder.h"

#include <QTest>
#include <csignal>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

namespace mivo::root {
namespace {

namespace fs = std::filesystem;

// Gives each test its own temporary folder and a made-up environment in place of the process's.
// Only the two variables named here have values, so the paths under test do not depend on the
// machine.
class CrashRecordsTest : public ::testing::Test {
  protected:
    platform::KnownFolders folders(std::optional<std::string> programData) const {
        return platform::KnownFolders(
            [this, programData](const std::string& name) -> std::optional<std::string> {
                if (name == "PROGRAMDATA") {
                    return programData;
                }
                if (name == "XDG_STATE_HOME") {
                    return (temp_.path() / "state").string();
                }
                return std::nullopt;
            });
    }
    // Looks only below the state folder, so it fits tests that leave PROGRAMDATA unset. The folder
    // must have been prepared first, as the iterator throws when it is missing.
    std::vector<fs::path> records() const {
        std::vector<fs::path> found;
        for (const auto& entry :
             fs::directory_iterator(temp_.path() / "state" / "Mivobox" / "crash-db")) {
            found.push_back(entry.path());
        }
        return found;
    }

    platform::ScopedTempFolder temp_{"crash-records"};
};

TEST_F(CrashRecordsTest,
       TheFolderLiesInTheCommonDataFolderOrTheXdgStateOneAndIsNoneWhenItCannotBeMade) {
    EXPECT_EQ(prepareCrashReportDatabase(folders((temp_.path() / "common").string())),
              temp_.path() / "common" / "Mivobox" / "crash-db");
    EXPECT_TRUE(fs::is_directory(temp_.path() / "common" / "Mivobox" / "crash-db"));
    // Unset, as on Debian: the XDG state folder.
    EXPECT_EQ(prepareCrashReportDatabase(folders(std::nullopt)),
              temp_.path() / "state" / "Mivobox" / "crash-db");
    // A file where the folder goes.
    std::ofstream(temp_.path() / "blocked") << "file";
    // The parent of the wanted folder is a regular file here, so creating the folders below it
    // fails, and that must come back as none instead of an exception.
    EXPECT_EQ(prepareCrashReportDatabase(folders((temp_.path() / "blocked").string())),
              std::nullopt);
}

TEST_F(CrashRecordsTest, AFatalSignalLeavesOneRecordThatTheNextStartSendsAndRemoves) {
    const fs::path database = *prepareCrashReportDatabase(folders(std::nullopt));
    // The signal has to end a process, so a child takes it. The handlers and the record path are
    // set in the child's copy of the program alone.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        recordFatalSignalsIn(database);
        std::raise(SIGABRT);
        // Reached only if the signal did not end the child. It then leaves with a normal exit,
        // which the WIFSIGNALED check catches, and does not go on running the tests as a second
        // process.
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the process still ends by its signal";
    EXPECT_EQ(WTERMSIG(status), SIGABRT);
    ASSERT_EQ(records().size(), 1u);
    // A file that is no record is removed unsent.
    std::ofstream(database / "garbled.crash") << "nothing useful";

    devcloud::TestCloud cloud;
    devices::ErrorReporter reporter(
        devices::ErrorReporterOptions{QString::fromStdString(cloud.errorReportDsn()),
                                      QStringLiteral("mivobox@test"), QStringLiteral("production"),
                                      120},
        std::make_shared<support::SystemClock>());
    // Two files are in the folder, but only the child's record counts as sent; both must be gone
    // afterwards.
    EXPECT_EQ(sendCrashRecords(database, reporter), 1);
    EXPECT_TRUE(records().empty());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !cloud.errorReports().empty(); }, 10000));
    // The first report has arrived by now; the extra wait gives a wrongly sent second one time to
    // show up in the count.
    QTest::qWait(200);
    const auto reports = cloud.errorReports();
    ASSERT_EQ(reports.size(), 1u);
    // Searching the whole dumped report keeps the checks independent of where in it the fields
    // stand.
    const std::string body = reports[0].dump();
    EXPECT_NE(body.find("FatalSignal"), std::string::npos) << body;
    EXPECT_NE(body.find("SIGABRT"), std::string::npos) << body;
    EXPECT_NE(body.find("\"fatal\""), std::string::npos) << body;
}

} // namespace
} // namespace mivo::root
