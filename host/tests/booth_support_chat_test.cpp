// The support chat of the delivered booth started as root: Chromium's sandbox refuses to start
// its renderer for root, so the booth starts the web engine without it, says so once, and the
// chat opens with its page, from the login screen and from the console, the booth running on.
// The booth runs on a virtual screen of its own and is driven with X input, as an operator
// drives it; devcloud on the build's port serves the chat page. The booth's cloud settings name
// that fixed port, so the whole test runs on a network of its own.
#include "app/shell/auth_session_file.h"
#include "app/shell/mivo_auth_settings.h"
#include "app/shell/mivo_firebase_auth_client.h"
#include "platform/child_process.h"
#include "platform/scoped_temp_folder.h"
#include "testing/own_network.h"
#include "testing/run_task.h"
#include "testing/screenshots.h"
#include "testing/simulated_devices/x_input.h"
#include "testing/virtual_screen.h"

#include <QImage>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using platform::ChildProcess;
using Stream = platform::ChildProcess::Stream;

constexpr char kSandboxLine[] = "mivobox: running as root: the web view starts without its sandbox";
constexpr char kRendererEnded[] = "the web page's renderer ended";

// devcloud on the port the build's cloud settings name, in memory.
class Cloud {
  public:
    Cloud() {
        platform::ChildProcessOptions options;
        options.program = MIVO_DEVCLOUD_PROGRAM;
        options.arguments = {"--port", std::to_string(MIVO_DEVCLOUD_PORT)};
        options.environment = {"PATH=/usr/bin:/bin"};
        options.stdinMode = platform::StreamMode::null;
        process_.emplace(options);
        started_ = process_->readLine(Stream::stdoutStream, 60s).has_value();
    }
    ~Cloud() { process_->terminate(5s); }
    bool started() const { return started_; }

  private:
    std::optional<ChildProcess> process_;
    bool started_ = false;
};

// The environment of a booth on the screen, every folder in the test's own, its first frames
// reported on standard error.
std::vector<std::string> boothEnvironment(const std::string& display, const fs::path& home) {
    std::vector<std::string> environment = mivo::testing::screenEnvironment(display, home);
    // The web view draws through Qt Quick, on X through OpenGL: here Mesa's software renderer
    // on the virtual screen (whose block left at exit the leak check, off below, would report).
    std::erase(environment, std::string("QT_XCB_GL_INTEGRATION=none"));
    for (std::string& variable : environment) {
        if (variable.starts_with("ASAN_OPTIONS=")) {
            // The booth is ended by a signal (its leak check at the end is another test's), and
            // the web engine's own library, built without the sanitizers, frees a few of its
            // blocks with a mismatched delete.
            variable += ":detect_leaks=0:new_delete_type_mismatch=0";
        }
    }
    environment.push_back("MIVOBOX_REPORT_FIRST_FRAMES=1");
    return environment;
}

platform::EnvironmentLookup lookupOf(const std::vector<std::string>& environment) {
    std::map<std::string, std::string> variables;
    for (const std::string& variable : environment) {
        const auto equals = variable.find('=');
        variables[variable.substr(0, equals)] = variable.substr(equals + 1);
    }
    return [variables](const std::string& name) -> std::optional<std::string> {
        const auto found = variables.find(name);
        return found == variables.end() ? std::nullopt : std::optional<std::string>(found->second);
    };
}

// The session file a sign-in on this booth left, written by the booth's own sign-in client: the
// booth then starts on the console.
void signUp(const std::vector<std::string>& environment) {
    mivo::shell::MivoFirebaseAuthClient client(
        mivo::shell::MivoAuthSettings::fromBuild(),
        mivo::shell::AuthSessionFile::forUser(platform::KnownFolders(lookupOf(environment))));
    mivo::testing::runTask(
        client.signUp(QStringLiteral("root-booth@example.test"), QStringLiteral("root-booth-1")));
    client.close();
}

// The delivered booth on the screen, with what it says on standard error.
class Booth {
  public:
    explicit Booth(const std::vector<std::string>& environment) {
        platform::ChildProcessOptions options;
        options.program = MIVOBOX_PROGRAM;
        options.environment = environment;
        options.stdinMode = platform::StreamMode::null;
        options.stdoutMode = platform::StreamMode::null;
        process_.emplace(options);
    }
    ~Booth() { process_->terminate(10s); }

    ChildProcess& process() { return *process_; }
    const std::string& said() const { return said_; }

    // Reads standard error until the booth stamps the first frame of the screen.
    bool waitForFirstFrame(const std::string& screen, std::chrono::seconds timeout) {
        const std::string marker = "mivobox: first frame screen=" + screen + " ";
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (std::chrono::steady_clock::now() < deadline) {
            if (const auto line = process_->readLine(Stream::stderrStream, 500ms)) {
                said_ += *line + "\n";
                if (line->starts_with(marker)) {
                    return true;
                }
            } else if (process_->atEnd(Stream::stderrStream)) {
                return false;
            }
        }
        return false;
    }
    // Reads what the booth said since, without waiting for more.
    const std::string& readSaid() {
        while (const auto line = process_->readLine(Stream::stderrStream, 200ms)) {
            said_ += *line + "\n";
        }
        return said_;
    }

  private:
    std::optional<ChildProcess> process_;
    std::string said_;
};

QImage grab(const std::vector<std::string>& environment, const QString& name) {
    const fs::path shot = mivo::testing::screenshotPath(QStringLiteral("host"), name);
    fs::create_directories(shot.parent_path());
    platform::ChildProcessOptions options;
    options.program = SCREEN_GRAB;
    options.arguments = {shot.string()};
    options.environment = environment;
    options.stdinMode = platform::StreamMode::null;
    ChildProcess grabber(options);
    const auto grabbed = grabber.wait(30s);
    if (!grabbed || !grabbed->success()) {
        ADD_FAILURE() << "no screenshot: " << grabber.readToEnd(Stream::stderrStream, 1s);
        return {};
    }
    return QImage(QString::fromStdString(shot.string()));
}

// The booth's window stands at (10, 10), 1280 by 720, on the 1920 by 1080 screen. The chat
// dialog is 460 wide and 672 high over its middle; inside it, below its header, the web view,
// white, with the page's heading in dark letters at its top left. The dialog's loading spinner
// and its failure's retry button are brand red; neither may show.
const QRect kChatDialog(10 + (1280 - 460) / 2, 10 + (720 - 672) / 2, 460, 672);
const QRect kPageHeading(kChatDialog.x() + 24, kChatDialog.y() + 100, 300, 80);
const QColor kBrandRed(0xEF, 0x3D, 0x4D);

struct ChatLook {
    double white = 0;    // share of the heading's area that is the page's white
    double lettered = 0; // share of it in dark letters
    double red = 0;      // share of the dialog in brand red
};

ChatLook lookOfTheChat(const QImage& image) {
    ChatLook look;
    if (image.isNull()) {
        return look;
    }
    look.white = mivo::testing::shareOfColour(image, kPageHeading, Qt::white, 4);
    int dark = 0;
    for (int y = kPageHeading.top(); y <= kPageHeading.bottom(); ++y) {
        for (int x = kPageHeading.left(); x <= kPageHeading.right(); ++x) {
            dark += image.pixelColor(x, y).lightness() < 90 ? 1 : 0;
        }
    }
    look.lettered = double(dark) / (kPageHeading.width() * kPageHeading.height());
    look.red = mivo::testing::shareOfColour(image, kChatDialog, kBrandRed, 24);
    return look;
}

bool chatPageShown(const ChatLook& look) {
    return look.white > 0.5 && look.lettered > 0.01 && look.red == 0;
}

// Grabs the screen every half second until the chat's page shows, at most a minute.
ChatLook waitForTheChat(const std::vector<std::string>& environment, const QString& name) {
    ChatLook look;
    for (int attempt = 0; attempt < 120; ++attempt) {
        look = lookOfTheChat(grab(environment, name));
        if (chatPageShown(look)) {
            break;
        }
        std::this_thread::sleep_for(500ms);
    }
    return look;
}

void expectTheChatOpen(Booth& booth, const std::vector<std::string>& environment,
                       const QString& name) {
    const ChatLook look = waitForTheChat(environment, name);
    EXPECT_TRUE(chatPageShown(look))
        << "white " << look.white << ", letters " << look.lettered << ", red " << look.red << "\n"
        << booth.readSaid();
    // The page is up for a while, and the booth runs on with it.
    std::this_thread::sleep_for(2s);
    ASSERT_TRUE(booth.process().running()) << booth.readSaid();
    EXPECT_TRUE(chatPageShown(lookOfTheChat(grab(environment, name))));
    const std::string& said = booth.readSaid();
    EXPECT_EQ(said.find(kRendererEnded), std::string::npos) << said;
    const auto sandbox = said.find(kSandboxLine);
    EXPECT_NE(sandbox, std::string::npos) << said;
    EXPECT_EQ(said.find(kSandboxLine, sandbox + 1), std::string::npos) << "said once: " << said;
}

TEST(BoothSupportChatTest, TheChatOpensFromTheLoginScreenAndTheConsoleOfABoothRunAsRoot) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "not root: this is the test of a booth started as root";
    }
    if (!fs::exists("/usr/bin/Xvfb")) {
        GTEST_SKIP() << "Xvfb is not installed (scripts/install-deps.sh installs it)";
    }
    if (!mivo::testing::onOwnNetwork()) {
        std::string output;
        const auto status = mivo::testing::runOnOwnNetwork(output);
        if (!status) {
            GTEST_SKIP() << "no network namespace can be made here (needs unshare)";
        }
        EXPECT_EQ(*status, 0) << output;
        return;
    }
    ASSERT_EQ(std::system("ip link set lo up"), 0);
    const Cloud cloud;
    ASSERT_TRUE(cloud.started()) << "devcloud did not start";
    mivo::testing::VirtualScreen screen;
    ASSERT_FALSE(screen.display().empty()) << "Xvfb did not start";
    setenv("DISPLAY", screen.display().c_str(), 1);
    mivo::simulated::XInput input;

    // No saved session: the login screen, whose chat button sits at its top right.
    platform::ScopedTempFolder loginHome("root-chat-login");
    const std::vector<std::string> loginEnvironment =
        boothEnvironment(screen.display(), loginHome.path());
    {
        Booth booth(loginEnvironment);
        ASSERT_TRUE(booth.waitForFirstFrame("mivoLoginScreen", 180s)) << booth.readSaid();
        std::this_thread::sleep_for(1s);
        input.click(1143, 79);
        expectTheChatOpen(booth, loginEnvironment, QStringLiteral("root-support-chat-login"));
    }

    // Signed in: the console, whose chat is an item of the side bar.
    platform::ScopedTempFolder consoleHome("root-chat-console");
    const std::vector<std::string> consoleEnvironment =
        boothEnvironment(screen.display(), consoleHome.path());
    signUp(consoleEnvironment);
    Booth booth(consoleEnvironment);
    ASSERT_TRUE(booth.waitForFirstFrame("adminServiceScreen", 180s)) << booth.readSaid();
    // The app guide's offer on a first start: "No, thanks".
    std::this_thread::sleep_for(3s);
    input.click(541, 546);
    std::this_thread::sleep_for(1s);
    input.click(132, 600);
    expectTheChatOpen(booth, consoleEnvironment, QStringLiteral("root-support-chat-console"));
}

} // namespace
