// The booth as `scripts/run --simulated` starts it on a machine without a camera, printer or
// card reader: the start-up script itself, pointed at this build's programs, in a fresh state
// folder on a virtual screen, with apt and sudo replaced by fakes that fail when they are called.
// The test drives the window with X input events, as an operator and a guest would.
//
// The booth's cloud settings name devcloud on the fixed port, so the whole run takes place on a
// network of its own (a new network namespace): the port is free there, and nothing of another
// test or of a devcloud started by hand meets it. It also gets a mount namespace of its own, in
// which the machine's serial ports are hidden, as on a machine that has none: the console lists
// only the ports it finds and offers a port field of its own only when it finds none, and the
// simulated card reader's pseudo-terminal is not a port it lists.
#include "platform/child_process.h"
#include "platform/scoped_temp_folder.h"
#include "testing/file_text.h"
#include "testing/qr_reader.h"
#include "testing/screenshots.h"
#include "testing/simulated_devices/x_input.h"
#include "testing/virtual_screen.h"

#include <QImage>
#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <thread>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using platform::ChildProcess;
using Stream = platform::ChildProcess::Stream;

bool onOwnNetwork() {
    const char* own = std::getenv("MIVO_OWN_NETWORK");
    return own != nullptr && std::string(own) == "1";
}

// Runs this test again in new network and mount namespaces; its exit status, or none where no
// namespace can be made (not root).
std::optional<int> runOnOwnNetwork(std::string& output) {
    if (std::system("unshare -n -m true >/dev/null 2>&1") != 0) {
        return std::nullopt;
    }
    platform::ChildProcessOptions options;
    options.program = "/usr/bin/unshare";
    options.arguments = {
        "-n",
        "-m",
        "--propagation",
        "private",
        "--",
        fs::read_symlink("/proc/self/exe").string(),
        std::string("--gtest_filter=") +
            ::testing::UnitTest::GetInstance()->current_test_info()->test_suite_name() + "." +
            ::testing::UnitTest::GetInstance()->current_test_info()->name()};
    for (char** variable = environ; *variable != nullptr; ++variable) {
        options.environment.emplace_back(*variable);
    }
    options.environment.emplace_back("MIVO_OWN_NETWORK=1");
    options.stdinMode = platform::StreamMode::null;
    options.stderrMode = platform::StreamMode::null;
    ChildProcess run(options);
    const auto status = run.wait(20min);
    output = run.readToEnd(Stream::stdoutStream, 1s);
    if (!status) {
        run.kill();
        return -1;
    }
    return status->kind == platform::ExitStatus::Kind::exited ? status->value : -1;
}

// apt-get and sudo first on PATH: each writes down that it was called and fails.
fs::path failingApt(const fs::path& folder) {
    const fs::path bin = folder / "fake-apt";
    fs::create_directories(bin);
    for (const char* program : {"apt-get", "apt", "sudo"}) {
        const fs::path file = bin / program;
        std::ofstream(file) << "#!/bin/sh\necho \"" << program << " $*\" >>\""
                            << (folder / "apt-calls").string() << "\"\nexit 1\n";
        fs::permissions(file, fs::perms::owner_all);
    }
    return bin;
}

// The booth as the script starts it, on the virtual screen, with the environment of a fresh
// user: every folder in the test's own, the programs of this build.
class SimulatedRun {
  public:
    SimulatedRun(const std::string& display, const fs::path& home) : home_(home) {
        std::vector<std::string> environment = mivo::testing::screenEnvironment(display, home);
        for (std::string& variable : environment) {
            if (variable.starts_with("PATH=")) {
                variable = "PATH=" + failingApt(home).string() + ":/usr/sbin:/usr/bin:/sbin:/bin";
            }
            if (variable.starts_with("ASAN_OPTIONS=")) {
                // The booth is ended by a signal; its leak check at the end is another test's.
                variable += ":detect_leaks=0";
            }
        }
        environment.push_back("MIVOBOX_BUILD=" MIVO_BUILD_DIR);
        environment.push_back("MIVOBOX_PRINTS=" + prints().string());
        environment.push_back("MIVOBOX_REPORT_FIRST_FRAMES=1");
        platform::ChildProcessOptions options;
        options.program = "/bin/bash";
        options.arguments = {MIVO_SOURCE_DIR "/scripts/run", "--simulated"};
        options.environment = std::move(environment);
        options.workingFolder = fs::path(MIVO_SOURCE_DIR);
        options.stdinMode = platform::StreamMode::null;
        started_ = std::chrono::steady_clock::now();
        script_.emplace(options);
    }

    fs::path prints() const { return home_ / "prints"; }
    fs::path simulatedFolder() const { return home_ / "state" / "Mivobox" / "simulated"; }
    fs::path aptCalls() const { return home_ / "apt-calls"; }
    ChildProcess& process() { return *script_; }
    const std::string& said() const { return said_; }
    const std::string& errors() const { return errors_; }
    std::chrono::steady_clock::time_point started() const { return started_; }

    // Reads what the script says until a line starts with the text; that line.
    std::optional<std::string> waitForSaid(const std::string& start, std::chrono::seconds timeout) {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (std::chrono::steady_clock::now() < deadline) {
            const auto line = script_->readLine(Stream::stdoutStream, 500ms);
            if (line) {
                said_ += *line + "\n";
                if (line->starts_with(start)) {
                    return line;
                }
            } else if (script_->atEnd(Stream::stdoutStream)) {
                return std::nullopt;
            }
        }
        return std::nullopt;
    }

    // Reads the booth's standard error until it stamps the first frame of the screen.
    bool waitForFirstFrame(const std::string& screen, std::chrono::seconds timeout) {
        const std::string marker = "mivobox: first frame screen=" + screen + " ";
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (std::chrono::steady_clock::now() < deadline) {
            const auto line = script_->readLine(Stream::stderrStream, 500ms);
            if (line) {
                errors_ += *line + "\n";
                if (line->starts_with(marker)) {
                    return true;
                }
            } else if (script_->atEnd(Stream::stderrStream)) {
                return false;
            }
        }
        return false;
    }

  private:
    fs::path home_;
    std::optional<ChildProcess> script_;
    std::string said_;
    std::string errors_;
    std::chrono::steady_clock::time_point started_;
};

// The whole screen as a person sees it, grabbed by a separate program and kept as a screenshot.
QImage grab(const std::string& display, const fs::path& home, const QString& name) {
    const fs::path shot = mivo::testing::screenshotPath(QStringLiteral("simulated_devices"), name);
    fs::create_directories(shot.parent_path());
    platform::ChildProcessOptions options;
    options.program = SCREEN_GRAB;
    options.arguments = {shot.string()};
    options.environment = mivo::testing::screenEnvironment(display, home);
    options.stdinMode = platform::StreamMode::null;
    ChildProcess grabber(options);
    const auto grabbed = grabber.wait(30s);
    if (!grabbed || !grabbed->success()) {
        ADD_FAILURE() << "no screenshot: " << grabber.readToEnd(Stream::stderrStream, 1s);
        return {};
    }
    return QImage(QString::fromStdString(shot.string()));
}

// The finished prints in the folder (a file still being copied ends in ".part"), by name.
std::vector<fs::path> finishedPrints(const fs::path& folder) {
    std::vector<fs::path> prints;
    std::error_code ignored;
    for (const auto& entry : fs::directory_iterator(folder, ignored)) {
        if (entry.path().extension() != ".part") {
            prints.push_back(entry.path());
        }
    }
    std::sort(prints.begin(), prints.end());
    return prints;
}

// Waits up to a minute for the folder to hold more finished prints than `already`; the last one
// by name, or none.
fs::path nextPrint(const fs::path& folder, std::size_t already) {
    for (int wait = 0; wait < 600; ++wait) {
        const std::vector<fs::path> prints = finishedPrints(folder);
        if (prints.size() > already) {
            return prints.back();
        }
        std::this_thread::sleep_for(100ms);
    }
    return {};
}

// Keeps the printed sheet as a screenshot; the QR codes on it.
std::vector<std::string> keepSheet(const fs::path& printed, const QString& name) {
    const QImage sheet(QString::fromStdString(printed.string()));
    if (sheet.isNull()) {
        ADD_FAILURE() << "not an image: " << printed;
        return {};
    }
    sheet.save(QString::fromStdString(
        mivo::testing::screenshotPath(QStringLiteral("simulated_devices"), name).string()));
    return mivo::testing::readQrCodes(sheet);
}

TEST(SimulatedRunTest, AGuestSessionOnSimulatedDevices) {
    if (!onOwnNetwork()) {
        std::string output;
        const auto status = runOnOwnNetwork(output);
        if (!status) {
            GTEST_SKIP() << "no network namespace can be made here (needs root and unshare)";
        }
        EXPECT_EQ(*status, 0) << output;
        return;
    }
    ASSERT_EQ(std::system("ip link set lo up"), 0);
    ASSERT_EQ(std::system("mount -t tmpfs none /sys/class/tty"), 0);
    mivo::testing::VirtualScreen screen;
    ASSERT_FALSE(screen.display().empty()) << "Xvfb did not start";
    setenv("DISPLAY", screen.display().c_str(), 1);
    platform::ScopedTempFolder home("simulated-run");
    SimulatedRun run(screen.display(), home.path());

    // What the script says it started, and where the prints go.
    ASSERT_TRUE(run.waitForSaid("Prints of this run land in", 180s)) << run.said();
    EXPECT_NE(run.said().find("Simulated camera: Canon EOS 2000D"), std::string::npos);
    EXPECT_NE(run.said().find("prints land in " + run.prints().string()), std::string::npos)
        << run.said();
    const std::string readerLine = "Simulated card reader: Waferstar adapter on ";
    const auto readerAt = run.said().find(readerLine);
    ASSERT_NE(readerAt, std::string::npos) << run.said();
    const std::string tty = run.said().substr(readerAt + readerLine.size(),
                                              run.said().find(' ', readerAt + readerLine.size()) -
                                                  readerAt - readerLine.size());
    EXPECT_TRUE(tty.starts_with("/dev/pts/")) << tty;

    ASSERT_TRUE(run.waitForFirstFrame("mivoLoginScreen", 180s)) << run.errors();
    const QImage login = grab(screen.display(), home.path(), QStringLiteral("simulated_login"));
    ASSERT_FALSE(login.isNull());

    // The booth's window stands at (10, 10), 1280 by 720; the points below are on the screen.
    // The operator makes an account on the login screen: "Create a new account", then each field
    // through the booth's keyboard, which takes the typed keys, and Return to close it.
    mivo::simulated::XInput input;
    input.click(944, 587);
    std::this_thread::sleep_for(1s);
    for (const QPoint field : {QPoint(963, 297), QPoint(963, 382), QPoint(963, 468)}) {
        input.click(field.x(), field.y());
        std::this_thread::sleep_for(1s);
        input.type(field.y() == 297 ? "operator@example.test" : "booth-secret-1");
        input.key(mivo::simulated::XInput::kReturn);
        std::this_thread::sleep_for(1s);
    }
    grab(screen.display(), home.path(), QStringLiteral("simulated_sign_up"));
    input.click(944, 538);
    ASSERT_TRUE(run.waitForFirstFrame("adminServiceScreen", 120s)) << run.errors();
    // The app guide's offer on a first start: "No, thanks".
    std::this_thread::sleep_for(3s);
    input.click(541, 546);
    std::this_thread::sleep_for(1s);

    // The card terminal, in Settings, Hardware: its panel is at the foot of the page. The page is
    // built again on every reading of the printer's status and then stands at its top, so each
    // step turns the wheel down and clicks at once. The machine has no ports of its own here, so
    // "Choose the port manually" gives the port field; the reader's tty is typed on the booth's
    // keyboard, the Nayax Core check ticked and the terminal switched on.
    input.click(132, 256);
    std::this_thread::sleep_for(4s);
    const auto onPaymentPanel = [&](int x, int y) {
        input.scroll(560, 200, 100);
        input.click(x, y);
    };
    onPaymentPanel(886, 679);
    std::this_thread::sleep_for(2s);
    onPaymentPanel(1006, 682);
    std::this_thread::sleep_for(1500ms);
    input.type(tty);
    input.key(mivo::simulated::XInput::kReturn);
    std::this_thread::sleep_for(2s);
    onPaymentPanel(807, 472);
    std::this_thread::sleep_for(2s);
    // The switch stands on (brand red), and moves up once the terminal answered on the tty and
    // its readings show above it. A click that met the page while it was being built again is
    // given once more.
    QImage terminal;
    const auto redAt = [&](int y) {
        return mivo::testing::sameColour(terminal.pixelColor(1170, y), QColor(0xEF, 0x3D, 0x4D),
                                         32);
    };
    const auto look = [&] {
        input.scroll(560, 200, 100);
        std::this_thread::sleep_for(500ms);
        terminal = grab(screen.display(), home.path(), QStringLiteral("simulated_card_terminal"));
    };
    for (int attempt = 0; attempt < 3 && (attempt == 0 || !(redAt(376) || redAt(409))); ++attempt) {
        onPaymentPanel(1183, 409);
        std::this_thread::sleep_for(5s);
        look();
    }
    for (int wait = 0; wait < 5 && !redAt(376); ++wait) {
        std::this_thread::sleep_for(2s);
        look();
    }
    ASSERT_TRUE(redAt(376)) << "the terminal is not on and found";

    // Back to the events; a new event, created with its default name; its settings open. It
    // follows the booth's payment setting, which is free.
    input.click(132, 190);
    std::this_thread::sleep_for(3s);
    input.click(1158, 69);
    std::this_thread::sleep_for(2s);
    input.click(816, 440);
    std::this_thread::sleep_for(4s);
    // Templates: the layout gets a QR code, which carries the session's download code.
    input.click(881, 67);
    std::this_thread::sleep_for(4s);
    const QImage templates =
        grab(screen.display(), home.path(), QStringLiteral("simulated_templates"));
    // The row of element buttons moves up once the sync notice above it goes: the QR button is
    // the brand-red pill in its column.
    int qrY = 0;
    for (int y = 300; y < 460 && qrY == 0; ++y) {
        if (mivo::testing::sameColour(templates.pixelColor(372, y), QColor(0xEF, 0x3D, 0x4D), 24)) {
            qrY = y + 20;
        }
    }
    ASSERT_NE(qrY, 0) << "no QR button on the templates area";
    input.click(390, qrY);
    std::this_thread::sleep_for(2s);
    grab(screen.display(), home.path(), QStringLiteral("simulated_layout_with_qr"));
    // Start event: the guest screen, full screen, with the simulated camera's live view.
    input.click(1155, 67);
    std::this_thread::sleep_for(8s);
    const QImage start = grab(screen.display(), home.path(), QStringLiteral("simulated_start"));
    ASSERT_TRUE(mivo::testing::sameColour(start.pixelColor(738, 844), QColor(0x25, 0x63, 0xEB), 24))
        << "no Start button: " << start.pixelColor(738, 844).name().toStdString();
    // The preview lives: the scene has moved a second later.
    std::this_thread::sleep_for(1s);
    const QImage later =
        grab(screen.display(), home.path(), QStringLiteral("simulated_start_later"));
    EXPECT_NE(start.copy(150, 0, 1620, 900), later.copy(150, 0, 1620, 900));

    // A guest session: Start, the countdown, the photo and the result.
    input.click(959, 819);
    std::this_thread::sleep_for(1500ms);
    grab(screen.display(), home.path(), QStringLiteral("simulated_countdown"));
    std::this_thread::sleep_for(10s);
    const QImage result = grab(screen.display(), home.path(), QStringLiteral("simulated_result"));
    const std::vector<std::string> shownCodes = mivo::testing::readQrCodes(result);
    ASSERT_EQ(shownCodes.size(), 1u) << "the result shows no download QR code";
    const std::string page = shownCodes.front();
    EXPECT_TRUE(page.starts_with("http://127.0.0.1:47860/f/")) << page;

    // Print, one copy: the sheet lands in the folder the script named, with the same code on it.
    input.click(1489, 302);
    std::this_thread::sleep_for(3s);
    grab(screen.display(), home.path(), QStringLiteral("simulated_printing"));
    // The copies dialog: one copy, Print.
    input.click(1054, 642);
    const fs::path printed = nextPrint(run.prints(), 0);
    ASSERT_FALSE(printed.empty()) << "nothing printed into " << run.prints();
    EXPECT_EQ(printed.filename(), "print-1.png");
    EXPECT_EQ(keepSheet(printed, QStringLiteral("simulated_printed_sheet")),
              std::vector<std::string>{page});

    // The event now charges at the terminal: Done, the attendant's menu behind the gear, "Open
    // the administration" (the console comes back full screen), the event's default settings,
    // and at their foot "Paid", then "Terminal" as the way the guest pays; the price is the
    // booth's, 50 CZK, after the photo.
    std::this_thread::sleep_for(2s);
    input.click(1489, 824);
    std::this_thread::sleep_for(3s);
    input.click(47, 47);
    std::this_thread::sleep_for(2s);
    input.click(959, 582);
    std::this_thread::sleep_for(4s);
    input.click(468, 57);
    std::this_thread::sleep_for(2s);
    input.scroll(1300, 700, 100);
    std::this_thread::sleep_for(1s);
    input.click(293, 721);
    std::this_thread::sleep_for(2s);
    input.scroll(1300, 700, 100);
    std::this_thread::sleep_for(1s);
    input.click(212, 563);
    std::this_thread::sleep_for(2s);
    input.scroll(1300, 700, 100);
    std::this_thread::sleep_for(1s);
    grab(screen.display(), home.path(), QStringLiteral("simulated_paid_event"));
    input.click(1785, 57);
    std::this_thread::sleep_for(8s);

    // The second guest: the photo, then the payment view offers to pay for the print.
    input.click(959, 819);
    std::this_thread::sleep_for(11500ms);
    grab(screen.display(), home.path(), QStringLiteral("simulated_paid_payment"));
    EXPECT_EQ(finishedPrints(run.prints()).size(), 1u) << "printed before it was paid";
    input.click(1489, 302);
    std::this_thread::sleep_for(2s);
    grab(screen.display(), home.path(), QStringLiteral("simulated_paid_copies"));
    // "Pay 50 CZK": the terminal charges, termsim's reader approves, and the sheet prints.
    input.click(1037, 661);
    const fs::path paid = nextPrint(run.prints(), 1);
    ASSERT_FALSE(paid.empty()) << "the paid session printed nothing into " << run.prints();
    EXPECT_EQ(paid.filename(), "print-2.png");
    std::this_thread::sleep_for(2s);
    grab(screen.display(), home.path(), QStringLiteral("simulated_paid_result"));
    const std::vector<std::string> paidCodes =
        keepSheet(paid, QStringLiteral("simulated_paid_printed_sheet"));
    ASSERT_EQ(paidCodes.size(), 1u) << "the paid sheet carries no download code";
    EXPECT_TRUE(paidCodes.front().starts_with("http://127.0.0.1:47860/f/")) << paidCodes.front();
    EXPECT_NE(paidCodes.front(), page) << "the second session has the first one's code";

    // The booth ends; the simulated devices end with it and take their scheduler along.
    ::kill(run.process().pid(), SIGTERM);
    const auto ended = run.process().wait(30s);
    ASSERT_TRUE(ended.has_value()) << "the booth did not end";
    const fs::path env = run.simulatedFolder() / "devices.env";
    for (int wait = 0; wait < 100 && fs::exists(env); ++wait) {
        std::this_thread::sleep_for(100ms);
    }
    EXPECT_FALSE(fs::exists(env)) << "the simulated devices outlived the booth";
    EXPECT_FALSE(fs::exists(run.aptCalls())) << mivo::testing::readFileText(run.aptCalls());
}

} // namespace
