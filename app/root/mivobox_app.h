#pragma once

#include "app/devices/background_processor_client.h"
#include "app/guest/guest_booth_screen_environment.h"
#include "app/root/app_auth_gate.h"
#include "app/shell/booth_runtime_info.h"
#include "app/shell/mivo_auth_settings.h"
#include "app/shell/mivo_mascot.h"
#include "app/shell/update_check.h"
#include "app/support/clock.h"
#include "app/support/timer_factory.h"
#include "platform/known_folders.h"

#include <QPointer>
#include <QString>
#include <QWidget>
#include <memory>

class QTranslator;

namespace mivo::admin {
struct AdminConsoleInputs;
}
namespace mivo::cloud {
class BoothSyncOffers;
class HttpPhotoUploadClient;
} // namespace mivo::cloud
namespace mivo::devices {
class BoothHeartbeat;
class MonitoredHardwareClient;
class NativeCoreLibrary;
} // namespace mivo::devices
namespace mivo::l10n {
class BoothLocaleController;
class BoothLocaleScope;
} // namespace mivo::l10n
namespace mivo::payments {
class PaymentController;
class PrepaidQrSessionStore;
} // namespace mivo::payments
namespace mivo::shell {
class ErrorReporterRouteObserver;
class Navigator;
} // namespace mivo::shell
namespace mivo::storage {
class LocalBoothRepository;
class SessionCodeStore;
} // namespace mivo::storage
namespace mivo::tutorial {
class TutorialHost;
}

namespace mivo::root {

// What start-up made for the root, in the order it hands them over. They live as long as the
// process; the root owns none of them and only shuts the payment controller down when it goes.
struct MivoboxAppServices {
    shell::BoothRuntimeInfo runtimeInfo;
    QString coreStatus;
    storage::LocalBoothRepository& repository;
    l10n::BoothLocaleController& localeController;
    payments::PaymentController& paymentController;
    storage::SessionCodeStore& sessionCodes;
    payments::PrepaidQrSessionStore& prepaidStore;
};

// Where the root's own services and the screens below it talk to: the booth's build settings
// and folders (forBooth); tests point them at devcloud and temporary folders.
struct MivoboxAppEnvironment {
    // The application's language, made by start-up; the root follows it and the screens below
    // read their tables from it.
    l10n::BoothLocaleScope* localeScope = nullptr;
    std::shared_ptr<devices::NativeCoreLibrary> core;
    // The known folders: the heartbeat's file and the sign-in session file.
    platform::EnvironmentLookup environment = platform::processEnvironment();
    shell::MivoAuthSettings authSettings;
    AuthGateCloud cloud;
    // The object storage's root and bucket: the upload client and the event sync.
    QString storageRoot;
    QString bucket;
    // The photo-upload function of the cloud upload auth.
    QString uploadEndpoint;
    guest::GuestBoothSettings guestSettings;
    shell::UpdateEnvironment update;
    devices::LocalBackgroundProcessorClient::Options worker;
    std::shared_ptr<support::TimerFactory> timers;
    std::shared_ptr<const support::Clock> clock;

    static MivoboxAppEnvironment forBooth(l10n::BoothLocaleScope& localeScope,
                                          std::shared_ptr<devices::NativeCoreLibrary> core);
};

// The root of the booth's screens. It owns the long-lived device, upload, worker and watchdog
// services, made once with the root and handed down by reference, and the tree
//   TutorialHost(DismissKeyboardOnOutsideTap(Navigator(UpdateGate(AppAuthGate))))
// so that the tour's overlay and the keyboard dismissal lie over every screen and dialog. Once an
// operator is signed in, the gate shows the admin console inside the cloud sync scope; the
// console opens the guest screen through the root's guest builder. A change of language
// re-translates the screens in place and makes nothing anew; signing out and in makes a new
// cloud upload auth, sync scope and console on the same services. Object name "mivoboxApp",
// window title "Mivobox".
class MivoboxApp final : public QWidget {
    Q_OBJECT

  public:
    MivoboxApp(MivoboxAppServices services, MivoboxAppEnvironment environment,
               QWidget* parent = nullptr);
    // Disposes of the heartbeat, starts the payment shutdown and the worker's stop without
    // waiting for them, then removes the screens.
    ~MivoboxApp() override;

    const MivoboxAppServices& services() const { return services_; }
    devices::BoothHeartbeat& heartbeat() const { return *heartbeat_; }
    devices::MonitoredHardwareClient& hardwareClient() const { return *hardware_; }
    cloud::HttpPhotoUploadClient& uploadClient() const { return *upload_; }
    devices::LocalBackgroundProcessorClient& workerClient() const { return *worker_; }
    tutorial::TutorialHost* tutorialHost() const { return host_; }
    shell::Navigator* navigator() const { return navigator_; }
    AppAuthGate* authGate() const { return gate_; }
    // The cloud upload auth of the signed-in operator; none while nobody is signed in.
    std::shared_ptr<const cloud::CloudUploadAuth> cloudAuth() const { return cloudAuth_.lock(); }

    // Makes the guest screen with the root's services for the signed-in operator (the console's
    // guest builder; the screen's owner is the one who shows it). A console its operator menu
    // opens is the whole console, inside the sync scope of offers when given.
    QWidget* buildGuestScreen(std::shared_ptr<const cloud::CloudUploadAuth> auth,
                              std::optional<QString> displayName, std::optional<QString> email,
                              SignOut signOut, cloud::BoothSyncOffers* offers = nullptr);
    // The whole admin console around inputs: the sync scope of offers (none: no sync), the
    // hardware area, the support chat, the session codes, the tour, the editors' folders.
    QWidget* buildConsole(admin::AdminConsoleInputs inputs, cloud::BoothSyncOffers* offers);

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    QWidget* buildSignedIn(SignOut signOut, const shell::MivoAuthSession& session,
                           cloud::IdTokenSource currentIdToken,
                           cloud::IdTokenSource forceRefreshIdToken, HasSession hasSession);
    void loadToolkitTexts();
    // The support chat over the context, in the language the booth shows now.
    void openSupportChat(QWidget* context);

    MivoboxAppServices services_;
    MivoboxAppEnvironment environment_;
    shell::MascotEnvironment mascot_;
    std::unique_ptr<devices::BoothHeartbeat> heartbeat_;
    std::shared_ptr<devices::MonitoredHardwareClient> hardware_;
    std::unique_ptr<cloud::HttpPhotoUploadClient> upload_;
    std::shared_ptr<devices::LocalBackgroundProcessorClient> worker_;
    std::unique_ptr<shell::ErrorReporterRouteObserver> routeObserver_;
    std::unique_ptr<QTranslator> toolkitTexts_;
    std::weak_ptr<const cloud::CloudUploadAuth> cloudAuth_;
    tutorial::TutorialHost* host_ = nullptr;
    shell::Navigator* navigator_ = nullptr;
    AppAuthGate* gate_ = nullptr;
    bool heartbeatStarted_ = false;
};

} // namespace mivo::root
