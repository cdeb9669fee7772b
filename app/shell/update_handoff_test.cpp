// The installer hand-off across processes: the booth starts the installer detached and exits 0,
// and the installer keeps running after the booth has gone.
#include "platform/child_process.h"
#include "platform/scoped_temp_folder.h"
#include "testing/file_text.h"

#include <QCryptographicHash>
#include <csignal>
#include <gtest/gtest.h>
#include <httplib.h>
#include <thread>

// The POSIX variable holding this process's environment, a null-terminated array of "NAME=value"
// strings. A program has to declare it itself.
extern char** environ;

namespace mivo::shell {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Polls every 20 ms. The condition is tested before the clock, so it is evaluated at least once,
// even with a limit of zero.
bool waitFor(const std::function<bool()>& condition, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end) {
            return false;
        }
        std::this_thread::sleep_for(20ms);
    }
    return true;
}

// Serves a manifest and a shell script as the installer from a local HTTP server, runs the probe
// program as the booth, and then looks at what the script recorded. The script's exec replaces the
// shell with sleep in the same process, so the recorded pid stays valid.
TEST(UpdateHandoffTest, TheInstallerOutlivesTheBoothThatStartedIt) {
    platform::ScopedTempFolder folder{"update-handoff"};
    const fs::path record = folder.path() / "installer";
    fs::create_directories(record);
    // The installer records its pid and its arguments, then keeps running for a while.
    const std::string installer = "#!/bin/sh\necho $$ > '" + (record / "pid").string() +
                                  "'\nprintf '%s\\n' \"$@\" > '" + (record / "args.tmp").string() +
                                  "'\nmv '" + (record / "args.tmp").string() + "' '" +
                                  (record / "args").string() + "'\nexec sleep 30\n";
    // Hashed over exactly the bytes served below, so the manifest's sha256 matches the download.
    const std::string digest =
        QCryptographicHash::hash(QByteArray::fromStdString(installer), QCryptographicHash::Sha256)
            .toHex()
            .toStdString();

    httplib::Server site;
    const int port = site.bind_to_any_port("127.0.0.1");
    ASSERT_GT(port, 0);
    const std::string base = "http://127.0.0.1:" + std::to_string(port);
    // The offered version 1.0.23 is above the 1.0.22 the probe claims to run; an equal one would
    // end the check without an installation.
    site.Get("/download/update-manifest.json",
             [&](const httplib::Request&, httplib::Response& response) {
                 response.set_content(R"({"version":"1.0.23","installerUrl":")" + base +
                                          R"(/download/setup","sha256":")" + digest + R"("})",
                                      "application/json");
             });
    site.Get("/download/setup", [&](const httplib::Request&, httplib::Response& response) {
        response.set_content(installer, "application/octet-stream");
    });
    // listen_after_bind() blocks until stop() is called, so it needs a thread of its own.
    std::thread serving([&] { site.listen_after_bind(); });
    while (!site.is_running()) { // stop() only reaches a running server
        std::this_thread::sleep_for(10ms);
    }

    platform::ChildProcessOptions options;
    options.program = UPDATE_INSTALL_PROBE;
    options.arguments = {base + "/download/update-manifest.json"};
    // Copies the environment except for three folder variables, which are set anew below. rfind
    // with position 0 matches only at the start, so it works as a prefix test.
    for (char** variable = environ; *variable; ++variable) {
        const std::string entry = *variable;
        if (entry.rfind("LOCALAPPDATA=", 0) != 0 && entry.rfind("TMPDIR=", 0) != 0 &&
            entry.rfind("PROGRAMDATA=", 0) != 0) {
            options.environment.push_back(entry);
        }
    }
    // Points the booth's data and temporary folders into the test's own folder, so the marker can
    // be found there and the user's real files stay untouched.
    options.environment.push_back("LOCALAPPDATA=" + (folder.path() / "local").string());
    options.environment.push_back("PROGRAMDATA=" + (folder.path() / "programdata").string());
    options.environment.push_back("TMPDIR=" + folder.path().string());
    // Lets the booth's widgets run without a display.
    options.environment.push_back("QT_QPA_PLATFORM=offscreen");
    platform::ChildProcess booth(options);
    const auto status = booth.wait(60s);
    // The server is stopped and its thread joined before the first fatal assertion after the run:
    // ASSERT_TRUE returns from the test, and destroying a joinable std::thread terminates the
    // program.
    site.stop();
    serving.join();
    ASSERT_TRUE(status) << "the booth did not end";
    EXPECT_TRUE(status->success())
        << status->text() << ": "
        << booth.readToEnd(platform::ChildProcess::Stream::stderrStream, 1s);

    // The script writes args.tmp and renames it to args as its last step before sleeping, so once
    // args exists it is complete and the pid file has been written too.
    ASSERT_TRUE(waitFor([&] { return fs::exists(record / "args"); }, 10s));
    EXPECT_EQ(testing::readFileText(record / "args"),
              "/VERYSILENT\n/SUPPRESSMSGBOXES\n/NORESTART\n/CLOSEAPPLICATIONS\n/MIVORESTART=1\n");
    const pid_t installerPid = std::stoi(testing::readFileText(record / "pid"));
    // Signal 0 delivers nothing and only tests whether the process exists. The booth has already
    // been waited for, so success means that the installer outlived it.
    EXPECT_EQ(::kill(installerPid, 0), 0) << "the installer no longer runs";
    ::kill(installerPid, SIGKILL);
    // The marker must remain after a successful hand-off, since installUpdate cancels it only on
    // failure.
    EXPECT_TRUE(fs::exists(folder.path() / "local" / "Mivobox" / "watchdog" / "update-until.txt"));
}

} // namespace
} // namespace mivo::shell
