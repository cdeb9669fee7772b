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
#include "testing/own_network.h"
#include "testing/qr_reader.h"
#include "testing/screenshots.h"
#include "testing/simulated_devices/x_input.h"
#include "testing/virtual_screen.h"

#include <QColor>
#include <QImage>
#include <QPoint>
#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iostream>
#include <optional>
#include <thread>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using platform::ChildProcess;
using Stream = platform::ChildProcess::Stream;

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

// devcloud outlives the booth, as the script means it to for a person's next start; the test's
// own is ended through the script's pidfile when the test ends, however it ends.
class DevcloudStop {
  public:
    explicit DevcloudStop(fs::path pidfile) : pidfile_(std::move(pidfile)) {}
    DevcloudStop(const DevcloudStop&) = delete;
    DevcloudStop& operator=(const DevcloudStop&) = delete;
    ~DevcloudStop() {
        pid_t pid = 0;
        if (!(std::ifstream(pidfile_) >> pid) || pid <= 0) {
            return;
        }
        // Only while the number is still a devcloud's: it may belong to another process now.
        const fs::path process = fs::path("/proc") / std::to_string(pid);
        const auto running = [&] {
            return mivo::testing::readFileText(process / "cmdline").find("devcloud") !=
                   std::string::npos;
        };
        if (!running()) {
            return;
        }
        ::kill(pid, SIGTERM);
        for (int wait = 0; wait < 100 && running(); ++wait) {
            std::this_thread::sleep_for(100ms);
        }
        if (running()) {
            ::kill(pid, SIGKILL);
        }
    }

  private:
    fs::path pidfile_;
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

// The guest's Start button, lit once the camera is ready, where the booth's default design puts
// it at 1920x1080.
constexpr QPoint kStartButton{738, 844};
// The result's pay button while the print is to be paid, lit in the same colour.
constexpr QPoint kPayButton{1489, 302};
const QColor kLitButton{0x25, 0x63, 0xEB};

// A chosen segment of the console's segmented controls; "Paid" among the event's payment modes
// once the settings are turned to their foot (a point above its label); the column in which
// every such control's first segment lies.
const QColor kChosenSegment{0xB3, 0x2E, 0x3A};
constexpr QPoint kPaidSegment{293, 705};
constexpr int kFirstSegmentColumn = 70;

bool lit(const QImage& shot, QPoint point) {
    return !shot.isNull() && mivo::testing::sameColour(shot.pixelColor(point), kLitButton, 24);
}

// Grabs the screen once a second until it shows what `shown` looks for, at most a minute: the
// booth may take longer on a loaded machine to ready its camera or to finish a photo.
template <typename Shown>
QImage grabOnce(const std::string& display, const fs::path& home, const QString& name,
                Shown shown) {
    QImage shot;
    for (int attempt = 0; attempt < 60; ++attempt) {
        shot = grab(display, home, name);
        if (shown(shot)) {
            break;
        }
        std::this_thread::sleep_for(1s);
    }
    return shot;
}

// The booth's guest-flow log of this run without its preview lines, the last ones: what the
// guest screen did, for a failure's message.
std::string guestFlow(const fs::path& home) {
    const std::string log =
        mivo::testing::readFileText(home / "state" / "Mivobox" / "guest-flow.log");
    std::vector<std::string> lines;
    std::size_t at = 0;
    while (at < log.size()) {
        const std::size_t end = std::min(log.find('\n', at), log.size());
        const std::string line = log.substr(at, end - at);
        if (line.find("preview_frame") == std::string::npos) {
            lines.push_back(line);
        }
        at = end + 1;
    }
    std::string last;
    for (std::size_t index = lines.size() > 30 ? lines.size() - 30 : 0; index < lines.size();
         ++index) {
        last += lines[index] + "\n";
    }
    return last;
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
    if (!mivo::testing::onOwnNetwork()) {
        std::string output;
        const auto status = mivo::testing::runOnOwnNetwork(output);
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
    const DevcloudStop devcloudStop(home.path() / "state" / "Mivobox" / "devcloud" /
                                    "devcloud.pid");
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
    std::this_thread::sleep_for(4s);
    const QImage start = grabOnce(screen.display(), home.path(), QStringLiteral("simulated_start"),
                                  [](const QImage& shot) { return lit(shot, kStartButton); });
    ASSERT_TRUE(lit(start, kStartButton))
        << "no Start button: " << start.pixelColor(kStartButton).name().toStdString();
    // The preview lives: the scene has moved a second later.
    std::this_thread::sleep_for(1s);
    const QImage later =
        grab(screen.display(), home.path(), QStringLiteral("simulated_start_later"));
    EXPECT_NE(start.copy(150, 0, 1620, 900), later.copy(150, 0, 1620, 900));

    // A guest session: Start, the countdown, the photo and the result.
    input.click(959, 819);
    std::this_thread::sleep_for(1500ms);
    grab(screen.display(), home.path(), QStringLiteral("simulated_countdown"));
    std::this_thread::sleep_for(8s);
    const QImage result =
        grabOnce(screen.display(), home.path(), QStringLiteral("simulated_result"),
                 [](const QImage& shot) { return mivo::testing::readQrCodes(shot).size() == 1; });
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
    input.click(kPaidSegment.x(), kPaidSegment.y() + 16);
    std::this_thread::sleep_for(2s);
    // "Paid" stands chosen in the brand's dark red; the way the guest pays appears below it, its
    // first choice ("QR code") chosen in the same colour and "Terminal" beside it. Each click is
    // looked at, and given again where it met the page while it was built again.
    QImage settings;
    const auto chosen = [&](QPoint at) {
        return mivo::testing::sameColour(settings.pixelColor(at), kChosenSegment, 32);
    };
    const auto lookAtSettings = [&] {
        settings = grab(screen.display(), home.path(), QStringLiteral("simulated_paid_event"));
    };
    lookAtSettings();
    for (int attempt = 0; attempt < 3 && !chosen(kPaidSegment); ++attempt) {
        input.scroll(1300, 700, 100);
        std::this_thread::sleep_for(1s);
        input.click(kPaidSegment.x(), kPaidSegment.y() + 16);
        std::this_thread::sleep_for(2s);
        lookAtSettings();
    }
    ASSERT_TRUE(chosen(kPaidSegment))
        << "\"Paid\" is not chosen: " << settings.pixelColor(kPaidSegment).name().toStdString();
    const std::optional<QPoint> terminalSegment = [&]() -> std::optional<QPoint> {
        for (int y = kPaidSegment.y() + 30; y < settings.height() - 20; ++y) {
            if (!chosen(QPoint(kFirstSegmentColumn, y))) {
                continue;
            }
            // The chosen QR segment's right edge, then the middle of the one beside it.
            int x = kFirstSegmentColumn;
            while (x < settings.width() - 1 && chosen(QPoint(x, y))) {
                ++x;
            }
            return QPoint(x + 50, y + 2);
        }
        return std::nullopt;
    }();
    ASSERT_TRUE(terminalSegment.has_value()) << "no way to pay is offered below \"Paid\"";
    for (int attempt = 0; attempt < 3 && !chosen(*terminalSegment); ++attempt) {
        input.click(terminalSegment->x(), terminalSegment->y() + 14);
        std::this_thread::sleep_for(2s);
        lookAtSettings();
    }
    ASSERT_TRUE(chosen(*terminalSegment))
        << "\"Terminal\" is not chosen at " << terminalSegment->x() << "," << terminalSegment->y();
    input.click(1785, 57);
    std::this_thread::sleep_for(4s);
    const QImage paidStart =
        grabOnce(screen.display(), home.path(), QStringLiteral("simulated_paid_start"),
                 [](const QImage& shot) { return lit(shot, kStartButton); });
    ASSERT_TRUE(lit(paidStart, kStartButton))
        << "no Start button: " << paidStart.pixelColor(kStartButton).name().toStdString();

    // The second guest: the photo, then the payment view offers to pay for the print. The guest
    // screen logs each Start it takes; on a loaded machine a tap on the lit button has gone by
    // untaken about once in ten runs, and a guest would tap again: so does the test, and says so.
    const auto startsTaken = [&] {
        const std::string log =
            mivo::testing::readFileText(home.path() / "state" / "Mivobox" / "guest-flow.log");
        std::size_t count = 0;
        for (std::size_t at = log.find("begin_session requested"); at != std::string::npos;
             at = log.find("begin_session requested", at + 1)) {
            ++count;
        }
        return count;
    };
    const std::size_t startsBefore = startsTaken();
    input.click(959, 819);
    for (int tap = 1; tap <= 3; ++tap) {
        bool taken = false;
        for (int wait = 0; wait < 100 && !taken; ++wait) {
            std::this_thread::sleep_for(100ms);
            taken = startsTaken() > startsBefore;
        }
        if (taken || tap == 3) {
            break;
        }
        std::cout << "The paid session's Start tap was not taken; tapping again.\n"
                  << guestFlow(home.path()) << std::endl;
        input.click(959, 819);
    }
    std::this_thread::sleep_for(6s);
    const QImage payment =
        grabOnce(screen.display(), home.path(), QStringLiteral("simulated_paid_payment"),
                 [](const QImage& shot) { return lit(shot, kPayButton); });
    ASSERT_TRUE(lit(payment, kPayButton))
        << "no pay button: " << payment.pixelColor(kPayButton).name().toStdString() << "\n"
        << guestFlow(home.path());
    EXPECT_EQ(finishedPrints(run.prints()).size(), 1u) << "printed before it was paid";
    input.click(kPayButton.x(), kPayButton.y());
    std::this_thread::sleep_for(2s);
    grab(screen.display(), home.path(), QStringLiteral("simulated_paid_copies"));
    // "Pay 50 CZK": the terminal charges, termsim's reader approves, and the sheet prints.
    input.click(1037, 661);
    const fs::path paid = nextPrint(run.prints(), 1);
    grab(screen.display(), home.path(), QStringLiteral("simulated_paid_result"));
    ASSERT_FALSE(paid.empty()) << "the paid session printed nothing into " << run.prints() << "\n"
                               << guestFlow(home.path());
    EXPECT_EQ(paid.filename(), "print-2.png");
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
