// The booth's start-up in this process, offscreen, on temporary folders, the real native core and
// devcloud: what exists before the root is shown, the login, a sign-up that brings the console
// inside the sync scope, the guest screen the console's builder makes, a locale change and a
// sign-out that keep the root's services, the root's tear-down, and a failing step.
#include "app/admin/admin_service_screen.h"
#include "app/admin/support_chat_page.h"
#include "app/cloud/booth_sync_scope.h"
#include "app/devices/booth_heartbeat.h"
#include "app/devices/error_reporter.h"
#include "app/editor/editor_text_input.h"
#include "app/editor/mpv_video_player.h"
#include "app/guest/guest_booth_screen.h"
#include "app/l10n/booth_locale_controller.h"
#include "app/l10n/booth_locale_scope.h"
#include "app/root/booth_startup.h"
#include "app/root/login_test_driver.h"
#include "app/root/mivobox_app.h"
#include "app/root/root_test_fixture.h"
#include "app/root/startup_failure_screen.h"
#include "app/shell/navigator.h"
#include "app/shell/theme.h"
#include "app/shell/touch_keyboard.h"
#include "app/storage/local_booth_repository.h"
#include "app/tutorial/tutorial_controller.h"
#include "app/tutorial/tutorial_host.h"
#include "app/tutorial/tutorial_layer.h"
#include "testing/file_text.h"
#include "testing/run_task.h"
#include "testing/screenshots.h"

#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPointingDevice>
#include <QPushButton>
#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <string>

namespace mivo::root {
namespace {

namespace fs = std::filesystem;
using mivo::testing::runTask;

class RootStartupTest : public ::testing::Test, protected testing::RootTestBase {
  protected:
    void SetUp() override {
        shell::applyTheme(*qApp);
        for (const char* name : {"XDG_DATA_HOME", "XDG_STATE_HOME", "XDG_CONFIG_HOME",
                                 "LOCALAPPDATA", "PROGRAMDATA", "APPDATA", "HOME"}) {
            const char* value = std::getenv(name);
            saved_.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
        }
        setenv("XDG_DATA_HOME", (temp_.path() / "data").c_str(), 1);
        // The touch-keyboard log's folder is worked out once per process, so the common
        // application data folder is the process's own.
        setenv("XDG_STATE_HOME", processState().path().c_str(), 1);
        setenv("XDG_CONFIG_HOME", (temp_.path() / "config").c_str(), 1);
        setenv("HOME", (temp_.path() / "home").c_str(), 1);
        unsetenv("LOCALAPPDATA");
        unsetenv("PROGRAMDATA");
        unsetenv("APPDATA");
        fs::create_directories(temp_.path() / "home");
        reporter_ = std::make_unique<devices::ErrorReporter>(
            devices::ErrorReporterOptions{QString::fromStdString(cloud_.errorReportDsn()),
                                          QStringLiteral("mivobox@test"),
                                          QStringLiteral("production"), 120},
            clock_);
        devices::setProcessErrorReporter(reporter_.get());
    }
    void TearDown() override {
        // The tour's cards leave their old content to a later deletion; it goes before the root
        // whose clock its mascot reads.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        root_.reset();
        // A sync cycle that was running when its scope went still finishes its local steps on
        // the store; the store lives as long as the process on the booth, here until the end of
        // the test, so the cycle is let end first. A camera recovery of the guest screen may be
        // in its 2 s pause between attempts: it sees its screen gone only when the pause ends.
        QTest::qWait(2500);
        startup_.reset();
        devices::setProcessErrorReporter(nullptr);
        for (const auto& [name, value] : saved_) {
            if (value) {
                setenv(name, value->c_str(), 1);
            } else {
                unsetenv(name);
            }
        }
    }

    static platform::ScopedTempFolder& processState() {
        static platform::ScopedTempFolder folder{"root-state"};
        return folder;
    }

    // The console's first-run offer, answered "No, thanks" once it shows.
    bool declineFirstRunOffer() {
        QWidget* decline = nullptr;
        const bool shown = QTest::qWaitFor(
            [&] {
                decline = root_->findChild<QWidget*>(QStringLiteral("tutorialWelcomeDecline"));
                return decline != nullptr && decline->isVisible();
            },
            10000);
        if (shown) {
            QTest::mouseClick(decline, Qt::LeftButton, {}, decline->rect().center());
            QTest::qWait(100);
        }
        return shown;
    }

    // The touch-keyboard log's lines without their time stamps.
    static QStringList touchLog() {
        QFile file(
            QString::fromStdString(shell::touchKeyboardLogPath(platform::KnownFolders()).string()));
        if (!file.open(QIODevice::ReadOnly)) {
            return {};
        }
        QStringList lines;
        for (const QString& line :
             QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
            lines.append(line.mid(line.indexOf(QLatin1String("] ")) + 2));
        }
        return lines;
    }

    MivoboxAppEnvironment appEnvironment(l10n::BoothLocaleScope& scope,
                                         std::shared_ptr<devices::NativeCoreLibrary> core) {
        MivoboxAppEnvironment environment = MivoboxAppEnvironment::forBooth(scope, std::move(core));
        environment.authSettings = authSettings();
        environment.cloud = AuthGateCloud{QString::fromStdString(cloud_.documentsUrl()),
                                          QString::fromStdString(cloud_.referralFunctionUrl())};
        environment.storageRoot = QString::fromStdString(cloud_.baseUrl());
        environment.bucket = QString::fromStdString(cloud_.settings().bucket);
        environment.uploadEndpoint = QString::fromStdString(cloud_.uploadFunctionUrl());
        environment.update.site.manifestUrl =
            QUrl(QString::fromStdString(cloud_.baseUrl()) + "/download/update-manifest.json");
        // The worker program of the install folder: the fake worker behind its line protocol.
        const fs::path install = temp_.path() / "install";
        fs::create_directories(install);
        fs::create_directories(temp_.path() / "worker-state");
        if (!fs::exists(install / "background_processor")) {
            fs::create_symlink(MIVO_TEST_WORKER, install / "background_processor");
        }
        qputenv("FAKE_WORKER_FOLDER",
                QByteArray::fromStdString((temp_.path() / "worker-state").string()));
        environment.worker.location.installFolder = install;
        environment.worker.logFolder = temp_.path() / "logs";
        return environment;
    }

    // A session that an earlier run's sign-in left in the booth's session file.
    void saveSession() {
        shell::MivoFirebaseAuthClient client(
            authSettings(), shell::AuthSessionFile::forUser(platform::KnownFolders()), clock_);
        runTask(client.signIn(QString::fromStdString(cloud_.account().email),
                              QString::fromStdString(cloud_.account().password)));
    }

    // Runs start-up; what existed when the root was shown is written down then.
    void start() {
        BoothStartupOptions options;
        options.corePath = QStringLiteral(MIVO_TEST_NATIVECORE);
        options.appEnvironment = [this](l10n::BoothLocaleScope& scope,
                                        std::shared_ptr<devices::NativeCoreLibrary> core) {
            return appEnvironment(scope, std::move(core));
        };
        options.showRoot = [this](std::unique_ptr<QWidget> root) {
            atRoot_.editorHook = !editor::editorTextInputIsPlain();
            atRoot_.repository = startup_->repository() != nullptr;
            atRoot_.payments = startup_->paymentController() != nullptr;
            atRoot_.locale = startup_->localeController() != nullptr;
            root_.reset(static_cast<MivoboxApp*>(root.release()));
            root_->resize(1280, 720);
            root_->show();
        };
        options.showFailure = [this](std::unique_ptr<QWidget> notice) {
            failure_.reset(notice.release());
            failure_->resize(1280, 720);
            failure_->show();
        };
        startup_ = std::make_unique<BoothStartup>(std::move(options));
        runTask(startup_->run());
    }

    QWidget* face() const { return root_->authGate()->face(); }
    bool waitForFace(const char* name) const {
        return QTest::qWaitFor(
            [&] { return face() && face()->objectName() == QLatin1String(name); }, 15000);
    }
    admin::AdminServiceScreen* console() const {
        return root_->findChild<admin::AdminServiceScreen*>();
    }
    QImage shot(const QString& name) {
        return mivo::testing::grabScreenshot(*root_, QSize(1280, 720), QStringLiteral("root"),
                                             name);
    }

    void signUp(const QString& email) {
        testing::LoginDriver d(*root_->navigator());
        d.tap(QStringLiteral("loginModeSwitch"));
        d.type(QStringLiteral("loginEmail"), email);
        d.type(QStringLiteral("loginPassword"), QStringLiteral("secret77"));
        d.type(QStringLiteral("loginPasswordConfirm"), QStringLiteral("secret77"));
        d.tap(QStringLiteral("loginSubmit"));
    }

    struct AtRoot {
        bool editorHook = false, repository = false, payments = false, locale = false;
    } atRoot_;
    std::vector<std::pair<const char*, std::optional<std::string>>> saved_;
    std::unique_ptr<devices::ErrorReporter> reporter_;
    std::unique_ptr<BoothStartup> startup_;
    std::unique_ptr<MivoboxApp> root_;
    std::unique_ptr<QWidget> failure_;
};

// Whether a shared library whose file name starts so is mapped into this process.
bool libraryMapped(const std::string& name) {
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line)) {
        const auto slash = line.rfind('/');
        if (slash != std::string::npos && line.compare(slash + 1, name.size(), name) == 0) {
            return true;
        }
    }
    return false;
}

TEST_F(RootStartupTest, LoadsNeitherTheVideoLibraryNorTheWebEngineBeforeTheirFirstUse) {
    const std::string video = "libmpv.so";
    const std::string web = "libQt6WebEngineCore.so";
    start();
    ASSERT_TRUE(waitForFace("mivoLoginScreen"));
    QTest::qWait(100);
    EXPECT_FALSE(libraryMapped(video)) << "at the login screen";
    EXPECT_FALSE(libraryMapped(web)) << "at the login screen";
    // Nor the print spooler's library, although the native core is loaded: nothing prints or
    // asks for a printer before the operator signs in.
    EXPECT_FALSE(libraryMapped("libcups.so")) << "at the login screen";

    signUp(QStringLiteral("first.use@example.test"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return console() != nullptr; }, 15000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return console()->state().loadedOnce(); }, 15000));
    EXPECT_FALSE(libraryMapped(video)) << "with the console open";
    EXPECT_FALSE(libraryMapped(web)) << "with the console open";

    // The first player loads the video library; the first chat's runtime check the web engine.
    const std::unique_ptr<editor::VideoPlayer> player = editor::makeMpvVideoPlayer();
    EXPECT_TRUE(libraryMapped(video));
    EXPECT_TRUE(admin::supportChatRuntimeVersion().has_value());
    EXPECT_TRUE(libraryMapped(web));
}

TEST_F(RootStartupTest, StartsToTheLoginThenTheConsoleInsideTheSyncScopeThenTheGuestScreen) {
    start();
    ASSERT_TRUE(startup_->rootShown());
    EXPECT_TRUE(atRoot_.editorHook);
    EXPECT_TRUE(atRoot_.repository);
    EXPECT_TRUE(atRoot_.payments);
    EXPECT_TRUE(atRoot_.locale);
    EXPECT_EQ(root_->windowTitle(), QStringLiteral("Mivobox"));
    EXPECT_EQ(startup_->paymentInitializations(), 1);
    // Without LOCALAPPDATA the heartbeat lies in the XDG data folder, written once shown.
    const fs::path beat = temp_.path() / "data" / "Mivobox" / "watchdog" / "heartbeat.txt";
    ASSERT_TRUE(root_->heartbeat().file().has_value());
    EXPECT_EQ(*root_->heartbeat().file(), beat);
    EXPECT_TRUE(root_->heartbeat().running());
    EXPECT_TRUE(fs::exists(beat));

    ASSERT_TRUE(waitForFace("mivoLoginScreen"));
    const QImage login = shot(QStringLiteral("startup_login"));
    // The dark backdrop on the left, the light login card on the right.
    EXPECT_LT(QColor(login.pixel(300, 600)).lightness(), 60);
    EXPECT_GT(QColor(login.pixel(940, 450)).lightness(), 200);
    // The support chat is offered on the login screen (and, below, in the console's sidebar).
    auto* loginChat = root_->findChild<QWidget*>(QStringLiteral("loginSupportChat"));
    ASSERT_NE(loginChat, nullptr);
    EXPECT_TRUE(loginChat->isVisibleTo(root_.get()));

    signUp(QStringLiteral("booth.owner@example.test"));
    ASSERT_TRUE(waitForFace("boothSyncScope") || qobject_cast<cloud::BoothSyncScope*>(face()));
    auto* scope = qobject_cast<cloud::BoothSyncScope*>(face());
    ASSERT_NE(scope, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return scope->child() != nullptr; }, 15000));
    ASSERT_NE(console(), nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return requestsTo("/documents/booths/") > 0; }, 15000))
        << "a sync cycle reaches the document database";
    ASSERT_TRUE(QTest::qWaitFor([&] { return console()->state().loadedOnce(); }, 15000));
    // The root's first-run callback: the tour's offer over the new operator's console.
    EXPECT_TRUE(declineFirstRunOffer());
    const QImage consoleShot = shot(QStringLiteral("startup_console"));
    // The console itself, not a dialog over it: the dark sidebar beside the light page.
    EXPECT_LT(QColor(consoleShot.pixel(140, 400)).lightness(), 60);
    EXPECT_GT(QColor(consoleShot.pixel(800, 400)).lightness(), 230);
    auto* sidebarChat = console()->findChild<QWidget*>(QStringLiteral("sidebarSupportChat"));
    ASSERT_NE(sidebarChat, nullptr);
    EXPECT_TRUE(sidebarChat->isEnabled());

    // A change of the operator's language keeps every service the root made.
    devices::MonitoredHardwareClient* hardware = &root_->hardwareClient();
    devices::BoothHeartbeat* heartbeatBefore = &root_->heartbeat();
    admin::AdminServiceScreen* consoleBefore = console();
    // Qt's own texts follow the operator's language.
    EXPECT_NE(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("Cancel"));
    startup_->localeController()->applyAppLanguage(u"de");
    QTest::qWait(50);
    EXPECT_EQ(startup_->localeScope().locale(), QStringLiteral("de"));
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("Abbrechen"));
    EXPECT_EQ(&root_->hardwareClient(), hardware);
    EXPECT_EQ(&root_->heartbeat(), heartbeatBefore);
    EXPECT_EQ(console(), consoleBefore) << "a locale change makes nothing anew";
    EXPECT_EQ(startup_->paymentInitializations(), 1);

    // Starting an event pushes the guest screen that the root's builder makes.
    auto tapNamed = [&](const char* name) {
        auto* widget = root_->findChild<QWidget*>(QLatin1String(name));
        ASSERT_NE(widget, nullptr) << name;
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return widget->isVisible() && widget->isEnabled(); }, 5000))
            << name;
        QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
    };
    tapNamed("newEventButton");
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return root_->findChild<QWidget*>(QStringLiteral("adminNewEventCreate")) != nullptr;
        },
        5000));
    tapNamed("adminNewEventCreate");
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return console()->state().area() == admin::AdminArea::eventDetail; }, 10000));
    tapNamed("startEventButton");
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return qobject_cast<guest::GuestBoothScreen*>(root_->navigator()->currentPage()) !=
                   nullptr;
        },
        10000))
        << console()->state().status().toStdString();
    QTest::qWait(300);
    const QImage guestShot = shot(QStringLiteral("startup_guest"));
    // The guest screen fills the window on black.
    EXPECT_LT(QColor(guestShot.pixel(640, 200)).lightness(), 20);
    EXPECT_LT(QColor(guestShot.pixel(1200, 700)).lightness(), 20);

    // A console the guest screen opens itself is the whole console the root makes: its sidebar
    // offers the support chat and its hardware area is the root's.
    auto* guest = qobject_cast<guest::GuestBoothScreen*>(root_->navigator()->currentPage());
    ASSERT_TRUE(guest->state().environment().adminConsole);
    admin::AdminConsoleInputs inputs = console()->state().inputs();
    inputs.initialView = admin::AdminInitialView::eventDetail;
    std::unique_ptr<QWidget> own(guest->state().environment().adminConsole(inputs));
    auto* whole = qobject_cast<admin::AdminServiceScreen*>(own.get());
    ASSERT_NE(whole, nullptr);
    whole->resize(1280, 720);
    whole->show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return whole->state().loadedOnce(); }, 15000));
    EXPECT_NE(whole->findChild<QWidget*>(QStringLiteral("sidebarSupportChat")), nullptr);
    runTask(whole->state().goToArea(admin::AdminArea::hardware));
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return whole->findChild<QWidget*>(QStringLiteral("hwScreen")) != nullptr; }, 5000))
        << "the hardware area is installed";
    // Its device calls still running answer before the root and its clients go.
    own.reset();
    QTest::qWait(1500);
}

TEST_F(RootStartupTest, SignOutAndInMakeANewAuthScopeAndConsoleOnTheSameClients) {
    saveSession();
    start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return console() != nullptr; }, 15000));
    const auto firstAuth = root_->cloudAuth();
    QPointer<QWidget> firstScope = face();
    QPointer<admin::AdminServiceScreen> firstConsole = console();
    devices::MonitoredHardwareClient* hardware = &root_->hardwareClient();
    cloud::HttpPhotoUploadClient* upload = &root_->uploadClient();
    devices::LocalBackgroundProcessorClient* worker = &root_->workerClient();

    runTask(firstConsole->state().inputs().onSignOut());
    ASSERT_TRUE(waitForFace("mivoLoginScreen"));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(firstScope.isNull());
    EXPECT_TRUE(firstConsole.isNull());

    testing::LoginDriver d(*root_->navigator());
    d.type(QStringLiteral("loginEmail"), QString::fromStdString(cloud_.account().email));
    d.type(QStringLiteral("loginPassword"), QString::fromStdString(cloud_.account().password));
    d.tap(QStringLiteral("loginSubmit"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return console() != nullptr; }, 15000));
    EXPECT_NE(root_->cloudAuth(), firstAuth);
    EXPECT_NE(face(), firstScope.data());
    EXPECT_EQ(&root_->hardwareClient(), hardware);
    EXPECT_EQ(&root_->uploadClient(), upload);
    EXPECT_EQ(&root_->workerClient(), worker);
    EXPECT_EQ(startup_->paymentInitializations(), 1);

    // Tear-down: the heartbeat stops, and the worker that was running is stopped after the root
    // has gone.
    runTask(root_->workerClient().warmUp());
    const fs::path beat = *root_->heartbeat().file();
    const fs::path workerLog = temp_.path() / "logs" / "background-processor.log";
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    root_.reset();
    fs::remove(beat);
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            return mivo::testing::readFileText(workerLog).find("worker_stop pid=") !=
                   std::string::npos;
        },
        10000))
        << mivo::testing::readFileText(workerLog);
    EXPECT_FALSE(fs::exists(beat)) << "the heartbeat writes nothing after the root";
}

TEST_F(RootStartupTest, AfterALanguageChangeAndASignOutTheLoginScreenAndItsResetMailFollowIt) {
    saveSession();
    start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return console() != nullptr; }, 15000));
    declineFirstRunOffer();
    ASSERT_EQ(startup_->localeScope().locale(), QStringLiteral("cs"));

    console()->state().changeAppLanguage(QStringLiteral("en"));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return startup_->localeScope().locale() == QStringLiteral("en"); }, 5000));
    runTask(console()->state().inputs().onSignOut());
    ASSERT_TRUE(waitForFace("mivoLoginScreen"));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    const l10n::AppLocalizations& english = l10n::lookupAppLocalizations(u"en");
    testing::LoginDriver d(*root_->navigator());
    EXPECT_EQ(d.find<QLabel>(QStringLiteral("loginTitle"))->text(), english.authSignInTitle());
    EXPECT_EQ(d.find<QLabel>(QStringLiteral("loginFootnote"))->text(),
              english.authSignInFootnote());
    EXPECT_EQ(d.find<QPushButton>(QStringLiteral("loginForgotPassword"))->text(),
              english.authForgotPassword());
    EXPECT_EQ(d.find<QPushButton>(QStringLiteral("loginModeSwitch"))->text(),
              english.authSwitchToSignUp());
    EXPECT_EQ(d.find<QPushButton>(QStringLiteral("loginSupportChat"))->text(),
              english.supportChatTitle());
    shot(QStringLiteral("login-after-language-change"));

    // The booth keyboard of the e-mail field: the English one, without the Czech accent row.
    d.tap(QStringLiteral("loginEmail"));
    ASSERT_NE(d.keyboard(), nullptr);
    EXPECT_EQ(d.keyboard()->findChild<QWidget*>(QStringLiteral("boothKeyRowAccents")), nullptr);
    d.cancel();

    cloud_.clearJournal();
    d.type(QStringLiteral("loginEmail"), QString::fromStdString(cloud_.account().email));
    d.tap(QStringLiteral("loginForgotPassword"));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const auto mails = cloud_.outbox();
            return std::any_of(mails.begin(), mails.end(),
                               [](const auto& mail) { return mail["kind"] == "PASSWORD_RESET"; });
        },
        10000));
    for (const auto& mail : cloud_.outbox()) {
        if (mail["kind"] == "PASSWORD_RESET") {
            EXPECT_EQ(mail["payload"]["locale"], "en") << mail.dump();
        }
    }
}

TEST_F(RootStartupTest, ADialogOverTheConsoleLiesUnderTheTourAndATouchInItDismissesTheKeyboard) {
    saveSession();
    start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return console() != nullptr; }, 15000));
    declineFirstRunOffer();
    tutorial::boothTutorial().start({tutorial::TutorialChapter::events});
    ASSERT_TRUE(QTest::qWaitFor([&] { return root_->tutorialHost()->layer() != nullptr; }, 5000));

    auto* dialog = new QDialog;
    dialog->setObjectName(QStringLiteral("rootTestDialog"));
    auto* field = new QLineEdit(dialog);
    field->setGeometry(20, 20, 200, 40);
    auto* label = new QLabel(QStringLiteral("Outside the field"), dialog);
    label->setGeometry(20, 100, 200, 40);
    dialog->resize(260, 180);
    QCoro::Task<int> open = root_->navigator()->showDialog(dialog);
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog->isVisible(); }, 5000));

    // The overlay is the host's topmost child, above the navigator that holds the dialog.
    tutorial::TutorialLayer* layer = root_->tutorialHost()->layer();
    ASSERT_TRUE(layer->isVisible());
    const QObjectList& stack = root_->tutorialHost()->children();
    EXPECT_GT(stack.indexOf(layer), stack.indexOf(root_->tutorialHost()->child()));
    EXPECT_TRUE(root_->tutorialHost()->child()->isAncestorOf(dialog));

    field->setFocus();
    ASSERT_TRUE(field->hasFocus());
    const qsizetype before = touchLog().size();
    static QPointingDevice* screen =
        QTest::createTouchDevice(QInputDevice::DeviceType::TouchScreen);
    QWidget* wrapper = root_->tutorialHost()->child();
    const QPoint at = label->mapTo(wrapper, label->rect().center());
    QTest::touchEvent(wrapper, screen).press(0, at);
    QTest::touchEvent(wrapper, screen).move(0, at);
    QTest::touchEvent(wrapper, screen).release(0, at);
    ASSERT_TRUE(QTest::qWaitFor([&] { return touchLog().size() >= before + 5; }, 5000))
        << touchLog().mid(before).join(QLatin1Char('\n')).toStdString() << " in "
        << shell::touchKeyboardLogPath(platform::KnownFolders());
    const QStringList lines = touchLog().mid(before);
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("pointerDown position=")))
        << lines[0].toStdString();
    EXPECT_EQ(lines[1], QStringLiteral("TextInput client cleared on pointerDown"));
    EXPECT_EQ(lines[2], QStringLiteral("TextInput.clearClient sent"));
    EXPECT_EQ(lines[3], QStringLiteral("TextInput.hide sent"));
    EXPECT_TRUE(lines[4].startsWith(QStringLiteral("pointerUp postFrame")))
        << lines[4].toStdString();
    EXPECT_FALSE(field->hasFocus());

    tutorial::boothTutorial().stop();
    dialog->reject();
}

TEST_F(RootStartupTest, AFailingStepShowsNoRootAndSendsOneUnhandledEvent) {
    // The payments folder asks for the reader rehearsal, whose folder cannot be made there: a
    // file stands in its place.
    const fs::path payments = temp_.path() / "data" / "Mivobox" / "mivobox" / "payments";
    fs::create_directories(payments);
    std::ofstream(payments / "wafer-rehearsal.enabled") << "";
    std::ofstream(payments / "wafer-rehearsal") << "not a folder";
    cloud_.clearJournal();
    // The operator chose German on an earlier run.
    storage::LocalBoothRepository::open()->settings().saveAppLanguage(QStringLiteral("de"));
    start();
    EXPECT_FALSE(startup_->rootShown());
    EXPECT_EQ(root_, nullptr);
    EXPECT_EQ(startup_->paymentInitializations(), 0);

    // In the root's place, the failure in the operator's language with the step's own message.
    ASSERT_TRUE(startup_->failure().has_value());
    auto* notice = qobject_cast<StartupFailureScreen*>(failure_.get());
    ASSERT_NE(notice, nullptr);
    const l10n::AppLocalizations& german = l10n::lookupAppLocalizations(u"de");
    EXPECT_EQ(notice->findChild<QLabel*>(QStringLiteral("startupFailureTitle"))->text(),
              german.uiStartupFailedTitle());
    EXPECT_EQ(notice->findChild<QLabel*>(QStringLiteral("startupFailureHint"))->text(),
              german.uiStartupFailedHint());
    EXPECT_FALSE(startup_->failure()->isEmpty());
    EXPECT_EQ(notice->detailLabel()->text(), *startup_->failure());
    EXPECT_EQ(notice->closeButton()->text(), german.uiStartupFailedClose());
    const QImage image = mivo::testing::grabScreenshot(
        *failure_, QSize(1280, 720), QStringLiteral("root"), QStringLiteral("startup-failed"));
    EXPECT_LT(QColor(image.pixel(40, 40)).lightness(), 60) << "the dark backdrop";
    QTest::mouseClick(notice->closeButton(), Qt::LeftButton);
    EXPECT_FALSE(failure_->isVisible()) << "the button closes the window";
    ASSERT_TRUE(QTest::qWaitFor([&] { return !cloud_.errorReports().empty(); }, 10000));
    QTest::qWait(300);
    const auto reports = cloud_.errorReports();
    ASSERT_EQ(reports.size(), 1u);
    const std::string body = reports[0].dump();
    EXPECT_NE(body.find("\"fatal\""), std::string::npos) << body;
    EXPECT_NE(body.find("unhandled"), std::string::npos) << body;
}

} // namespace
} // namespace mivo::root
