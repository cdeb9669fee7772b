/*
 * Prepares the process once, then starts the peers of one booth in the order they depend on each
 * other: the sign-in and the uploads need the cloud program's address, and the payments need the
 * terminal's device path. When the scheduler or the pseudo-terminal cannot start, the constructor
 * stops there and leaves a reason in unavailable_, so a test checks that before it uses any peer.
 * Guest screens are then opened and closed on the running booth, and closing waits for device
 * calls and uploads while the peers they use still exist. The log readers collect what a failed
 * test prints.
 */
#include "app/guest/guest_e2e_booth.h"

#include "app/cloud/cloud_upload_auth.h"
#include "app/devices/booth_log.h"
#include "app/devices/native_hardware_client.h"
#include "app/guest/guest_session_upload.h"
#include "app/payments/native_payment_serial_operations.h"
#include "app/payments/payment_config.h"
#include "app/shell/mivo_firebase_auth_client.h"
#include "app/shell/theme.h"
#include "app/support/clock.h"
#include "app/support/timer_factory.h"
#include "app/tutorial/tutorial_controller.h"
#include "devcloud/settings.h"
#include "platform/memory_pages.h"
#include "testing/run_task.h"

#include <QApplication>
#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <QTest>
#include <fstream>
#include <httplib.h>
#include <sstream>

namespace mivo::guest::testing {

namespace fs = std::filesystem;
using mivo::testing::runTask;

const QColor GuestE2eBooth::kCameraColour(40, 120, 200);
const QColor GuestE2eBooth::kBackgroundColour(30, 170, 60);

namespace {

// These are created once with new and not deleted here, so the folders and the core stay in place
// for later booths of the process. A set realCore also marks the preparation as done.
platform::ScopedTempFolder* processFolder = nullptr;
platform::ScopedTempFolder* temporaryFolder = nullptr;
std::shared_ptr<devices::NativeCoreLibrary>* realCore = nullptr;

// A real JPEG of a camera-like scene: the colour with a lighter band, so that it is a photo the
// codecs work on rather than one flat block.
QByteArray sceneOf(QColor colour, QSize size) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    QPainter painter(&image);
    // The band is the middle third: for a height of 426 it starts at row 142 and is 142 rows high.
    painter.fillRect(QRect(0, size.height() / 3, size.width(), size.height() / 3),
                     colour.lighter(130));
    // Painting has to end before the image is read for encoding.
    painter.end();
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 90);
    return jpeg;
}

void writeBytes(const fs::path& path, const QByteArray& bytes) {
    // The stream is a temporary, so it is closed at the end of the statement and the file is
    // complete when the function returns. An existing file is replaced.
    std::ofstream(path, std::ios::binary).write(bytes.constData(), bytes.size());
}

// The core's gphoto2 runtime: the fake camera's live view sends a real JPEG frame 30 times a
// second, and its still is a real JPEG photo.
void useFakeCamera(const fs::path& runtime) {
    // The folder must not hold a runtime yet, because creating the link throws when one exists.
    // The two version folders stay empty.
    fs::create_directories(runtime / "bin");
    fs::create_directories(runtime / "lib" / "libgphoto2" / "2.5.30");
    fs::create_directories(runtime / "lib" / "libgphoto2_port" / "0.12.1");
    fs::create_symlink(MIVO_FAKE_GPHOTO2, runtime / "bin" / "gphoto2");
    const fs::path frame = runtime / "frame.jpg";
    const fs::path still = runtime / "still.jpg";
    writeBytes(frame, sceneOf(GuestE2eBooth::kCameraColour, QSize(640, 426)));
    writeBytes(still, sceneOf(GuestE2eBooth::kCameraColour, QSize(1800, 1200)));
    // The settings lie beside the link to the program. The two paths go into the JSON unescaped,
    // so the temporary folder's path must hold no quote or backslash.
    std::ofstream(runtime / "bin" / "fake-gphoto2.json")
        << R"({"auto_detect": {"cameras": [{"model": "Canon EOS 2000D"}]},
               "shell": {"preview": {"fps": 30, "jpeg_path": ")"
        << frame.string() << R"("}, "capture": {"jpeg": ")" << still.string() << R"("}}})";
    // prepareProcess calls this before it loads the core, so the variable is in place by then.
    qputenv("TARNWELL_GPHOTO_DIR", QByteArray::fromStdString(runtime.string()));
}

std::string fieldText(const devcloud::Json& object, const char* key) {
    // The key is looked up first because reading a missing key of a const object is undefined. A
    // missing value and one that is not text both give an empty string.
    return object.contains(key) && object[key].is_string() ? object[key].get<std::string>()
                                                           : std::string();
}

} // namespace

// Later calls return at the first check. In the first call the order counts: folders, variables
// and the fake camera are set up before the core is loaded at the end, so the core cannot pick up
// the user's real folders.
void GuestE2eBooth::prepareProcess() {
    if (realCore) {
        return;
    }
    // The allocator as the host sets it at its start.
    platform::returnLargeBlocksWhenFreed();
    processFolder = new platform::ScopedTempFolder("guest-e2e-process");
    // Each variable gets a folder of its own, named after it: HOME points to the folder "HOME"
    // under the process folder.
    for (const char* name : {"HOME", "USERPROFILE", "LOCALAPPDATA", "APPDATA", "PROGRAMDATA",
                             "XDG_DATA_HOME", "XDG_STATE_HOME", "XDG_CONFIG_HOME"}) {
        fs::create_directories(processFolder->path() / name);
        qputenv(name, QByteArray::fromStdString((processFolder->path() / name).string()));
    }
    // The core's gphoto2 shell works in a folder under the temporary folder, the same for every
    // process of the user; booths of tests that run at the same time would take each other's
    // live-view frames and photos there. The scheduler's folder comes under it too, and its
    // filters run as another user (when the tests run as root), who must pass through it.
    temporaryFolder = new platform::ScopedTempFolder("guest-e2e-tmp");
    // Execute permission alone lets other users pass through to a path they know, but not list the
    // folder.
    fs::permissions(temporaryFolder->path(),
                    fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
    qputenv("TMPDIR", QByteArray::fromStdString(temporaryFolder->path().string()));
    // Only the paths of these two files are set here; the files themselves are not created.
    qputenv("MIVOBOX_STUDIO_FLASH_PATH",
            QByteArray::fromStdString((processFolder->path() / "studio-flash.txt").string()));
    qputenv("MIVOBOX_CAMERA_MIRROR_PATH",
            QByteArray::fromStdString((processFolder->path() / "camera-mirror.txt").string()));
    useFakeCamera(processFolder->path() / "gphoto2");
    writeBytes(processFolder->path() / "background.jpg",
               sceneOf(kBackgroundColour, QSize(1800, 1200)));
    realCore = new std::shared_ptr<devices::NativeCoreLibrary>(
        devices::NativeCoreLibrary::load(NATIVECORE_LIBRARY));
}

// The file is written by prepareProcess, which the constructor runs, so the path is valid for any
// booth that exists, even an unavailable one.
QString GuestE2eBooth::backgroundPicture() const {
    return QString::fromStdString((processFolder->path() / "background.jpg").string());
}

// store_ is declared before repository_ and so exists when the repository is opened from it. A
// missing scheduler or pseudo-terminal ends construction with a reason, while other failures, such
// as a refused sign-up, leave as exceptions.
GuestE2eBooth::GuestE2eBooth(const Options& options)
    : repository_(store_.open()), operations_(std::make_shared<devices::BoothOperationRegistry>(
                                      std::make_shared<support::SystemClock>())),
      printers_(std::make_shared<support::SystemClock>()) {
    prepareProcess();
    // The theme the root application sets before its first screen.
    if (auto* application = qobject_cast<QApplication*>(QCoreApplication::instance())) {
        shell::applyTheme(*application);
    }
    // The lookup owns a copy of the store's variables, so these folders come from the temporary
    // store and not from the process environment. A name that is not in the map counts as unset.
    const std::map<std::string, std::string> environment = store_.environment;
    const platform::KnownFolders folders(
        [environment](const std::string& name) -> std::optional<std::string> {
            const auto found = environment.find(name);
            return found == environment.end() ? std::nullopt
                                              : std::optional<std::string>(found->second);
        });
    sessionCodes_ = std::make_unique<storage::SessionCodeStore>(folders);
    prepaid_ = std::make_unique<payments::PrepaidQrSessionStore>(store_.supportFolder());

    const mivo_testing::CupsQueue printer = mivo_testing::ds620Queue();
    auto started = mivo_testing::PrivateCupsd::start(
        {printer}, {{printer.name, mivo_testing::ds620CutterPpdLines()}});
    // Returning here leaves the later peers null. The destructor and the log readers test for
    // that.
    if (!started.cupsd) {
        unavailable_ = "no private cupsd: " + started.whyNot;
        return;
    }
    cupsd_ = std::move(started.cupsd);
    // A machine without pseudo-terminals should make the test skip with a reason, so the exception
    // ends here.
    try {
        mivo::testing::TerminalSimulator::Options terminal;
        terminal.dialect = mivo::testing::TerminalSimulator::Dialect::qibixx;
        terminal_ = std::make_unique<mivo::testing::TerminalSimulator>(terminal);
    } catch (const std::exception& error) {
        unavailable_ = std::string("no pseudo-terminal: ") + error.what();
        return;
    }

    cloud_ = std::make_unique<devcloud::DevCloudProcess>(std::vector<std::string>{
        "--test-control", "--data", cloudData_.path().string(), "--idle-connection-seconds",
        std::to_string(options.cloudIdleConnectionSeconds)});
    // The sign-in needs the cloud program running, and it fills auth_ and uid_, from which a
    // signed-in guest screen gets its upload authorisation.
    signIn(folders);

    // The hardware client shares the process-wide core, but its calls are recorded in this booth's
    // own registry. closeGuestScreen later reads that registry to learn whether calls are still
    // running.
    hardware_ = std::make_unique<devices::MonitoredHardwareClient>(
        std::make_shared<devices::NativeHardwareClient>(*realCore), *operations_, printers_);
    // runTask returns when the selection has finished, so the printer is chosen before a screen
    // can open.
    runTask(hardware_->selectPrinter(QStringLiteral("DP-DS620")));

    cloud::HttpPhotoUploadClient::Config uploads;
    // The bucket is the default of the cloud program's own settings, so both sides name the same
    // one.
    uploads.storageRoot = QString::fromStdString(cloud_->baseUrl());
    uploads.bucket = QString::fromStdString(devcloud::Settings{}.bucket);
    upload_ = std::make_unique<cloud::HttpPhotoUploadClient>(std::move(uploads));

    // The fake worker, found where the booth looks for its worker program; it copies the
    // background picture as the replaced photo.
    const fs::path program = workerFolder_.path() / "install" / "background_processor";
    fs::create_directories(program.parent_path());
    fs::create_symlink(FAKE_BACKGROUND_WORKER, program);
    // These variables hold for the whole process, so two booths alive together would share the
    // folder set last. The destructor removes them once the worker has stopped.
    qputenv("FAKE_WORKER_FOLDER", QByteArray::fromStdString(workerFolder_.path().string()));
    qputenv("FAKE_WORKER_SCENARIO", "copy_background");
    devices::LocalBackgroundProcessorClient::Options worker;
    worker.location.installFolder = workerFolder_.path() / "install";
    worker.logFolder = workerFolder_.path();
    worker_ = std::make_unique<devices::LocalBackgroundProcessorClient>(worker);

    // This comes after the terminal has started, since its device path becomes the payment port.
    openPayments();
}

// The cloud data folder is new for each booth, so no account exists yet. The operator is therefore
// signed up with a direct call first, and the booth's client then signs in with the same address
// and password.
void GuestE2eBooth::signIn(const platform::KnownFolders& folders) {
    const std::string email = "operator@example.test";
    const std::string password = "booth-secret-1";
    httplib::Client client(cloud_->baseUrl());
    const devcloud::Json request = {
        {"email", email}, {"password", password}, {"returnSecureToken", true}};
    const auto answer = client.Post("/v1/accounts:signUp?key=" + devcloud::Settings{}.apiKey,
                                    request.dump(), "application/json");
    // A failed connection gives no answer at all, so that is tested before the status is read. The
    // message carries the response body, or the connection error when there is none.
    if (!answer || answer->status != 200) {
        throw std::runtime_error("devcloud refused the operator's sign-up: " +
                                 (answer ? answer->body : httplib::to_string(answer.error())));
    }
    // The identifier stays empty if the answer has no such text field.
    uid_ = fieldText(devcloud::Json::parse(answer->body), "localId");
    // The operator then signs in on the booth, whose client keeps the session in the user's
    // session file and refreshes its token as the console's does.
    auth_ = std::make_shared<shell::MivoFirebaseAuthClient>(
        shell::MivoAuthSettings::atOneHost(QString::fromStdString(cloud_->baseUrl()),
                                           QString::fromStdString(devcloud::Settings{}.apiKey)),
        shell::AuthSessionFile::forUser(folders));
    runTask(auth_->signIn(QString::fromStdString(email), QString::fromStdString(password)));
}

namespace {

using AuthClient = shell::MivoFirebaseAuthClient;
using TokenCall = QCoro::Task<std::optional<QString>> (AuthClient::*)();

// The client is held only while a call runs, as the console's token functions hold it.
QCoro::Task<std::optional<QString>> tokenFrom(std::weak_ptr<AuthClient> weak, TokenCall call) {
    // Both parameters are taken by value, so the coroutine owns them after the calling lambda has
    // returned. The locked pointer keeps the client alive across the await, even if the booth lets
    // go of it meanwhile; a client already gone gives no token.
    const auto client = weak.lock();
    if (!client) {
        co_return std::nullopt;
    }
    auto token = (client.get()->*call)();
    co_return co_await token;
}

} // namespace

// The returned function holds the client weakly, so it may outlive the booth and then yields no
// token.
cloud::IdTokenSource GuestE2eBooth::currentIdToken() const {
    return [weak = std::weak_ptr(auth_)] { return tokenFrom(weak, &AuthClient::currentIdToken); };
}

cloud::IdTokenSource GuestE2eBooth::forceRefreshIdToken() const {
    // It holds the client in the same weak way, but calls the method that forces a refresh.
    return
        [weak = std::weak_ptr(auth_)] { return tokenFrom(weak, &AuthClient::forceRefreshIdToken); };
}

// Starts from the default configuration and changes what the simulated terminal needs. The adapter
// has to match the dialect the constructor gave the simulator, or the two would not understand
// each other.
void GuestE2eBooth::openPayments() {
    payments::PaymentConfig config = payments::PaymentConfig::defaults();
    config.enabled = true;
    config.adapter = payments::PaymentAdapter::qibixx;
    config.port = terminal_->ttyPath();
    config.coreSettingsVerified = true;
    payments::PaymentControllerEnvironment environment;
    environment.serial = std::make_shared<payments::NativePaymentSerialOperations>(*realCore);
    environment.timers = std::make_shared<support::QtTimerFactory>();
    environment.clock = std::make_shared<support::SystemClock>();
    // The port is set in the configuration, so the list of ports can stay empty. The lambda
    // captures nothing, so its coroutine does not depend on the function object staying alive.
    environment.ports = []() -> QCoro::Task<QStringList> { co_return QStringList(); };
    // The controller is opened on the booth's own payments folder first and initialised
    // afterwards; both steps have finished when this function returns.
    payments_ = runTask(
        payments::PaymentController::openInDirectory(paymentsFolder_.path(), config, environment));
    runTask(payments_->initialize());
}

// Needs a booth whose unavailable() is empty, because the peers are dereferenced without a check.
// Close an open screen with closeGuestScreen before opening the next, since assigning a new
// navigator skips the waits for running work.
GuestBoothScreen& GuestE2eBooth::openGuestScreen(bool signedIn) {
    const QString site = QString::fromStdString(cloud_->baseUrl());
    const GuestBoothSettings settings{
        .publicSiteUrl = site,
        .uploadEndpoint = site + QStringLiteral("/functions/uploadBoothPhoto"),
        .guestPaymentEndpoint = site + QStringLiteral("/functions/guestPayment"),
    };
    std::shared_ptr<const cloud::CloudUploadAuth> auth;
    // Without a sign-in the authorisation stays null, and the sign-out action below is left empty
    // too.
    if (signedIn) {
        auth = std::make_shared<const cloud::CloudUploadAuth>(cloud::CloudUploadAuth{
            .endpoint = settings.uploadEndpoint,
            .currentIdToken = currentIdToken(),
            .forceRefreshIdToken = forceRefreshIdToken(),
            .hasSession = {},
            .uid = QString::fromStdString(uid_),
        });
    }
    // The fields as the admin console's guest-screen builder fills them.
    screen_ = new GuestBoothScreen(GuestBoothScreenEnvironment{
        .runtimeInfo = {},
        .coreStatus = QStringLiteral("core.ready"),
        .hardware = *hardware_,
        .uploadClient = *upload_,
        .backgroundProcessor = worker_.get(),
        .settingsStore = repository_->settings(),
        .events = repository_->events(),
        .promptLibrary = repository_->promptLibrary(),
        .sessionPhotos = repository_->sessionPhotos(),
        .galleries = repository_->galleries(),
        .cloudAuth = std::move(auth),
        .operatorName = QStringLiteral("Operator"),
        .operatorEmail = QStringLiteral("operator@example.test"),
        .onSignOut = signedIn ? std::function<void()>([] {}) : std::function<void()>(),
        .openedFromAdmin = true,
        .adminConsole = {},
        .paymentController = *payments_,
        .sessionCodes = *sessionCodes_,
        .prepaidStore = *prepaid_,
        .timers = std::make_shared<support::QtTimerFactory>(),
        .clock = std::make_shared<support::SystemClock>(),
        .settings = settings,
        .localeScope = &localeScope_,
        .tour = &tutorial::boothTutorial(),
        .printerMediaWarnings = nullptr,
    });
    // The console's place: the navigator's home page, with the guest screen pushed over it.
    auto* console = new QWidget;
    console->setObjectName(QStringLiteral("adminConsole"));
    navigator_ = std::make_unique<shell::Navigator>(console);
    navigator_->resize(kScreen);
    navigator_->show();
    // The push is not awaited: the task is let go at the return, and the caller gets the screen at
    // once to drive it.
    QCoro::Task<std::optional<QVariant>> shown = navigator_->push(screen_);
    return *screen_;
}

// The navigator goes first, and the screen with it, so no new work starts from there. The pointer
// is cleared because it would otherwise dangle.
void GuestE2eBooth::closeGuestScreen() {
    navigator_.reset();
    screen_ = nullptr;
    // Asking what would be overdue 24 hours from now lists the calls still open, provided their
    // limits are shorter than that. A call with a limit of 30 seconds shows up at once instead of
    // after 30 seconds, so an empty list means that none is left.
    const auto later = std::chrono::system_clock::now() + std::chrono::hours(24);
    // The wait keeps the event loop turning, which the pending calls need to finish. A timeout is
    // recorded as a test failure but does not stop the closing.
    if (!QTest::qWaitFor([&] { return operations_->overdue(later).isEmpty(); }, 15000)) {
        ADD_FAILURE() << "device calls still running after the guest screen closed";
    }
    // The count is static, so it covers the session uploads of the whole process and not just
    // those of this screen.
    if (!QTest::qWaitFor([] { return GuestSessionUpload::runningSteps() == 0; }, 30000)) {
        ADD_FAILURE() << "session uploads still running after the guest screen closed";
    }
    // One more pass runs what the last steps posted to the event loop.
    QCoreApplication::processEvents();
}

// Takes the booth down from its users to its peers: the screen first, then the payments and the
// worker, each stopped before it is destroyed. The checks cover a booth whose construction ended
// early.
GuestE2eBooth::~GuestE2eBooth() {
    if (navigator_) {
        closeGuestScreen();
    }
    if (payments_) {
        runTask(payments_->shutdown());
        payments_.reset();
    }
    if (worker_) {
        runTask(worker_->stop());
        worker_.reset();
    }
    qunsetenv("FAKE_WORKER_FOLDER");
    qunsetenv("FAKE_WORKER_SCENARIO");
    // Released by hand so that it goes before the remaining members, while the registry and the
    // printer tracker it was built with still exist.
    hardware_.reset();
}

std::string GuestE2eBooth::guestFlowLog() const {
    return logs_.text(devices::kGuestFlowLog);
}

std::string GuestE2eBooth::cupsErrorLog() const {
    if (!cupsd_) {
        return "(no scheduler)";
    }
    // The scheduler logs at debug level; its other lines are the ones a failure is about.
    std::istringstream log(cupsd_->errorLog());
    std::string lines;
    for (std::string line; std::getline(log, line);) {
        // rfind with position 0 tests for a prefix: a line starting "D " or "d " is dropped, while
        // one starting "E " is kept.
        if (line.rfind("D ", 0) != 0 && line.rfind("d ", 0) != 0) {
            lines += line + "\n";
        }
    }
    return lines;
}

// GET is sent as such and any other method as DELETE. Failures come back as JSON instead of being
// thrown, so a test can print them: a connection failure under "error", a refusal with its status
// and body.
devcloud::Json GuestE2eBooth::control(const std::string& method, const std::string& route) const {
    httplib::Client client(cloud_->baseUrl());
    const auto answer = method == "GET" ? client.Get("/__devcloud/" + route)
                                        : client.Delete("/__devcloud/" + route);
    if (!answer) {
        return devcloud::Json{{"error", httplib::to_string(answer.error())}};
    }
    if (answer->status != 200) {
        return devcloud::Json{{"status", answer->status}, {"body", answer->body}};
    }
    // With exceptions turned off, text that is not JSON gives a discarded value.
    return devcloud::Json::parse(answer->body, nullptr, false);
}

std::string GuestE2eBooth::cloudJournal() const {
    if (!cloud_) {
        return "(no devcloud)";
    }
    std::string lines;
    const devcloud::Json journal = control("GET", "journal");
    // The answer of a failed call has no entries, so the loop adds nothing and the answer itself
    // is returned below.
    for (const devcloud::Json& entry : journal.value("entries", devcloud::Json::array())) {
        // An entry with method GET, target /f/abc and status 200 becomes "GET /f/abc -> 200"; a
        // missing status is written as 0.
        lines += fieldText(entry, "method") + " " + fieldText(entry, "target") + " -> " +
                 std::to_string(entry.value("status", 0)) + "\n";
    }
    return lines.empty() ? journal.dump() : lines;
}

} // namespace mivo::guest::testing
