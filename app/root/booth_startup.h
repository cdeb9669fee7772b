#pragma once

#include "app/root/mivobox_app.h"

#include <QCoro/QCoroTask>
#include <functional>
#include <memory>

namespace mivo::devices {
class ErrorReporter;
}

namespace mivo::root {

// How start-up runs: the native core's file, the known folders, the root's environment and where
// the root goes. The defaults are the booth's own; tests use temporary folders and devcloud.
struct BoothStartupOptions {
    QString corePath;
    platform::EnvironmentLookup environment = platform::processEnvironment();
    // The root's environment, from the language scope and the core that start-up made.
    std::function<MivoboxAppEnvironment(l10n::BoothLocaleScope&,
                                        std::shared_ptr<devices::NativeCoreLibrary>)>
        appEnvironment = &MivoboxAppEnvironment::forBooth;
    // Takes the root over and shows it.
    std::function<void(std::unique_ptr<QWidget>)> showRoot;
    // Takes over the notice of a failed step and shows it in the root's place; none: nothing is
    // shown.
    std::function<void(std::unique_ptr<QWidget>)> showFailure;
};

// The booth's start-up, one step finished before the next: video playback, the picture caches'
// caps, the editor's text-input hook, the native core and its status, the store, the payment
// controller, both languages, the prepaid QR store, the root shown, and the payment controller's
// initialisation started once. It owns everything it makes for the life of the process. A failed
// step ends the sequence before the root is shown and is sent as one unhandled error; in the
// root's place the start-up failure screen shows the step's message in the operator's language
// (read from the store when it was opened, else Czech), with a way to close the program.
class BoothStartup {
  public:
    explicit BoothStartup(BoothStartupOptions options);
    ~BoothStartup();
    BoothStartup(const BoothStartup&) = delete;
    BoothStartup& operator=(const BoothStartup&) = delete;

    // Never throws; completes when the root is shown or a step failed.
    QCoro::Task<> run();

    // Null (none) before their steps.
    l10n::BoothLocaleScope& localeScope() const { return *localeScope_; }
    const std::shared_ptr<devices::NativeCoreLibrary>& core() const { return core_; }
    storage::LocalBoothRepository* repository() const { return repository_.get(); }
    payments::PaymentController* paymentController() const { return payments_.get(); }
    l10n::BoothLocaleController* localeController() const { return localeController_.get(); }
    payments::PrepaidQrSessionStore* prepaidStore() const { return prepaid_.get(); }
    bool rootShown() const { return rootShown_; }
    // The failed step's message; none while no step failed.
    const std::optional<QString>& failure() const { return failure_; }
    // How often the payment controller's initialisation was started: once at most.
    int paymentInitializations() const { return paymentInitializations_; }

  private:
    QCoro::Task<> steps();
    void initializePaymentsOnce();
    void showFailure(const QString& detail);

    BoothStartupOptions options_;
    std::shared_ptr<support::TimerFactory> timers_;
    std::shared_ptr<const support::Clock> clock_;
    std::unique_ptr<l10n::BoothLocaleController> placeholderLocale_;
    std::unique_ptr<l10n::BoothLocaleScope> localeScope_;
    std::shared_ptr<devices::NativeCoreLibrary> core_;
    shell::BoothRuntimeInfo runtimeInfo_;
    QString coreStatus_;
    std::unique_ptr<storage::LocalBoothRepository> repository_;
    std::unique_ptr<payments::PaymentController> payments_;
    std::unique_ptr<l10n::BoothLocaleController> localeController_;
    std::unique_ptr<storage::SessionCodeStore> sessionCodes_;
    std::unique_ptr<payments::PrepaidQrSessionStore> prepaid_;
    bool rootShown_ = false;
    std::optional<QString> failure_;
    int paymentInitializations_ = 0;
};

// The process's error-reporting client: the DSN of the build (or the one given), release
// "mivobox@<version>", environment "production", 120 breadcrumbs. With a crash folder, the fatal
// signals of an earlier run recorded there are sent now and removed, and this run's are recorded
// there. Made once; the process keeps it.
devices::ErrorReporter&
startErrorReporting(const QString& dsn, const std::optional<std::filesystem::path>& crashFolder);

} // namespace mivo::root
