#pragma once

#include "app/cloud/cloud_test_fixture.h"
#include "app/cloud/http_photo_upload_client.h"
#include "app/devices/background_processor_client.h"
#include "app/devices/booth_operation_registry.h"
#include "app/devices/monitored_hardware_client.h"
#include "app/devices/native_core_library.h"
#include "app/devices/printer_status_tracker.h"
#include "app/guest/guest_booth_screen.h"
#include "app/l10n/booth_locale_controller.h"
#include "app/l10n/booth_locale_scope.h"
#include "app/payments/payment_controller.h"
#include "app/payments/prepaid_qr_session_store.h"
#include "app/shell/navigator.h"
#include "app/storage/local_booth_repository.h"
#include "app/storage/session_code_store.h"
#include "app/storage/store_fixture.h"
#include "devcloud/devcloud_process.h"
#include "platform/known_folders.h"
#include "platform/scoped_temp_folder.h"
#include "testing/private_cupsd.h"
#include "testing/termsim/terminal_simulator.h"

#include <QColor>
#include <QSize>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

// A whole booth among its real peers, for sessions driven from the start view to the printed
// sheet: the native core loaded by file name with the fake gphoto2 camera (live view of real JPEG
// frames 30 times a second, stills from a real JPEG), a private CUPS scheduler whose DS620 queue
// is the booth's printer, the devcloud program on loopback with a signed-in operator, the card
// terminal simulator on a pseudo-terminal behind the Qibixx adapter, and the fake
// background-replacement worker. The store lives in temporary known folders; every timer is Qt's
// and the clock the system's. The guest screen is built as the admin console's guest-screen
// builder builds it and pushed onto a navigator as the console pushes it.
namespace mivo::shell {
class MivoFirebaseAuthClient;
}

namespace mivo::guest::testing {

class GuestE2eBooth {
  public:
    // The process-wide part: the known folders the core reads, the fake camera's runtime and the
    // core itself, which lives as long as the process, as in the booth. Once per process.
    static void prepareProcess();
    // The colour of the camera's still and of the background picture, told apart in the package.
    static const QColor kCameraColour;
    static const QColor kBackgroundColour;

    struct Options {
        // How long devcloud keeps a connection open between calls (its default is 5 seconds):
        // a run that waits after each session until the booth's open files are back at their
        // count waits that long for the last upload's connection to go.
        int cloudIdleConnectionSeconds = 5;
    };

    GuestE2eBooth() : GuestE2eBooth(Options{}) {}
    explicit GuestE2eBooth(const Options& options);
    ~GuestE2eBooth();
    GuestE2eBooth(const GuestE2eBooth&) = delete;
    GuestE2eBooth& operator=(const GuestE2eBooth&) = delete;

    // Why the booth cannot run here (no scheduler, no pseudo-terminal); empty when it runs.
    const std::string& unavailable() const { return unavailable_; }

    // The background picture a layout's photo style names (a real JPEG of kBackgroundColour).
    QString backgroundPicture() const;
    // The guest screen, built and pushed; the navigator is shown offscreen at kScreen. Without
    // signedIn the screen gets no upload authorisation, as on a booth without a sign-in.
    GuestBoothScreen& openGuestScreen(bool signedIn = true);
    shell::Navigator& navigator() { return *navigator_; }
    // Closes the screen and waits for the work it leaves running.
    void closeGuestScreen();

    storage::LocalBoothRepository& repository() { return *repository_; }
    const storage::testing::StoreFixture& store() const { return store_; }
    devcloud::DevCloudProcess& cloud() { return *cloud_; }
    mivo_testing::PrivateCupsd& cupsd() { return *cupsd_; }
    mivo::testing::TerminalSimulator& terminal() { return *terminal_; }
    payments::PaymentController& payments() { return *payments_; }
    const std::filesystem::path& paymentsFolder() const { return paymentsFolder_.path(); }
    std::string publicSite() const { return cloud_->baseUrl(); }
    // The signed-in operator and the upload client, for what the admin console runs beside the
    // guest screen (its upload queue). The token functions are the booth's sign-in client's, as
    // the console hands them out: devcloud's ID tokens last an hour, and the client refreshes
    // them before they run out.
    cloud::IdTokenSource currentIdToken() const;
    cloud::IdTokenSource forceRefreshIdToken() const;
    const std::string& uid() const { return uid_; }
    cloud::HttpPhotoUploadClient& uploadClient() { return *upload_; }

    // What a failure keeps: the guest-flow log, devcloud's journal, the scheduler's error log.
    std::string guestFlowLog() const;
    std::string cloudJournal() const;
    std::string cupsErrorLog() const;
    // A devcloud test-control call: its answer, or the status and body when it failed.
    devcloud::Json control(const std::string& method, const std::string& route) const;

    static inline const QSize kScreen{1280, 800};

  private:
    void signIn(const platform::KnownFolders& folders);
    void openPayments();

    std::string unavailable_;
    cloud::testsupport::CapturedBoothLogs logs_;
    storage::testing::StoreFixture store_;
    std::unique_ptr<storage::LocalBoothRepository> repository_;
    std::unique_ptr<storage::SessionCodeStore> sessionCodes_;
    std::unique_ptr<payments::PrepaidQrSessionStore> prepaid_;
    std::unique_ptr<mivo_testing::PrivateCupsd> cupsd_;
    // devcloud keeps its state here, so that it can be stopped and started again.
    platform::ScopedTempFolder cloudData_{"guest-e2e-cloud"};
    std::unique_ptr<devcloud::DevCloudProcess> cloud_;
    std::shared_ptr<shell::MivoFirebaseAuthClient> auth_;
    std::string uid_;
    std::shared_ptr<devices::BoothOperationRegistry> operations_;
    devices::PrinterStatusTracker printers_;
    std::unique_ptr<devices::MonitoredHardwareClient> hardware_;
    std::unique_ptr<cloud::HttpPhotoUploadClient> upload_;
    platform::ScopedTempFolder workerFolder_{"guest-e2e-worker"};
    std::unique_ptr<devices::LocalBackgroundProcessorClient> worker_;
    std::unique_ptr<mivo::testing::TerminalSimulator> terminal_;
    platform::ScopedTempFolder paymentsFolder_{"guest-e2e-payments"};
    std::unique_ptr<payments::PaymentController> payments_;
    l10n::BoothLocaleController localeController_{QStringLiteral("en"), QStringLiteral("en")};
    l10n::BoothLocaleScope localeScope_{&localeController_};
    std::unique_ptr<shell::Navigator> navigator_;
    GuestBoothScreen* screen_ = nullptr;
};

} // namespace mivo::guest::testing
