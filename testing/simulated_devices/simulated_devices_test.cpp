// The simulated devices' print scheduler, run as root: its filters run as "lp", so it keeps its
// folder under the devices' folder only where "lp" can pass through every folder on the way down,
// and says where it went instead. The program is started as scripts/run starts it.
#include "platform/child_process.h"
#include "platform/scoped_temp_folder.h"
#include "testing/file_text.h"

#include <chrono>
#include <csignal>
#include <filesystem>
#include <grp.h>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using platform::ChildProcess;
using Stream = platform::ChildProcess::Stream;

struct Placement {
    const char* name;
    fs::perms above;     // the folder above the devices' folder
    bool ownedByLpGroup; // that folder's group is "lp"'s own
    bool kept;           // the scheduler stays under the devices' folder
};

// The value of NAME in the devices' env file.
std::string envValue(const fs::path& file, const std::string& name) {
    const std::string text = mivo::testing::readFileText(file);
    const std::string key = name + "=";
    const auto at = text.find(key);
    if (at == std::string::npos) {
        return {};
    }
    const auto end = text.find('\n', at);
    return text.substr(at + key.size(), end == std::string::npos ? end : end - at - key.size());
}

TEST(SimulatedDevicesTest, TheSchedulerLivesWhereItsFiltersReachIt) {
    const group* lp = getgrnam("lp");
    if (geteuid() != 0 || lp == nullptr) {
        GTEST_SKIP() << "needs root and a group \"lp\": the filters run as \"lp\" only then";
    }
    using fs::perms;
    const perms open = perms::owner_all | perms::group_exec | perms::others_exec;
    // Others may pass, but "lp" is judged by the group's bits, which shut it out: a check of the
    // bits for others alone would take this folder for reachable.
    const perms othersOnly = perms::owner_all | perms::others_read | perms::others_exec;
    const std::vector<Placement> rows{
        {"open to all", open, false, true},
        {"a home of mode 0700", perms::owner_all, false, false},
        {"open to others but shut to lp's group", othersOnly, true, false},
    };
    for (const Placement& row : rows) {
        SCOPED_TRACE(row.name);
        platform::ScopedTempFolder root("simulated-devices");
        fs::permissions(root.path(), open);
        const fs::path home = root.path() / "home";
        fs::create_directories(home);
        fs::permissions(home, row.above);
        if (row.ownedByLpGroup) {
            ASSERT_EQ(chown(home.c_str(), 0, lp->gr_gid), 0);
        }
        const fs::path folder = home / "simulated";
        fs::create_directories(folder);
        fs::permissions(folder, open);

        platform::ChildProcessOptions options;
        options.program = DEVICES_PROGRAM;
        options.arguments = {"--folder",       folder.string(),
                             "--prints",       (home / "prints").string(),
                             "--fake-gphoto2", FAKE_GPHOTO2};
        options.environment = {"PATH=/usr/sbin:/usr/bin:/sbin:/bin", "TMPDIR=/tmp",
                               "ASAN_OPTIONS=detect_leaks=0"};
        options.stdinMode = platform::StreamMode::null;
        ChildProcess devices(options);
        std::string said;
        for (auto deadline = std::chrono::steady_clock::now() + 120s;
             std::chrono::steady_clock::now() < deadline &&
             said.find("Simulated card reader") == std::string::npos;) {
            if (const auto line = devices.readLine(Stream::stdoutStream, 500ms)) {
                said += *line + "\n";
            } else if (devices.atEnd(Stream::stdoutStream)) {
                break;
            }
        }
        const std::string server = envValue(folder / "devices.env", "CUPS_SERVER");
        ::kill(devices.pid(), SIGTERM);
        const auto ended = devices.wait(60s);
        ASSERT_TRUE(ended.has_value()) << "the simulated devices did not end";
        ASSERT_FALSE(server.empty()) << said << devices.readToEnd(Stream::stderrStream, 1s);
        EXPECT_EQ(server.starts_with((folder / "printer").string() + "/"), row.kept) << server;
        const bool toldWhy =
            said.find("The print scheduler lives in /tmp, not in " + (folder / "printer").string() +
                      ": the print filters run as \"lp\", " + "which cannot pass through " +
                      home.string()) != std::string::npos;
        EXPECT_EQ(toldWhy, !row.kept) << said;
    }
}

} // namespace
