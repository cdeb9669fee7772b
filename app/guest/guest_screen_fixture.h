#pragma once

#include "app/cloud/cloud_test_fixture.h"
#include "app/cloud/cloud_upload_auth.h"
#include "app/cloud/http_photo_upload_client.h"
#include "app/devices/booth_operation_registry.h"
#include "app/devices/fake_core_control_for_test.h"
#include "app/devices/monitored_hardware_client.h"
#include "app/devices/native_core_library.h"
#include "app/devices/native_hardware_client.h"
#include "app/devices/printer_status_tracker.h"
#include "app/guest/admin_pin_lockout.h"
#include "app/guest/guest_booth_screen.h"
#include "app/guest/guest_booth_screen_state.h"
#include "app/guest/printer_media_warnings.h"
#include "app/l10n/booth_locale_controller.h"
#include "app/l10n/booth_locale_scope.h"
#include "app/payments/payment_config.h"
#include "app/payments/payment_controller.h"
#include "app/payments/prepaid_qr_session_store.h"
#include "app/storage/event_settings.h"
#include "app/storage/local_booth_repository.h"
#include "app/storage/session_code_store.h"
#include "app/storage/store_fixture.h"
#include "app/support/timer_factory.h"
#include "app/tutorial/tutorial_controller.h"
#include "testing/termsim/terminal_simulator.h"

#include <QByteArray>
#include <list>
#include <memory>

// The guest screen among its real peers, for every test of the guest session: a local store on
// temporary known folders, the device client over the fake native core (replies scripted per
// operation), devcloud in this process with a signed-in upload authorisation, the payment
// controller on its own folder (disabled, or at a terminal simulator on a pseudo-terminal),
// hand-fired timers and a hand-moved clock, the diagnostic logs in a temporary folder, and a
// locale scope and tour of the test's own.
namespace mivo::guest::testing {

// The native core's operation numbers the guest tests script or look for.
inline constexpr std::uint32_t kHardwareSnapshotOp = 8;
inline constexpr std::uint32_t kStopPreviewOp = 28;
inline constexpr std::uint32_t kPrinterStatusOp = 20;

// A hardware snapshot reply of the fake core: the camera connected or not, not previewing, and
// the selected printer cutting or not.
QByteArray hardwareSnapshotReply(bool cameraConnected, bool printerSupportsCut = false);

// A real JPEG of one colour, as a camera's photo or frame.
QByteArray jpegOf(QColor colour, QSize size = QSize(64, 48));

// Camera readiness: the operations it calls, and the fake core's replies for them.
inline constexpr std::uint32_t kConnectCameraOp = 6;
inline constexpr std::uint32_t kLatestPreviewFrameOp = 10;
inline constexpr std::uint32_t kResetCameraUsbOp = 21;
inline constexpr std::uint32_t kStartPreviewOp = 27;
// A camera action's reply with the camera status after it (no photo).
QByteArray cameraActionReply(bool ok, bool connected, bool previewing, const char* message = "");
// A live-view frame reply with these bytes, or none.
QByteArray previewFrameReply(const std::optional<QByteArray>& jpegBytes);

// A printer status reply of a DS620 (serial DS1): online or not, with an error, out of paper,
// with a remaining media count or none.
struct PrinterReading {
    std::optional<std::uint32_t> remaining = std::nullopt;
    bool online = true;
    bool hasError = false;
    bool paperOut = false;
};
QByteArray printerStatusReply(const PrinterReading& reading);

// Printing: the print call, and the fake core's answer of a DS620 that took the job or refused it.
inline constexpr std::uint32_t kPrintPhotoOp = 19;
QByteArray printJobReply(bool ok);

class GuestScreenTest : public cloud::testsupport::CloudTest {
  protected:
    GuestScreenTest();
    // devcloud with these options (its simulated AI, say).
    explicit GuestScreenTest(devcloud::TestCloud::Options cloudOptions);
    // Waits for the device calls still running (a screen stops its preview as it goes), so
    // that no step outlives the test.
    ~GuestScreenTest() override;

    // The screen's services; signedIn false leaves the upload authorisation out.
    GuestBoothScreenEnvironment environment(bool signedIn = true);
    // A state that has started (its first load and step run until they wait).
    std::unique_ptr<GuestBoothScreenState> startedState(bool signedIn = true);
    // The screen shown offscreen at the size, started.
    std::unique_ptr<GuestBoothScreen> shownScreen(QSize size = QSize(1280, 1024),
                                                  bool signedIn = true);

    // Store set-up: a current event whose settings the edit changes.
    void createEvent(const std::function<void(storage::EventSettingsUpdate&)>& edit = {});
    void setBoothQrPayment(const payments::BoothQrPayment& payment);

    // The payment controller: with the configuration (disabled when none), or ready at a Qibixx
    // terminal simulator.
    void openPayments(std::optional<payments::PaymentConfig> config = std::nullopt);
    void openReadyTerminal();

    std::string guestFlowLog() const { return logs_.text(devices::kGuestFlowLog); }
    std::vector<std::uint32_t> coreOps() const { return core_.ops(); }
    // The native core's calls but the printer watch's status polls.
    std::vector<std::uint32_t> coreOpsBesidesPrinterPolls() const;
    // Runs the event loop until the condition holds (at most five seconds).
    bool waitFor(const std::function<bool()>& condition);

    platform::KnownFolders folders() const;

    // First: the members below use them.
    std::shared_ptr<support::ManualTimerFactory> timers_ =
        std::make_shared<support::ManualTimerFactory>();
    std::shared_ptr<support::ManualClock> clock_ = std::make_shared<support::ManualClock>(
        support::ManualClock::TimePoint{std::chrono::seconds{1'700'000'000}});
    cloud::testsupport::CapturedBoothLogs logs_;
    storage::testing::StoreFixture store_;
    std::unique_ptr<storage::LocalBoothRepository> repository_;
    storage::SessionCodeStore sessionCodes_;
    devices::testing::FakeCoreControl core_;
    std::shared_ptr<devices::NativeCoreLibrary> coreLibrary_;
    devices::PrinterStatusTracker printers_;
    // The device client's own registry: the fixture waits for the calls it still tracks.
    devices::BoothOperationRegistry operations_;
    std::unique_ptr<devices::MonitoredHardwareClient> hardware_;
    cloud::HttpPhotoUploadClient uploadClient_;
    platform::ScopedTempFolder paymentsFolder_{"guest-payments"};
    std::list<mivo::testing::TerminalSimulator> terminals_;
    std::unique_ptr<payments::PaymentController> payments_;
    std::unique_ptr<payments::PrepaidQrSessionStore> prepaid_;
    std::unique_ptr<PrinterMediaWarnings> mediaWarnings_;
    AdminPinLockout pinLockout_;
    l10n::BoothLocaleController localeController_{QStringLiteral("cs"), QStringLiteral("cs")};
    l10n::BoothLocaleScope localeScope_{&localeController_};
    tutorial::TutorialController tour_{*timers_};
};

} // namespace mivo::guest::testing
