/*
 * Brings the booth up in a fixed order: video and picture caches, text input, native core, local
 * store, payments, languages, and at last the root widget, which goes to a callback. run() wraps
 * these steps and turns an exception from any of them into a report and, if a callback is set, a
 * failure screen. Results are kept in members that later steps build on. Connecting the payment
 * side starts only after the root is shown, and its failure is reported without ending the
 * start-up. A separate function sets up error reporting.
 */
#include "app/root/booth_startup.h"

#include "app/devices/boundary_reader.h"
#include "app/devices/error_reporter.h"
#include "app/devices/handled_error_reporter.h"
#include "app/devices/native_core_library.h"
#include "app/editor/editor_text_input.h"
#include "app/editor/picture_cache.h"
#include "app/l10n/booth_locale.h"
#include "app/l10n/booth_locale_controller.h"
#include "app/l10n/booth_locale_scope.h"
#include "app/l10n/localizations.h"
#include "app/payments/payment_controller.h"
#include "app/payments/prepaid_qr_session_store.h"
#include "app/root/crash_records.h"
#include "app/root/startup_failure_screen.h"
#include "app/root/video_playback.h"
#include "app/shell/booth_editor_text_input.h"
#include "app/shell/theme.h"
#include "app/storage/local_booth_repository.h"
#include "app/storage/session_code_store.h"

#include <QApplication>
#include <QPixmapCache>

namespace mivo::root {
namespace {

// The decoded-picture caps of the whole process.
constexpr int kPictureCacheCount = 50;
constexpr qint64 kPictureCacheBytes = 64 * 1024 * 1024;
constexpr std::uint32_t kCoreStatusOperation = 7;

QCoro::Task<> initializePayments(payments::PaymentController& controller) {
    // Nobody awaits this task, so whatever is thrown must be caught here or it would go unnoticed.
    try {
        auto connecting = controller.initialize();
        co_await connecting;
    } catch (...) {
        reportUnhandledError(std::current_exception(), QStringLiteral("payment initialisation"));
    }
}

} // namespace

BoothStartup::BoothStartup(BoothStartupOptions options)
    : options_(std::move(options)), timers_(std::make_shared<support::QtTimerFactory>()),
      clock_(std::make_shared<support::SystemClock>()),
      // The scope needs a controller from the start; until both languages are read it follows
      // a stand-in in the context-free language, Czech.
      placeholderLocale_(std::make_unique<l10n::BoothLocaleController>(QStringLiteral("cs"),
                                                                       QStringLiteral("cs"))),
      localeScope_(std::make_unique<l10n::BoothLocaleScope>(placeholderLocale_.get())) {
    if (options_.corePath.isEmpty()) {
        options_.corePath = devices::NativeCoreLibrary::defaultPath();
    }
}

BoothStartup::~BoothStartup() = default;

QCoro::Task<> BoothStartup::run() {
    try {
        auto running = steps();
        co_await running;
    } catch (...) {
        // The exception is held on to because it is needed twice: for the report, and thrown again
        // below to get at its text. Something that is not a std::exception has no text and shows
        // as "unknown error".
        const std::exception_ptr error = std::current_exception();
        reportUnhandledError(error, QStringLiteral("start-up"));
        QString detail;
        try {
            std::rethrow_exception(error);
        } catch (const std::exception& failure) {
            detail = QString::fromUtf8(failure.what());
        } catch (...) {
            detail = QStringLiteral("unknown error");
        }
        showFailure(detail);
    }
}

void BoothStartup::showFailure(const QString& detail) {
    // Noted before the callback is looked at, so the reason is kept even when there is no screen
    // to show it.
    failure_ = detail;
    if (!options_.showFailure) {
        return;
    }
    // The language the login screen would have had: the operator's, once the store is open.
    QString locale = localeScope_->locale();
    // The store is asked only in the gap between its opening and the making of the real
    // controller; after that the scope already follows the operator's language. If the core fails
    // to load, no store exists yet and the screen is Czech.
    if (repository_ && !localeController_) {
        try {
            locale = l10n::boothLocaleForLanguageCode(repository_->settings().loadAppLanguage());
        } catch (const std::exception&) {
            // The store that opened cannot be read: the language of the scope stays.
        }
    }
    // The root that would have set the theme was never made.
    if (auto* application = qobject_cast<QApplication*>(QCoreApplication::instance())) {
        shell::applyTheme(*application);
    }
    options_.showFailure(
        std::make_unique<StartupFailureScreen>(l10n::lookupAppLocalizations(locale), detail));
}

QCoro::Task<> BoothStartup::steps() {
    initialiseVideoPlayback();
    editor::PictureCache::shared().setLimits(kPictureCacheCount, kPictureCacheBytes);
    // Qt counts this limit in kilobytes: 67108864 bytes / 1024 = 65536.
    QPixmapCache::setCacheLimit(int(kPictureCacheBytes / 1024));
    // The hook reads the language from the scope when a field opens, so it may come before the
    // language is known.
    if (editor::editorTextInputIsPlain()) {
        // Installed only over the plain input, so one that is already in place is left alone.
        editor::installEditorTextInput(
            std::make_unique<shell::BoothEditorTextInput>(*localeScope_, *timers_, *clock_));
    }

    core_ = devices::NativeCoreLibrary::load(options_.corePath);
    auto starting = core_->initApp();
    // The core must have finished initialising before the status call below uses it.
    co_await starting;
    runtimeInfo_ = shell::BoothRuntimeInfo::current();
    coreStatus_ = devices::BoundaryReader(core_->callSync(kCoreStatusOperation)).readText();

    repository_ = storage::LocalBoothRepository::open(options_.environment);
    repository_->setHandledErrorSink([](const std::exception& error, const QString& operation) {
        devices::reportHandledError(error, QString(), operation);
    });

    auto opening = payments::PaymentController::openDefault();
    // Only opened here; connecting waits until the root is up.
    payments_ = co_await opening;

    const QString appLanguage = repository_->settings().loadAppLanguage();
    const QString boothLanguage = repository_->settings().loadBoothLanguage();
    localeController_ = std::make_unique<l10n::BoothLocaleController>(
        l10n::boothLocaleForLanguageCode(appLanguage),
        l10n::boothLocaleForLanguageCode(boothLanguage));
    localeScope_->setController(localeController_.get());

    prepaid_ = std::make_unique<payments::PrepaidQrSessionStore>(
        platform::KnownFolders(options_.environment).applicationSupport());
    sessionCodes_ =
        std::make_unique<storage::SessionCodeStore>(platform::KnownFolders(options_.environment));

    // The services are dereferenced here, so each of the members named must have been made by the
    // steps above.
    auto root = std::make_unique<MivoboxApp>(
        MivoboxAppServices{runtimeInfo_, coreStatus_, *repository_, *localeController_, *payments_,
                           *sessionCodes_, *prepaid_},
        options_.appEnvironment(*localeScope_, core_));
    options_.showRoot(std::move(root));
    // Reached only if the callback returned; had it thrown, run() would show the failure and the
    // flag would stay false.
    rootShown_ = true;
    initializePaymentsOnce();
}

void BoothStartup::initializePaymentsOnce() {
    if (paymentInitializations_ > 0) {
        return;
    }
    // Counted before the connecting starts, so a second call that comes while it is still running
    // begins nothing.
    ++paymentInitializations_;
    // The task object goes away at the end of this function, but a QCoro task starts at once and
    // runs on without it.
    QCoro::Task<> connecting = initializePayments(*payments_);
}

devices::ErrorReporter&
startErrorReporting(const QString& dsn, const std::optional<std::filesystem::path>& crashFolder) {
    // The reporter is tied to no scope here: it becomes the reporter of the whole process, and the
    // caller gets a reference to the same object.
    auto* reporter = new devices::ErrorReporter(
        devices::ErrorReporterOptions{
            .dsn = dsn,
            .release = QStringLiteral("mivobox@") + shell::appVersion(),
            .environment = QStringLiteral("production"),
            .maxBreadcrumbs = 120,
        },
        std::make_shared<support::SystemClock>());
    devices::setProcessErrorReporter(reporter);
    if (crashFolder) {
        // What an earlier run left in the folder is sent before this run starts recording there.
        // Without a folder neither happens, and only the reporter is set up.
        sendCrashRecords(*crashFolder, *reporter);
        recordFatalSignalsIn(*crashFolder);
    }
    return *reporter;
}

} // namespace mivo::root
