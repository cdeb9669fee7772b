#pragma once

// What the console's tests share: the ten inputs over a real store in a per-test folder, devcloud
// for the upload client, the payment controller on a folder of its own, a tour and a locale
// controller of the test's own, manual timers, the logs in a private folder, and a sync scope
// that the test publishes results through.

#include "app/admin/admin_console_state.h"
#include "app/admin/admin_service_screen.h"
#include "app/admin/admin_sync_scope.h"
#include "app/admin/highlight_transition.h"
#include "app/cloud/http_photo_upload_client.h"
#include "app/devices/booth_operation_registry.h"
#include "app/devices/error_reporter.h"
#include "app/devices/handled_error_reporter.h"
#include "app/devices/monitored_hardware_client.h"
#include "app/devices/printer_status_tracker.h"
#include "app/l10n/booth_locale_controller.h"
#include "app/l10n/localizations.h"
#include "app/payments/payment_controller.h"
#include "app/shell/snack_bar.h"
#include "app/storage/store_fixture.h"
#include "app/support/pending_completion.h"
#include "app/support/timer_factory.h"
#include "app/tutorial/tutorial_controller.h"
#include "devcloud/test_cloud.h"
#include "platform/scoped_temp_folder.h"
#include "testing/booth_log_capture.h"
#include "testing/run_task.h"

#include <QString>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace mivo::admin::testsupport {

// The scope's offers as the root gives them: the test publishes results; the switch's positions
// are recorded.
class FakeSyncScope final : public AdminSyncScope {
  public:
    QCoro::Task<> syncNow() override {
        ++syncRequests;
        // A slow network: the cycle ends when the test lets it.
        if (const std::optional<support::PendingCompletion<std::monostate>> gate = slowCycle) {
            QCoro::Task<std::optional<std::monostate>> waiting =
                gate->wait(std::chrono::milliseconds{-1});
            co_await waiting;
        }
    }
    std::shared_ptr<const cloud::EventSyncResult> lastResult() const override { return last; }
    void setPromptFastSync(bool on) override { fastSync.push_back(on); }

    void publish(cloud::EventSyncResult result) {
        last = std::make_shared<const cloud::EventSyncResult>(result);
        Q_EMIT resultChanged();
    }

    std::shared_ptr<const cloud::EventSyncResult> last;
    std::vector<bool> fastSync;
    int syncRequests = 0;
    std::optional<support::PendingCompletion<std::monostate>> slowCycle;
};

// One row of a table of failures: what the step throws and the console's words for it.
struct FailureRow {
    const char* name;
    std::function<void()> fail;
    QString shown;
};

// Dialogs answered "cancel" and "no", no routes to pop, the snack bars' texts kept; a test
// overrides what it answers otherwise.
struct QuietPrompts : AdminConsolePrompts {
    QCoro::Task<UnsavedChoice> askUnsavedChanges() override { co_return UnsavedChoice::cancel; }
    QCoro::Task<bool> confirmSignOut() override { co_return false; }
    void showSnackBar(const QString& text) override { snackBars.push_back(text); }
    void offerFirstRunTutorial() override {}
    bool canPop() const override { return false; }
    void pop() override {}
    void popToFirst() override {}

    std::vector<QString> snackBars;
};

class AdminConsoleFixture : public ::testing::Test {
  protected:
    AdminConsoleFixture() {
        l10n::setBoothLocalizations(u"en");
        previousReporter_ = devices::setHandledErrorReporter(
            std::make_shared<devices::HandledErrorReporter>(clock_));
    }
    ~AdminConsoleFixture() override { devices::setHandledErrorReporter(previousReporter_); }

    // A signed-in operator's token functions against devcloud.
    std::shared_ptr<const cloud::CloudUploadAuth> signedIn() const {
        auto bundle = std::make_shared<cloud::CloudUploadAuth>();
        bundle->endpoint = QString::fromStdString(cloud_.uploadFunctionUrl());
        const QString token = QString::fromStdString(cloud_.account().idToken);
        bundle->currentIdToken = [token]() -> QCoro::Task<std::optional<QString>> {
            co_return std::optional<QString>(token);
        };
        bundle->hasSession = []() -> QCoro::Task<std::optional<bool>> {
            co_return std::optional<bool>(true);
        };
        return bundle;
    }

    AdminConsoleInputs inputs(AdminInitialView initialView = AdminInitialView::events,
                              std::function<QCoro::Task<>()> onSignOut = {},
                              std::shared_ptr<const cloud::CloudUploadAuth> auth = nullptr) {
        return AdminConsoleInputs{repo_->settings(),
                                  repo_->events(),
                                  repo_->promptLibrary(),
                                  repo_->sessionPhotos(),
                                  repo_->galleries(),
                                  hardware_,
                                  upload_,
                                  std::move(auth),
                                  *payments_,
                                  QStringLiteral("Jana Nováková"),
                                  QStringLiteral("jana@example.com"),
                                  initialView,
                                  {},
                                  std::move(onSignOut)};
    }
    AdminConsoleEnvironment environment(AdminSyncScope* scope = nullptr) {
        return AdminConsoleEnvironment{.syncScope = scope,
                                       .localeController = &locale_,
                                       .tutorial = &tour_,
                                       .timers = timers_,
                                       .operations = nullptr,
                                       .clock = clock_,
                                       .realtimeUrl = QString::fromStdString(cloud_.realtimeUrl())};
    }

    // The console view's surroundings: the fixture's locale, tour, timers and cloud over what
    // `environment` already holds; `clock` drives the bars' transitions.
    AdminServiceScreenEnvironment viewEnvironment(std::shared_ptr<const support::Clock> clock,
                                                  AdminServiceScreenEnvironment environment) {
        environment.localeController = &locale_;
        environment.tutorial = &tour_;
        environment.timers = timers_;
        environment.clock = std::move(clock);
        environment.realtimeUrl = QString::fromStdString(cloud_.realtimeUrl());
        return environment;
    }
    AdminServiceScreenEnvironment viewEnvironment(std::shared_ptr<const support::Clock> clock,
                                                  AdminSyncScope* scope = nullptr) {
        AdminServiceScreenEnvironment environment;
        environment.syncScope = scope;
        return viewEnvironment(std::move(clock), std::move(environment));
    }

    // Runs the bars' highlight transitions to their ends on the frame clock they read.
    void finishHighlights(support::ManualClock& frames) {
        frames.advance(HighlightTransition::kDuration);
        timers_->fire(HighlightTransition::kFrameInterval);
    }

    void addEvent(const QString& name) {
        repo_->events().createAndSelectEvent({.name = name, .language = QStringLiteral("en")});
    }
    // From now on handled errors go on, with their context, to devcloud's error intake
    // (cloud_.errorReports()).
    void reportErrorsToDevcloud() {
        errorReporter_ = std::make_unique<devices::ErrorReporter>(
            devices::ErrorReporterOptions{QString::fromStdString(cloud_.errorReportDsn()),
                                          QStringLiteral("mivobox@1.0.22"),
                                          QStringLiteral("production"), 120},
            clock_);
        devices::setHandledErrorReporter(
            std::make_shared<devices::HandledErrorReporter>(clock_, errorReporter_.get()));
    }
    // The snack bar on show over the window (the navigator), or none.
    static shell::SnackBar* snackBarOver(QWidget& window) {
        return window.findChild<shell::SnackBar*>(QStringLiteral("snackBar"));
    }
    // The text of that snack bar, with "error: " before it when it reads as a failure.
    static QString snackBarShown(QWidget& window) {
        const shell::SnackBar* bar = snackBarOver(window);
        if (!bar) {
            return QStringLiteral("<none>");
        }
        return (bar->tone() == shell::SnackBarTone::error ? QStringLiteral("error: ") : QString()) +
               bar->text();
    }
    std::vector<std::string> handledErrors() const {
        return logs_.messages(devices::kHandledErrorLog);
    }
    static const l10n::AppLocalizations& en() { return l10n::lookupAppLocalizations(u"en"); }

    std::shared_ptr<support::SystemClock> clock_ = std::make_shared<support::SystemClock>();
    mivo::testing::BoothLogCapture logs_;
    storage::testing::StoreFixture store_;
    std::unique_ptr<storage::LocalBoothRepository> repo_ = store_.open();
    devices::BoothOperationRegistry registry_{clock_};
    devices::PrinterStatusTracker printers_{clock_};
    devices::MonitoredHardwareClient hardware_{nullptr, registry_, printers_};
    devcloud::TestCloud cloud_;
    cloud::HttpPhotoUploadClient upload_{{QString::fromStdString(cloud_.baseUrl()),
                                          QString::fromStdString(cloud_.settings().bucket),
                                          nullptr}};
    platform::ScopedTempFolder paymentFolder_{"mivo-admin-payments"};
    std::unique_ptr<payments::PaymentController> payments_ =
        mivo::testing::runTask(payments::PaymentController::openInDirectory(paymentFolder_.path()));
    std::shared_ptr<support::ManualTimerFactory> timers_ =
        std::make_shared<support::ManualTimerFactory>();
    tutorial::TutorialController tour_{*timers_};
    l10n::BoothLocaleController locale_{QStringLiteral("en"), QStringLiteral("en")};

  private:
    // Lives on until the destructor has put the previous reporter back.
    std::unique_ptr<devices::ErrorReporter> errorReporter_;
    std::shared_ptr<devices::HandledErrorReporter> previousReporter_;
};

} // namespace mivo::admin::testsupport
