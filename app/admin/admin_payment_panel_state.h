#pragma once

#include "app/payments/payment_config.h"
#include "app/payments/payment_types.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <QStringList>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>

namespace mivo::l10n {
class AppLocalizations;
}
namespace mivo::payments {
class PaymentController;
}

namespace mivo::admin {

// The card-terminal panel's working values and operations. The panel changes nothing itself:
// every change becomes a new configuration for the controller, which stores it, reconnects and
// may refuse it; afterwards the working values show what the controller holds. While an
// operation runs, the controller's configuration changes are not copied into the working values,
// so an operation in flight never has them overwritten. No failure leaves it: a failed operation
// becomes the error line. UI thread only; no widget in sight.
class AdminPaymentPanelState : public QObject {
    Q_OBJECT

  public:
    // What one change sets; fields left empty stay.
    struct Change {
        std::optional<bool> enabled{};
        std::optional<bool> simulation{};
        std::optional<payments::PaymentAdapter> adapter{};
        std::optional<bool> coreSettingsVerified{};
        std::optional<QString> port{};
    };

    // Takes the controller's configuration over, listens to it and loads the ports.
    AdminPaymentPanelState(const l10n::AppLocalizations& texts,
                           payments::PaymentController& controller, QObject* parent = nullptr);

    // Intents. An empty port searches first when switching on; without an answer nothing is
    // saved and the switch stays off.
    QCoro::Task<> setEnabled(bool value);
    QCoro::Task<> changeAndSave(Change change);
    QCoro::Task<> findTerminal();
    QCoro::Task<> checkConnection();
    QCoro::Task<> acknowledgeReview();
    QCoro::Task<> loadPorts();
    // The port text confirmed on the booth keyboard (or submitted): saved as it is.
    QCoro::Task<> confirmPort(QString text);
    void openPortPicker();

    // The working values.
    const QString& port() const { return port_; }
    QString trimmedPort() const { return port_.trimmed(); }
    bool enabled() const { return enabled_; }
    bool simulation() const { return simulation_; }
    payments::PaymentAdapter adapter() const { return adapter_; }
    bool coreSettingsVerified() const { return coreSettingsVerified_; }
    bool running() const { return running_; }
    bool showPortPicker() const { return showPortPicker_; }
    const std::optional<QString>& error() const { return error_; }
    const QStringList& ports() const { return ports_; }
    const payments::PaymentConfig& lastSaved() const { return lastSaved_; }

    // What the view derives from them and the controller.
    const payments::PaymentController& controller() const { return controller_; }
    // The controls that change the configuration wait.
    bool locked() const;
    // The controller knows the terminal's setup and is connected to it.
    bool found() const;
    // Live payments through the Waferstar adapter are blocked until the operator confirms the
    // terminal's settings in Nayax Core.
    bool coreWarning() const;
    bool rehearsalActive() const;
    bool reviewConfirmable() const;
    // The open payment under review: "12.34 CZK • 2025-06-01 14:03:07.123" (local time).
    std::optional<QString> pendingLine() const;

  signals:
    // A working value or the controller changed.
    void changed();

  private:
    void syncSavedConfig();
    QCoro::Task<> run(std::function<QCoro::Task<>()> operation);
    QCoro::Task<> save();
    void takeWorkingValues(const payments::PaymentConfig& config);

    const l10n::AppLocalizations& texts_;
    payments::PaymentController& controller_;
    QString port_;
    payments::PaymentConfig lastSaved_;
    bool enabled_ = false;
    bool simulation_ = false;
    payments::PaymentAdapter adapter_ = payments::PaymentAdapter::wafer;
    bool coreSettingsVerified_ = false;
    bool running_ = false;
    bool showPortPicker_ = false;
    std::optional<QString> error_;
    QStringList ports_;
};

// A journal amount as the review line writes it: minor units over 100 with at least one
// decimal place (5000 gives "50.0", 1234 "12.34").
QString reviewAmountText(std::int64_t priceMinor);
// A journal time as the review line writes it: local time to the millisecond
// ("2025-06-01 14:03:07.123"), the microseconds after it only when there are any.
QString reviewTimeText(std::chrono::system_clock::time_point at);

} // namespace mivo::admin
