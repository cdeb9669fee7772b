// The support chat against devcloud's chat page (and a web server of the test's own that answers
// as the test says), in the real web engine: loading, the failed page and its retry, a booth
// without a web view runtime, the booth keyboard round trip with the page, the page messages
// that are ignored, the denied camera and the one web profile of the run.
#include "app/admin/admin_console_fixture.h"
#include "app/admin/support_chat_dialog.h"
#include "app/admin/support_chat_page.h"
#include "app/l10n/app_localizations.h"
#include "app/shell/booth_keyboard_dialog.h"
#include "app/shell/navigator.h"
#include "app/shell/theme.h"
#include "testing/screenshots.h"
#include "testing/shown_widget.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <arpa/inet.h>
#include <atomic>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

// The web engine's own library is built without the sanitizers: a mismatched delete inside it,
// and what it keeps until the process ends, are not this program's.
extern "C" const char* __asan_default_options() {
    return "new_delete_type_mismatch=0";
}
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libQt6WebEngineCore\n";
}

namespace mivo::admin {
namespace {

// Before the web engine starts: Chromium's sandbox cannot run as root (as in the CI container),
// and a fake camera lets the page ask for one.
const bool kEngineFlags = [] {
    if (::geteuid() == 0) {
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    }
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--use-fake-device-for-media-stream");
    return true;
}();

// A web server that answers 404 until it is told to serve the chat page.
class SwitchableSite {
  public:
    explicit SwitchableSite(std::string page) : page_(std::move(page)) {
        server_.Get("/podpora.html", [this](const httplib::Request&, httplib::Response& response) {
            if (serving_) {
                response.set_content(page_, "text/html; charset=utf-8");
            } else {
                response.status = 404;
                response.set_content("missing", "text/plain");
            }
        });
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        while (!server_.is_running()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    ~SwitchableSite() {
        server_.stop();
        thread_.join();
    }
    QString url() const { return QStringLiteral("http://127.0.0.1:%1").arg(port_); }
    void serve() { serving_ = true; }

  private:
    std::string page_;
    std::atomic<bool> serving_{false};
    httplib::Server server_;
    int port_ = 0;
    std::thread thread_;
};

// A port on which nothing listens: one the system just gave out and took back.
int refusedPort() {
    const int socket = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    ::bind(socket, reinterpret_cast<sockaddr*>(&address), sizeof(address));
    ::getsockname(socket, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(socket);
    return ntohs(address.sin_port);
}

class SupportChatTest : public testsupport::AdminConsoleFixture {
  protected:
    SupportChatTest() {
        shell::applyTheme(*qApp);
        home_ = new QWidget;
        navigator_ = std::make_unique<shell::Navigator>(home_);
        EXPECT_TRUE(mivo::testing::showExposed(*navigator_, QSize(1280, 900)));
    }
    ~SupportChatTest() override {
        navigator_.reset();
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    SupportChatEnvironment chatEnvironment(QString site = {}) {
        return SupportChatEnvironment{
            .strings = en(),
            .language = QStringLiteral("en"),
            .timers = *timers_,
            .clock = *clock_,
            .publicSiteUrl = site.isEmpty() ? QString::fromStdString(cloud_.baseUrl()) : site,
            .storageFolder = profileFolder().path() / "webview2",
            .runtimeVersion = {},
        };
    }
    // The tests that need the web engine stop where the build has none.
    void SetUp() override {
        if (!supportChatRuntimeVersion() && !withoutRuntime_) {
            GTEST_SKIP() << "built without a web view";
        }
    }
    SupportChatDialog* open(SupportChatEnvironment env) {
        (void)showSupportChatDialog(home_, std::move(env)); // runs on by itself
        EXPECT_TRUE(QTest::qWaitFor([&] { return dialog() != nullptr; }, 5000));
        return dialog();
    }
    SupportChatDialog* dialog() const {
        for (QDialog* shown : navigator_->dialogs()) {
            if (auto* chat = qobject_cast<SupportChatDialog*>(shown)) {
                return chat;
            }
        }
        return nullptr;
    }
    shell::BoothKeyboardDialog* keyboard() const {
        for (QDialog* shown : navigator_->dialogs()) {
            if (auto* found = qobject_cast<shell::BoothKeyboardDialog*>(shown)) {
                return found;
            }
        }
        return nullptr;
    }
    int keyboards() const {
        int count = 0;
        for (QDialog* shown : navigator_->dialogs()) {
            count += qobject_cast<shell::BoothKeyboardDialog*>(shown) ? 1 : 0;
        }
        return count;
    }
    template <typename T = QWidget>
    T* find(const QString& name) const {
        return mivo::testing::shownChild<T>(*navigator_, name);
    }
    static bool waitFor(const std::function<bool()>& condition, int ms = 20000) {
        return QTest::qWaitFor(condition, ms);
    }
    // Runs a script in the chat page and gives its result.
    QVariant script(const QString& source) {
        return mivo::testing::runTask(dialog()->page()->runScript(source));
    }
    // The devcloud page has loaded, with its chat object and the booth's bridge in place.
    bool pageReady() {
        return waitFor([&] {
            return script(QStringLiteral("!!(window.mivoSupportChat && window.mivoSupportHost)"))
                .toBool();
        });
    }
    QString boxText() {
        return script(QStringLiteral("document.getElementById('box').value")).toString();
    }
    // A hardware key as the platform delivers it to the window.
    void press(int key, const QString& text) {
        QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier, text);
        QApplication::sendEvent(navigator_->windowHandle(), &event);
        QCoreApplication::processEvents();
    }

    // The web profile is the run's: its folder lasts as long as the program.
    static platform::ScopedTempFolder& profileFolder() {
        static platform::ScopedTempFolder folder{"mivo-support-chat"};
        return folder;
    }
    QWidget* home_ = nullptr;
    std::unique_ptr<shell::Navigator> navigator_;
    bool withoutRuntime_ = false;
};

// The one case that runs in a build without the web engine too.
class SupportChatWithoutRuntimeTest : public SupportChatTest {
  protected:
    SupportChatWithoutRuntimeTest() { withoutRuntime_ = true; }
};

TEST_F(SupportChatTest, DevcloudsPageLoadsReadyInTheDialogsSize) {
    SupportChatDialog* chat = open(chatEnvironment());
    ASSERT_NE(chat, nullptr);
    EXPECT_EQ(chat->state(), SupportChatState::ready);
    EXPECT_EQ(chat->width(), SupportChatDialog::kWidth);
    EXPECT_GE(chat->height(), 360);
    EXPECT_LE(chat->height(), 760);
    ASSERT_TRUE(pageReady());
    EXPECT_EQ(script(QStringLiteral("location.pathname + location.search")).toString(),
              QStringLiteral("/podpora.html?lang=en"));
    EXPECT_EQ(chat->state(), SupportChatState::ready);
    EXPECT_NE(find(QStringLiteral("supportChatKeyboardButton")), nullptr);
    EXPECT_EQ(find(QStringLiteral("supportChatRetry")), nullptr);
    EXPECT_EQ(supportChatAddress(QStringLiteral("https://mivobox.example/"), QStringLiteral("cs")),
              QUrl(QStringLiteral("https://mivobox.example/podpora.html?lang=cs")));

    find<QToolButton>(QStringLiteral("supportChatClose"))->click();
    ASSERT_TRUE(waitFor([&] { return dialog() == nullptr; }));
}

TEST_F(SupportChatTest, TheDialogFitsTheWindowItOpensOver) {
    // The dialog measures the window it opens over, whatever the screen's size.
    struct Row {
        QSize window;
        int height;
    };
    for (const Row& row : {Row{QSize(1280, 720), 720 - 48}, Row{QSize(1280, 1000), 760},
                           Row{QSize(1024, 380), 360}}) {
        SCOPED_TRACE(row.window.height());
        navigator_->resize(row.window);
        QApplication::processEvents();
        SupportChatDialog* chat = open(chatEnvironment());
        ASSERT_NE(chat, nullptr);
        EXPECT_EQ(chat->height(), row.height);
        if (row.window == QSize(1280, 720)) {
            ASSERT_TRUE(pageReady());
            mivo::testing::grabScreenshot(*navigator_, row.window, QStringLiteral("admin"),
                                          QStringLiteral("support-chat-1280x720"));
        }
        EXPECT_TRUE(navigator_->rect().contains(chat->geometry())) << chat->geometry().y();
        find<QToolButton>(QStringLiteral("supportChatClose"))->click();
        ASSERT_TRUE(waitFor([&] { return dialog() == nullptr; }));
    }
}

TEST_F(SupportChatTest, AFailedLoadOffersARetryThatReachesThePageOnceItAnswers) {
    const auto page = cloud_.client()->Get("/podpora.html?lang=en");
    ASSERT_TRUE(page);
    SwitchableSite site(page->body);
    struct Row {
        const char* name;
        QString siteUrl;
    };
    for (const Row& row : {Row{"refused", QStringLiteral("http://127.0.0.1:%1").arg(refusedPort())},
                           Row{"404", site.url()}}) {
        SCOPED_TRACE(row.name);
        SupportChatDialog* chat = open(chatEnvironment(row.siteUrl));
        ASSERT_TRUE(waitFor([&] { return chat->state() == SupportChatState::failed; }));
        ASSERT_NE(find(QStringLiteral("supportChatRetry")), nullptr);
        EXPECT_EQ(find<QLabel>(QStringLiteral("supportChatFailedText"))->text(),
                  en().supportChatLoadFailed());
        EXPECT_EQ(find(QStringLiteral("supportChatKeyboardButton")), nullptr);
        if (QString(row.name) == QStringLiteral("404")) {
            mivo::testing::grabScreenshot(*navigator_, QSize(1280, 900), QStringLiteral("admin"),
                                          QStringLiteral("support-chat-failed"));
            // The whole dialog stands inside the window, centred.
            EXPECT_TRUE(navigator_->rect().contains(chat->geometry())) << chat->geometry().y();
            EXPECT_NEAR(chat->geometry().center().x(), 640, 2);
            // Still failing, then answering.
            find<QPushButton>(QStringLiteral("supportChatRetry"))->click();
            ASSERT_TRUE(waitFor([&] { return chat->state() == SupportChatState::failed; }));
            site.serve();
            find<QPushButton>(QStringLiteral("supportChatRetry"))->click();
            ASSERT_TRUE(pageReady());
            EXPECT_EQ(chat->state(), SupportChatState::ready);
        }
        find<QToolButton>(QStringLiteral("supportChatClose"))->click();
        ASSERT_TRUE(waitFor([&] { return dialog() == nullptr; }));
    }
}

// The parent of a process, or 0 when it is gone.
pid_t parentOf(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    const std::string line{std::istreambuf_iterator<char>(stat), std::istreambuf_iterator<char>()};
    const auto end = line.rfind(')');
    return end == std::string::npos ? 0 : pid_t(std::atoi(line.c_str() + end + 4));
}

// The web engine's processes that its zygotes (this program's children) forked: the renderers,
// which keep the zygote's command line.
std::vector<pid_t> rendererProcesses() {
    std::vector<pid_t> found;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) {
            continue;
        }
        const pid_t pid = pid_t(std::stoi(name));
        std::ifstream cmdline(entry.path() / "cmdline", std::ios::binary);
        const std::string arguments{std::istreambuf_iterator<char>(cmdline),
                                    std::istreambuf_iterator<char>()};
        if (arguments.find("QtWebEngineProcess") == std::string::npos ||
            parentOf(pid) == ::getpid()) {
            continue;
        }
        for (pid_t above = parentOf(pid); above > 1; above = parentOf(above)) {
            if (above == ::getpid()) {
                found.push_back(pid);
                break;
            }
        }
    }
    return found;
}

// A renderer that is killed takes only the page: the booth runs on, the dialog shows its
// failure text, and it can be closed.
TEST_F(SupportChatTest, AKilledRendererLeavesTheBoothRunningWithTheFailureText) {
    SupportChatDialog* chat = open(chatEnvironment());
    ASSERT_NE(chat, nullptr);
    ASSERT_TRUE(pageReady());
    const std::vector<pid_t> renderers = rendererProcesses();
    ASSERT_FALSE(renderers.empty()) << "no renderer found";
    for (const pid_t renderer : renderers) {
        ::kill(renderer, SIGKILL);
    }
    ASSERT_TRUE(waitFor([&] { return chat->state() == SupportChatState::failed; }));
    EXPECT_EQ(find<QLabel>(QStringLiteral("supportChatFailedText"))->text(),
              en().supportChatLoadFailed());
    EXPECT_NE(find(QStringLiteral("supportChatRetry")), nullptr);
    find<QToolButton>(QStringLiteral("supportChatClose"))->click();
    ASSERT_TRUE(waitFor([&] { return dialog() == nullptr; }));
}

TEST_F(SupportChatWithoutRuntimeTest, WithoutAWebViewRuntimeTheDialogSaysSoAndOffersNoRetry) {
    SupportChatEnvironment env = chatEnvironment();
    const bool built = supportChatRuntimeVersion().has_value();
    if (built) {
        // A runtime that cannot start: it answers no version.
        env.runtimeVersion = [] { return std::optional<QString>(); };
    }
    SupportChatDialog* chat = open(std::move(env));
    ASSERT_NE(chat, nullptr);
    EXPECT_EQ(chat->state(), SupportChatState::noRuntime);
    EXPECT_EQ(chat->page(), nullptr);
    ASSERT_NE(find<QLabel>(QStringLiteral("supportChatNoRuntimeText")), nullptr);
    EXPECT_EQ(find<QLabel>(QStringLiteral("supportChatNoRuntimeText"))->text(),
              en().supportChatNoRuntime());
    EXPECT_EQ(find(QStringLiteral("supportChatRetry")), nullptr);
    EXPECT_EQ(find(QStringLiteral("supportChatKeyboardButton")), nullptr);
#ifdef MIVO_WEBENGINE_BUILT
    EXPECT_TRUE(built);
#else
    EXPECT_FALSE(built);
#endif
}

TEST_F(SupportChatTest, TheBoothKeyboardTypesIntoThePageAndTextTravelsUnchanged) {
    SupportChatDialog* chat = open(chatEnvironment());
    ASSERT_TRUE(pageReady());
    const QString odd = QStringLiteral("Say \"hi\" \\ it's\nline two </script>");
    script(QStringLiteral("document.getElementById('box').value = ") +
           QString::fromStdString(nlohmann::json(odd.toStdString()).dump()));

    // The page's box is focused: the page asks for the keyboard with its text.
    script(QStringLiteral("document.getElementById('box').dispatchEvent(new FocusEvent('focus'))"));
    ASSERT_TRUE(waitFor([&] { return keyboard() != nullptr; }));
    EXPECT_TRUE(chat->typing());
    EXPECT_EQ(find<QLabel>(QStringLiteral("boothKeyboardTitle"))->text(),
              en().supportChatMessageTitle());
    // A second request while the keyboard is open is ignored.
    script(QStringLiteral("document.getElementById('box').dispatchEvent(new FocusEvent('focus'))"));
    QTest::qWait(300);
    EXPECT_EQ(keyboards(), 1);

    // Typed on the booth keyboard: a quote, a backslash and a line break more.
    press(Qt::Key_QuoteDbl, QStringLiteral("\""));
    press(Qt::Key_Backslash, QStringLiteral("\\"));
    press(Qt::Key_Return, QStringLiteral("\r"));
    press(Qt::Key_Z, QStringLiteral("z"));
    find<QPushButton>(QStringLiteral("boothKeyboardDone"))->click();
    ASSERT_TRUE(waitFor([&] { return !chat->typing(); }));
    EXPECT_EQ(boxText(), odd + QStringLiteral("\"\\\nz"));

    // The header's button reads the page's text; a cancelled keyboard leaves it as it was.
    find<QToolButton>(QStringLiteral("supportChatKeyboardButton"))->click();
    ASSERT_TRUE(waitFor([&] { return keyboard() != nullptr; }));
    press(Qt::Key_A, QStringLiteral("a"));
    find<QPushButton>(QStringLiteral("boothKeyboardCancel"))->click();
    ASSERT_TRUE(waitFor([&] { return !chat->typing(); }));
    EXPECT_EQ(boxText(), odd + QStringLiteral("\"\\\nz"));
}

TEST_F(SupportChatTest, OnlyAKeyboardMapFromThePageOpensTheKeyboard) {
    SupportChatDialog* chat = open(chatEnvironment());
    ASSERT_TRUE(pageReady());
    for (const char* message :
         {"'[1, 2]'", "'\"keyboard\"'", "'not json'", "JSON.stringify({type: 'other', text: 'x'})",
          "JSON.stringify({text: 'x'})"}) {
        SCOPED_TRACE(message);
        script(QStringLiteral("window.mivoSupportHost.postMessage(") + QLatin1String(message) +
               QStringLiteral(")"));
        QTest::qWait(200);
        EXPECT_EQ(keyboard(), nullptr);
        EXPECT_FALSE(chat->typing());
    }
    script(
        QStringLiteral("window.mivoSupportHost.postMessage(JSON.stringify({type: 'keyboard'}))"));
    ASSERT_TRUE(waitFor([&] { return keyboard() != nullptr; }));
    find<QPushButton>(QStringLiteral("boothKeyboardCancel"))->click();
    ASSERT_TRUE(waitFor([&] { return !chat->typing(); }));
}

TEST_F(SupportChatTest, TheCameraIsDeniedAndASecondDialogReusesTheProfile) {
    SupportChatDialog* chat = open(chatEnvironment());
    ASSERT_TRUE(pageReady());
    const QObject* profile = chat->page()->profile();
    script(QStringLiteral("window.cameraAnswer = ''; navigator.mediaDevices.getUserMedia({video: "
                          "true}).then(() => { window.cameraAnswer = 'granted'; }, (e) => { "
                          "window.cameraAnswer = e.name; })"));
    ASSERT_TRUE(waitFor(
        [&] { return !script(QStringLiteral("window.cameraAnswer")).toString().isEmpty(); }));
    EXPECT_EQ(script(QStringLiteral("window.cameraAnswer")).toString(),
              QStringLiteral("NotAllowedError"));
    EXPECT_GE(chat->page()->deniedPermissions(), 1);
    find<QToolButton>(QStringLiteral("supportChatClose"))->click();
    ASSERT_TRUE(waitFor([&] { return dialog() == nullptr; }));

    SupportChatDialog* again = open(chatEnvironment());
    ASSERT_TRUE(pageReady());
    EXPECT_EQ(again->page()->profile(), profile);
}

} // namespace
} // namespace mivo::admin
