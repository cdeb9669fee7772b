/*
 * Builds the booth's widget root and wires it to the services around it. The constructor makes the
 * long-lived clients first and then the nested screens, from the sign-in gate outwards. With a
 * session, the gate's builder calls buildSignedIn, which makes a new upload auth and a sync scope;
 * the scope's builder calls buildConsole, and the console's guest builder calls buildGuestScreen,
 * which can lead back to buildConsole with the same offers. These screens borrow the root's
 * clients by reference or raw pointer, so the destructor deletes the screen tree while those
 * clients still exist.
 */
#include "app/root/mivobox_app.h"

#include "app/admin/admin_hardware_screen.h"
#include "app/admin/admin_service_screen.h"
#include "app/admin/support_chat_dialog.h"
#include "app/cloud/booth_sync_scope.h"
#include "app/cloud/cloud_upload_auth.h"
#include "app/cloud/http_photo_upload_client.h"
#include "app/cloud/id_token_claims.h"
#include "app/devices/booth_heartbeat.h"
#include "app/devices/booth_operation_registry.h"
#include "app/devices/monitored_hardware_client.h"
#include "app/devices/native_hardware_client.h"
#include "app/devices/printer_status_tracker.h"
#include "app/guest/guest_booth_screen.h"
#include "app/l10n/booth_locale_scope.h"
#include "app/payments/payment_controller.h"
#include "app/root/offers_sync_scope.h"
#include "app/shell/booth_runtime_info.h"
#include "app/shell/dismiss_keyboard_on_outside_tap.h"
#include "app/shell/error_reporter_route_observer.h"
#include "app/shell/navigator.h"
#include "app/shell/theme.h"
#include "app/shell/update_gate.h"
#include "app/storage/local_booth_repository.h"
#include "app/tutorial/tutorial_controller.h"
#include "app/tutorial/tutorial_first_run_dialog.h"
#include "app/tutorial/tutorial_host.h"
#include "app/tutorial/tutorial_layer.h"

#include <QApplication>
#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>
#include <QVBoxLayout>

namespace mivo::root {
namespace {

// Strips every trailing slash, not just one, so that a path can be appended with exactly one:
// "host/a//" becomes "host/a". Empty text comes back empty, and text made only of slashes becomes
// empty.
QString trimmedSlash(QString text) {
    while (text.endsWith(QLatin1Char('/'))) {
        text.chop(1);
    }
    return text;
}

// The shutdown work that outlives the root: the payment controller lives on with the process,
// the worker client is kept by this task until its stop is done.
QCoro::Task<> shutDownPayments(payments::PaymentController& controller) {
    try {
        // The task is held in a local of this coroutine, so it stays alive across the co_await.
        // Catching everything matters because the destructor drops the outer task, and nobody is
        // left to receive an exception.
        auto stopping = controller.shutdown();
        co_await stopping;
    } catch (...) {
        // The controller journals and reports its own failures.
    }
}

QCoro::Task<> stopWorker(std::shared_ptr<devices::LocalBackgroundProcessorClient> worker) {
    try {
        auto stopping = worker->stop();
        co_await stopping;
    } catch (...) {
        // The worker client logs its own failures.
    }
}

// Turns an empty text into "no value", so that the screens get an absent name or email instead of
// a blank one.
std::optional<QString> nonEmpty(const QString& text) {
    return text.isEmpty() ? std::nullopt : std::optional<QString>(text);
}

} // namespace

// Collects the build settings and the real timers and clock. The environment lookup is not set
// here and keeps its default, the process's own environment. The locale scope is stored as a plain
// pointer, so it must outlive the root that receives this environment.
MivoboxAppEnvironment
MivoboxAppEnvironment::forBooth(l10n::BoothLocaleScope& localeScope,
                                std::shared_ptr<devices::NativeCoreLibrary> core) {
    MivoboxAppEnvironment environment;
    environment.localeScope = &localeScope;
    environment.core = std::move(core);
    environment.authSettings = shell::MivoAuthSettings::fromBuild();
    environment.cloud = AuthGateCloud::fromBuild();
    environment.storageRoot = trimmedSlash(QStringLiteral(MIVO_CLOUD_BASE_URL));
    environment.bucket = QStringLiteral(MIVO_CLOUD_BUCKET);
    // The base is trimmed before the path is added, so a configured "host/" and "host" both give
    // "host/uploadBoothPhoto".
    environment.uploadEndpoint = trimmedSlash(QStringLiteral(MIVO_CLOUD_FUNCTIONS_URL)) +
                                 QStringLiteral("/uploadBoothPhoto");
    environment.guestSettings = guest::GuestBoothSettings::fromBuild();
    environment.update = shell::UpdateEnvironment::forBooth(shell::appVersion());
    environment.worker = devices::LocalBackgroundProcessorClient::defaultOptions();
    environment.timers = std::make_shared<support::QtTimerFactory>();
    environment.clock = std::make_shared<support::SystemClock>();
    return environment;
}

// environment_ is declared before mascot_ and heartbeat_ and is therefore initialised before them;
// both read the member, since the parameter has already been moved from. The environment must
// carry timers, a clock and a locale scope: the first two are dereferenced for mascot_, the scope
// in loadToolkitTexts. The heartbeat is only made here and starts in showEvent.
MivoboxApp::MivoboxApp(MivoboxAppServices services, MivoboxAppEnvironment environment,
                       QWidget* parent)
    : QWidget(parent), services_(services),
      environment_(std::move(environment)), mascot_{*environment_.timers, *environment_.clock},
      heartbeat_(std::make_unique<devices::BoothHeartbeat>(
          devices::BoothHeartbeat::resolveDefaultFile(
              platform::KnownFolders(environment_.environment)),
          environment_.clock, environment_.timers)) {
    setObjectName(QStringLiteral("mivoboxApp"));
    setWindowTitle(QStringLiteral("Mivobox"));
    // The application's one theme, set before the first screen is made.
    if (auto* application = qobject_cast<QApplication*>(QCoreApplication::instance())) {
        shell::applyTheme(*application);
    }

    // The first build: every long-lived client exists from the first frame on. None of them
    // does any input or output when made.
    hardware_ = std::make_shared<devices::MonitoredHardwareClient>(
        std::make_shared<devices::NativeHardwareClient>(environment_.core),
        devices::BoothOperationRegistry::instance(), devices::PrinterStatusTracker::instance());
    cloud::HttpPhotoUploadClient::Config uploads;
    uploads.storageRoot = environment_.storageRoot;
    uploads.bucket = environment_.bucket;
    upload_ = std::make_unique<cloud::HttpPhotoUploadClient>(std::move(uploads));
    worker_ = std::make_shared<devices::LocalBackgroundProcessorClient>(environment_.worker);
    routeObserver_ =
        std::make_unique<shell::ErrorReporterRouteObserver>(nullptr, environment_.clock);

    // Qt's own texts of its standard controls, in the operator's language; our tables are
    // looked up directly, so this translator is the only one installed.
    loadToolkitTexts();
    // The direct call above covers the language at start; this connection covers later changes.
    connect(environment_.localeScope, &l10n::BoothLocaleScope::localeChanged, this,
            [this] { loadToolkitTexts(); });

    // The gate keeps this builder for when it has a session. The builder must not run before the
    // constructor has set navigator_, because buildConsole copies that pointer into the console's
    // environment.
    auto* gate = new AppAuthGate(
        [this](SignOut signOut, const shell::MivoAuthSession& session,
               cloud::IdTokenSource currentIdToken, cloud::IdTokenSource forceRefreshIdToken,
               HasSession hasSession) {
            return buildSignedIn(std::move(signOut), session, std::move(currentIdToken),
                                 std::move(forceRefreshIdToken), std::move(hasSession));
        },
        AuthGateServices{
            .strings = [scope = environment_.localeScope]() -> const l10n::AppLocalizations& {
                // The tables are looked up in the scope at each call, so the gate gets those of
                // the current language when languageChanged() makes it ask again.
                return scope->localizations();
            },
            .authSettings = environment_.authSettings,
            .sessionFile =
                shell::AuthSessionFile::forUser(platform::KnownFolders(environment_.environment)),
            .cloud = environment_.cloud,
            .environment = environment_.environment,
            .clock = environment_.clock,
            .timers = *environment_.timers,
            .openSupportChat = [this](QWidget* context) { openSupportChat(context); },
        });
    gate_ = gate;
    // The gate is also the connection's context object, so the connection ends with the gate and
    // the captured pointer is not used after that.
    connect(environment_.localeScope, &l10n::BoothLocaleScope::localeChanged, gate,
            [gate] { gate->languageChanged(); });
    // The tree is built from the inside out, each wrapper taking the widget made before it. Only
    // the outermost, host_, is given this widget as parent and put in the layout.
    auto* updateGate = new shell::UpdateGate(gate, environment_.update);
    navigator_ = new shell::Navigator(updateGate);
    // The navigator gets a plain pointer; routeObserver_ stays the owner and is destroyed after
    // the screen tree.
    navigator_->addObserver(routeObserver_.get());
    auto* dismissal = new shell::DismissKeyboardOnOutsideTap(navigator_);
    host_ = new tutorial::TutorialHost(dismissal, tutorial::boothTutorial(),
                                       &services_.localeController, mascot_, this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(host_);
}

// Order matters here. Without the explicit delete, host_ would go as a child in QWidget's
// destructor, which runs after the members are destroyed, so the screens would outlive the
// hardware, upload and worker clients they refer to. Both shutdown tasks start at once and run to
// their first suspension; dropping the local Task objects does not cancel them. The worker's task
// holds its own shared pointer, so the client survives the release of worker_.
MivoboxApp::~MivoboxApp() {
    heartbeat_->dispose();
    QCoro::Task<> payments = shutDownPayments(services_.paymentController);
    QCoro::Task<> worker = stopWorker(worker_);
    // The screens go before the services they were handed.
    delete host_;
    host_ = nullptr;
    if (toolkitTexts_) {
        QCoreApplication::removeTranslator(toolkitTexts_.get());
    }
}

void MivoboxApp::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // A widget gets a show event each time it is shown again after being hidden. The flag makes
    // the heartbeat start on the first one only.
    if (!heartbeatStarted_) {
        heartbeatStarted_ = true;
        heartbeat_->start();
    }
}

// Keeps one rule for toolkitTexts_: it is set only while its translator is installed, and null
// otherwise. The old translator is therefore removed before it is replaced, and one that fails to
// load is dropped. For a locale "de" the file looked for is "qtbase_de" in Qt's own translations
// folder.
void MivoboxApp::loadToolkitTexts() {
    if (toolkitTexts_) {
        QCoreApplication::removeTranslator(toolkitTexts_.get());
    }
    toolkitTexts_ = std::make_unique<QTranslator>();
    const QString locale = environment_.localeScope->locale();
    if (toolkitTexts_->load(QStringLiteral("qtbase_") + locale,
                            QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        QCoreApplication::installTranslator(toolkitTexts_.get());
    } else {
        // English, Qt's own, where the package of Qt's translations is missing.
        toolkitTexts_.reset();
    }
}

// Runs once per signed-in session. The session is only a reference, so the name, email and uid are
// copied out of it here and the later builders capture those copies.
QWidget* MivoboxApp::buildSignedIn(SignOut signOut, const shell::MivoAuthSession& session,
                                   cloud::IdTokenSource currentIdToken,
                                   cloud::IdTokenSource forceRefreshIdToken,
                                   HasSession hasSession) {
    auto auth = std::make_shared<const cloud::CloudUploadAuth>(cloud::CloudUploadAuth{
        .endpoint = environment_.uploadEndpoint,
        .currentIdToken = std::move(currentIdToken),
        .forceRefreshIdToken = std::move(forceRefreshIdToken),
        .hasSession = [hasSession]() -> QCoro::Task<std::optional<bool>> {
            // The captured hasSession is used only before the first suspension. After that the
            // coroutine needs nothing but its own local task, so it does not depend on the closure
            // staying alive.
            auto asking = hasSession();
            co_return co_await asking;
        },
        .uid = cloud::uidFromIdToken(session.idToken()),
    });
    // Only a weak pointer is kept. The sync scope and the builders' captures own the auth, so
    // cloudAuth() returns null once the last of them has gone.
    cloudAuth_ = auth;
    const std::optional<QString> displayName = nonEmpty(session.displayName());
    const std::optional<QString> email = nonEmpty(session.email());

    cloud::BoothSyncServices sync;
    sync.strings = &environment_.localeScope->localizations();
    sync.core = environment_.core;
    sync.appVersion = shell::appVersion();
    sync.documentsBaseUrl = environment_.cloud.documentsBaseUrl;
    sync.storageRoot = environment_.storageRoot;
    sync.bucket = environment_.bucket;
    sync.timers = environment_.timers;
    sync.clock = environment_.clock;

    return new cloud::BoothSyncScope(
        services_.repository, auth,
        [this, auth, displayName, email, signOut](cloud::BoothSyncOffers& offers) -> QWidget* {
            admin::AdminConsoleInputs inputs{
                .settings = services_.repository.settings(),
                .events = services_.repository.events(),
                .promptLibrary = services_.repository.promptLibrary(),
                .sessionPhotos = services_.repository.sessionPhotos(),
                .galleries = services_.repository.galleries(),
                .hardwareClient = *hardware_,
                .uploadClient = *upload_,
                .cloudAuth = auth,
                .paymentController = services_.paymentController,
                .displayName = displayName,
                .email = email,
                .initialView = admin::AdminInitialView::events,
                .guestScreenBuilder =
                    [this, auth, displayName, email, signOut, syncOffers = &offers] {
                        // syncOffers points into the sync scope that called the outer builder, so
                        // this builder may run only while that scope exists.
                        return buildGuestScreen(auth, displayName, email, signOut, syncOffers);
                    },
                .onSignOut = signOut,
            };
            return buildConsole(std::move(inputs), &offers);
        },
        std::move(sync));
}

QWidget* MivoboxApp::buildConsole(admin::AdminConsoleInputs inputs,
                                  cloud::BoothSyncOffers* offers) {
    // Without offers the scope stays null and the console gets no sync. It is made without a
    // parent because the console, its later owner, does not exist yet.
    auto* scope = offers ? new OffersSyncScope(*offers) : nullptr;
    // The screen editor's files go under the booth's own application-support folder.
    admin::AdminDesignAreaOptions designs;
    designs.assets.applicationSupport =
        platform::KnownFolders(environment_.environment).applicationSupport();
    admin::AdminServiceScreenEnvironment around{
        .syncScope = scope,
        .localeController = &services_.localeController,
        .navigator = navigator_,
        .tutorial = &tutorial::boothTutorial(),
        .timers = environment_.timers,
        .clock = environment_.clock,
        .showFirstRunTutorialDialog = [this](QWidget* context) -> QCoro::Task<> {
            // The texts are read when the dialog is asked for, not when the console is built, so
            // the dialog opens in the language of that moment.
            const l10n::AppLocalizations& texts = environment_.localeScope->localizations();
            auto offer = tutorial::showFirstRunTutorialDialog(context, texts, mascot_,
                                                              tutorial::boothTutorial());
            co_await offer;
        },
        .openSupportChat = [this](QWidget* context) { openSupportChat(context); },
        .security = {},
        .prompts = {},
        .designs = designs,
        .sessionCodes =
            admin::SessionCodesPanelEnvironment{platform::KnownFolders(environment_.environment),
                                                nullptr, environment_.clock},
        // The build setting's realtime database.
        .realtimeUrl = {},
    };
    // The security area's update check runs against the root's update site.
    around.security.updates = [update = environment_.update] { return update; };
    // Reference photos go to the same object storage as the uploads.
    around.prompts.storageRoot = environment_.storageRoot;
    around.prompts.bucket = environment_.bucket;
    // Both structs are moved into the console, so the security and prompt fields have to be filled
    // before this line. The hardware area follows afterwards because installHardwareArea needs the
    // finished console.
    auto* console = new admin::AdminServiceScreen(std::move(inputs), std::move(around));
    console->setContentBuilder(admin::AdminArea::hardware,
                               admin::installHardwareArea(*console, {.clock = environment_.clock},
                                                          &tutorial::boothTutorial()));
    if (scope) {
        // From here the console owns the scope and deletes it along with its other children.
        scope->setParent(console);
    }
    return console;
}

void MivoboxApp::openSupportChat(QWidget* context) {
    // The task is not awaited: the call returns while the chat is still open, and dropping the
    // Task leaves the dialog's coroutine running.
    QCoro::Task<> chat = admin::showSupportChatDialog(
        context,
        admin::SupportChatEnvironment{
            .strings = environment_.localeScope->localizations(),
            .language = environment_.localeScope->locale(),
            .timers = *environment_.timers,
            .clock = *environment_.clock,
            .publicSiteUrl = environment_.guestSettings.publicSiteUrl,
            .storageFolder =
                platform::KnownFolders(environment_.environment).applicationSupport() / "webview2",
            .runtimeVersion = {},
        });
}

QWidget* MivoboxApp::buildGuestScreen(std::shared_ptr<const cloud::CloudUploadAuth> auth,
                                      std::optional<QString> displayName,
                                      std::optional<QString> email, SignOut signOut,
                                      cloud::BoothSyncOffers* offers) {
    // The hardware, upload and worker clients are lent from the root's own members, so the screen
    // must be gone before the root releases them. The auth, name and email are moved in, as this
    // function has no further use for them.
    return new guest::GuestBoothScreen(guest::GuestBoothScreenEnvironment{
        .runtimeInfo = services_.runtimeInfo,
        .coreStatus = services_.coreStatus,
        .hardware = *hardware_,
        .uploadClient = *upload_,
        .backgroundProcessor = worker_.get(),
        .settingsStore = services_.repository.settings(),
        .events = services_.repository.events(),
        .promptLibrary = services_.repository.promptLibrary(),
        .sessionPhotos = services_.repository.sessionPhotos(),
        .galleries = services_.repository.galleries(),
        .cloudAuth = std::move(auth),
        .operatorName = std::move(displayName),
        .operatorEmail = std::move(email),
        .onSignOut =
            [signOut] {
                // Runs on by itself; the gate leaves its face when it is done.
                QCoro::Task<> leaving = signOut();
            },
        .openedFromAdmin = true,
        // A console the screen opens itself is the same whole console as the root's.
        .adminConsole =
            [this, offers](admin::AdminConsoleInputs inputs) {
                // Passing the same offers on keeps a console opened from the guest screen in the
                // sync scope of the signed-in session; with null offers it has no sync.
                return buildConsole(std::move(inputs), offers);
            },
        .paymentController = services_.paymentController,
        .sessionCodes = services_.sessionCodes,
        .prepaidStore = services_.prepaidStore,
        .timers = environment_.timers,
        .clock = environment_.clock,
        .settings = environment_.guestSettings,
        .localeScope = environment_.localeScope,
        .tour = &tutorial::boothTutorial(),
        .printerMediaWarnings = nullptr,
    });
}

} // namespace mivo::root
