/*
 * Builds the world a guest screen test runs in and tears it down again. The free functions write
 * the fake core's replies as bytes, which a test scripts per operation before the screen asks for
 * them. The fixture joins store, device client, cloud and payments into one environment, from
 * which startedState and shownScreen make the object under test. All of these share the fixture's
 * own clock and timers, so time moves only when a test moves it. The destructor waits for work
 * still running before the members go.
 */
#include "app/guest/guest_screen_fixture.h"

#include "app/devices/boundary_bytes_for_test.h"
#include "app/devices/device_flags.h"
#include "app/guest/guest_session_upload.h"
#include "app/payments/checkout_credentials.h"
#include "app/payments/native_core_serial_port_for_test.h"
#include "app/payments/threaded_payment_serial_operations.h"
#include "app/shell/theme.h"
#include "testing/screenshots.h"

#include <QApplication>
#include <QBuffer>
#include <QImage>
#include <QTest>

namespace mivo::guest::testing {

using devices::testing::Bytes;
using mivo::testing::runTask;

// The fields carry no names, so the order and width of these calls are the format; a field added
// or moved here shifts every one after it.
QByteArray hardwareSnapshotReply(bool cameraConnected, bool printerSupportsCut) {
    return Bytes()
        .boolean(cameraConnected)
        .boolean(cameraConnected)
        .boolean(false)
        .text(cameraConnected ? "EOS R50" : "")
        .text(cameraConnected ? "camera.ready" : "camera.not_found")
        .text("")
        .text("")
        .u32(0)
        .text("")
        .boolean(printerSupportsCut)
        .text("/opt/gphoto")
        .text("")
        .boolean(false)
        .boolean(false)
        .data();
}

// JPEG is lossy, even at quality 90, so a test that reads a pixel back should allow a small
// difference from the colour given.
QByteArray jpegOf(QColor colour, QSize size) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG", 90);
    return bytes;
}

// The message and the connected flag are each written twice, first for the action and then for the
// camera status. The two can disagree: ok false with connected true gives camera.failed followed
// by camera.ready.
QByteArray cameraActionReply(bool ok, bool connected, bool previewing, const char* message) {
    return Bytes()
        .boolean(ok)
        .text(ok ? "camera.ready" : "camera.failed")
        .text("")
        .text(message)
        .boolean(connected)
        .boolean(connected)
        .boolean(previewing)
        .text(connected ? "EOS R50" : "")
        .text(connected ? "camera.ready" : "camera.not_found")
        .text("")
        .text(message)
        .boolean(false)
        .data();
}

// Without a frame the reply is a single false. With one, the byte count precedes the bytes, and
// 640 and 480 are sent whatever the picture's real size, so the 64 by 48 default of jpegOf still
// reports them.
QByteArray previewFrameReply(const std::optional<QByteArray>& jpegBytes) {
    if (!jpegBytes) {
        return Bytes().boolean(false).data();
    }
    return Bytes()
        .boolean(true)
        .u32(static_cast<std::uint32_t>(jpegBytes->size()))
        .append(*jpegBytes)
        .text("image/jpeg")
        .u32(640)
        .u32(480)
        .data();
}

QByteArray printJobReply(bool ok) {
    return Bytes()
        .boolean(ok)
        .text("DP-DS620")
        .text(ok ? "printer.submitted" : "printer.command_failed")
        .text("")
        .text("")
        .data();
}

// The code and the message follow hasError alone; online and paperOut show only in the flags.
QByteArray printerStatusReply(const PrinterReading& reading) {
    Bytes bytes;
    bytes.text("DS620")
        .boolean(reading.online)
        .boolean(reading.online && !reading.hasError)
        .boolean(reading.paperOut)
        .boolean(reading.hasError);
    // A presence byte comes before the count, so a remaining count of 0 (1, then 0) stays distinct
    // from an unknown one (a lone 0).
    if (reading.remaining) {
        bytes.u8(1).u32(*reading.remaining);
    } else {
        bytes.u8(0);
    }
    return bytes.text("6x8")
        .u8(0)
        .text("DS1")
        .text(reading.hasError ? "printer.error" : "printer.ready")
        .text("")
        .text(reading.hasError ? "Printer error." : "Printer ready.")
        .data();
}

GuestScreenTest::GuestScreenTest() : GuestScreenTest(devcloud::TestCloud::Options{}) {}

// Members are built in the header's order, not in this list's. store_ has to come before
// repository_ and sessionCodes_, because folders() already reads its environment while the fixture
// is still under construction.
GuestScreenTest::GuestScreenTest(devcloud::TestCloud::Options cloudOptions)
    : CloudTest(std::move(cloudOptions)), repository_(store_.open()), sessionCodes_(folders()),
      coreLibrary_(devices::NativeCoreLibrary::load(FAKE_NATIVECORE_LIBRARY)), printers_(clock_),
      operations_(clock_),
      uploadClient_({cloud::testsupport::qs(cloud_.baseUrl()),
                     cloud::testsupport::qs(cloud_.settings().bucket), nullptr}) {
    core_.reset();
    // The process-wide credentials state: nothing known, as at a booth's start.
    payments::setCheckoutCredentialsRejected(false);
    // A screen stops its preview as it goes, so that call needs an answer even in tests without a
    // camera. The snapshot makes a booth with no camera the starting point.
    core_.ok(kStopPreviewOp);
    core_.ok(kHardwareSnapshotOp, hardwareSnapshotReply(false));
    devices::boothPrinterTestMode().set(false);
    hardware_ = std::make_unique<devices::MonitoredHardwareClient>(
        std::make_shared<devices::NativeHardwareClient>(coreLibrary_), operations_, printers_);
    prepaid_ = std::make_unique<payments::PrepaidQrSessionStore>(store_.supportFolder());
    const std::filesystem::path warnings = store_.supportFolder() / kMediaWarningStateFileName;
    // The path is captured by copy because the callback outlives this constructor's local
    // variable.
    mediaWarnings_ = std::make_unique<PrinterMediaWarnings>([warnings] { return warnings; });
    // The theme the root application sets, so that dialogs over the guest screen look as they do
    // on the booth.
    if (auto* application = qobject_cast<QApplication*>(QCoreApplication::instance())) {
        // The cast gives null under a plain QCoreApplication, and the theme is then left alone.
        shell::applyTheme(*application);
    }
}

GuestScreenTest::~GuestScreenTest() {
    // The hand-moved clock stands still during the wait, so the registry is asked about a moment a
    // day ahead; a call still tracked then counts as overdue without its real time limit having to
    // pass.
    const auto later = clock_->now() + std::chrono::hours(24);
    if (!QTest::qWaitFor([&] { return operations_.overdue(later).isEmpty(); }, 5000)) {
        // A non-fatal failure, so that the rest of the clean-up still runs.
        ADD_FAILURE() << "device calls still running at the end of the test";
    }
    // A session's package and upload run on after its screen; the store they write goes now.
    if (!QTest::qWaitFor([] { return GuestSessionUpload::runningSteps() == 0; }, 30000)) {
        ADD_FAILURE() << "session uploads still running at the end of the test";
    }
    // Delivers what the finished steps have queued while the members they may touch still exist.
    QCoreApplication::processEvents();
    payments::setCheckoutCredentialsRejected(false);
    // Null in a test that never built an environment or opened payments.
    if (payments_) {
        runTask(payments_->shutdown());
    }
    core_.reset();
}

// The lookup holds its own copy of the map and answers from it alone, never from the process's
// real environment.
platform::KnownFolders GuestScreenTest::folders() const {
    const std::map<std::string, std::string> environment = store_.environment;
    return platform::KnownFolders(
        [environment](const std::string& name) -> std::optional<std::string> {
            const auto found = environment.find(name);
            if (found == environment.end()) {
                return std::nullopt;
            }
            return found->second;
        });
}

// Opens a disabled payment controller if the test has not opened one. A test that wants another
// configuration calls openPayments or openReadyTerminal first, since those replace the controller
// and an environment made earlier was built with the old one.
GuestBoothScreenEnvironment GuestScreenTest::environment(bool signedIn) {
    if (!payments_) {
        openPayments();
    }
    GuestBoothSettings settings{
        .publicSiteUrl = cloud::testsupport::qs(cloud_.baseUrl()),
        .uploadEndpoint =
            cloud::testsupport::qs(cloud_.functionsUrl()) + QStringLiteral("/uploadBoothPhoto"),
        .guestPaymentEndpoint =
            cloud::testsupport::qs(cloud_.functionsUrl()) + QStringLiteral("/guestPayment"),
    };
    std::shared_ptr<const cloud::CloudUploadAuth> auth;
    if (signedIn) {
        // Takes its endpoint from the settings above, so the authorisation and the upload name the
        // same address.
        auth = std::make_shared<const cloud::CloudUploadAuth>(cloud::CloudUploadAuth{
            .endpoint = settings.uploadEndpoint,
            .currentIdToken = currentToken(),
            .forceRefreshIdToken = refreshToken(),
            .hasSession = {},
            .uid = cloud::testsupport::qs(uid()),
        });
    }
    // Designated initialisers must follow the declaration order of the struct's members, so a new
    // service goes in at its declared place.
    return GuestBoothScreenEnvironment{
        .runtimeInfo = {},
        .coreStatus = QStringLiteral("core.ready"),
        .hardware = *hardware_,
        .uploadClient = uploadClient_,
        .backgroundProcessor = nullptr,
        .settingsStore = repository_->settings(),
        .events = repository_->events(),
        .promptLibrary = repository_->promptLibrary(),
        .sessionPhotos = repository_->sessionPhotos(),
        .galleries = repository_->galleries(),
        .cloudAuth = std::move(auth),
        .operatorName = QStringLiteral("Operator"),
        .operatorEmail = QStringLiteral("operator@example.com"),
        .onSignOut = {},
        .openedFromAdmin = true,
        .adminConsole = {},
        .paymentController = *payments_,
        .sessionCodes = sessionCodes_,
        .prepaidStore = *prepaid_,
        .timers = timers_,
        .clock = clock_,
        .settings = settings,
        .localeScope = &localeScope_,
        .tour = &tour_,
        .printerMediaWarnings = mediaWarnings_.get(),
        .adminPinLockout = &pinLockout_,
    };
}

// One pass over the event loop delivers what is already queued; for anything slower the test uses
// waitFor.
std::unique_ptr<GuestBoothScreenState> GuestScreenTest::startedState(bool signedIn) {
    auto state = std::make_unique<GuestBoothScreenState>(environment(signedIn));
    state->start();
    QCoreApplication::processEvents();
    return state;
}

std::unique_ptr<GuestBoothScreen> GuestScreenTest::shownScreen(QSize size, bool signedIn) {
    auto screen = std::make_unique<GuestBoothScreen>(environment(signedIn));
    // Sized before it is shown, so the first layout already has the size asked for.
    screen->resize(size);
    screen->show();
    QCoreApplication::processEvents();
    return screen;
}

// The event is created and selected first because the update applies to the current one. The edit
// runs after the defaults are filled in, so it may override the name and language too.
void GuestScreenTest::createEvent(const std::function<void(storage::EventSettingsUpdate&)>& edit) {
    repository_->events().createAndSelectEvent(
        {QStringLiteral("Wedding"), QStringLiteral("cs"), true});
    storage::EventSettingsUpdate update;
    update.name = QStringLiteral("Wedding");
    update.language = QStringLiteral("cs");
    if (edit) {
        edit(update);
    }
    repository_->events().updateCurrentEvent(update);
}

void GuestScreenTest::setBoothQrPayment(const payments::BoothQrPayment& payment) {
    repository_->settings().updateBoothQrPayment(payment);
}

void GuestScreenTest::openPayments(std::optional<payments::PaymentConfig> config) {
    // Old and new controller use the same folder, so the first is shut down before the second
    // opens.
    if (payments_) {
        runTask(payments_->shutdown());
        payments_.reset();
    }
    payments::PaymentControllerEnvironment environment;
    environment.serial = std::make_shared<payments::ThreadedPaymentSerialOperations>(
        std::make_unique<payments::NativeCorePaymentSerialPort>());
    environment.timers = timers_;
    environment.clock = clock_;
    // Lists no ports, which keeps the test machine's own serial devices out of the controller's
    // sight.
    environment.ports = []() -> QCoro::Task<QStringList> { co_return QStringList(); };
    payments_ = runTask(payments::PaymentController::openInDirectory(
        paymentsFolder_.path(), std::move(config), environment));
}

void GuestScreenTest::openReadyTerminal() {
    mivo::testing::TerminalSimulator::Options options;
    options.dialect = mivo::testing::TerminalSimulator::Dialect::qibixx;
    // A list keeps its elements in place when another terminal is added. terminals_ is declared
    // before payments_, so the simulators also outlive the controller that talks to them.
    mivo::testing::TerminalSimulator& terminal = terminals_.emplace_back(options);
    payments::PaymentConfig config = payments::PaymentConfig::defaults();
    config.enabled = true;
    config.adapter = payments::PaymentAdapter::qibixx;
    config.port = terminal.ttyPath();
    config.coreSettingsVerified = true;
    openPayments(config);
    runTask(payments_->initialize());
}

// Filters a copy and keeps the order: 28, 20, 8, 20 becomes 28, 8.
std::vector<std::uint32_t> GuestScreenTest::coreOpsBesidesPrinterPolls() const {
    std::vector<std::uint32_t> ops = core_.ops();
    std::erase(ops, kPrinterStatusOp);
    return ops;
}

// The five seconds are real time. timers_ and clock_ do not move meanwhile, so a condition that
// depends on them needs the test to move them first. False means the time ran out.
bool GuestScreenTest::waitFor(const std::function<bool()>& condition) {
    return QTest::qWaitFor(condition, 5000);
}

} // namespace mivo::guest::testing
