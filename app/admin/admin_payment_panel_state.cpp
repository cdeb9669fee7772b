/*
 * Turns the operator's actions on the card-terminal panel into controller calls and keeps the
 * values the panel draws meanwhile. A configuration edit goes through changeAndSave, which sets
 * the working values, has save build a configuration from them, and then reads back what the
 * controller holds. Saving, searching, checking and releasing all go through run, which owns the
 * running flag and the error line. A coroutine that touches members after a suspension takes a
 * TaskTicket beforehand and tests it on resuming, because the object may be gone by then.
 */
#include "app/admin/admin_payment_panel_state.h"

#include "app/l10n/app_localizations.h"
#include "app/payments/payment_controller.h"
#include "app/support/task_guard.h"

#include <QDateTime>
#include <chrono>
#include <cstdlib>

namespace mivo::admin {

using payments::PaymentAdapter;
using payments::PaymentConfig;
using payments::PaymentState;
using support::TaskTicket;

QString reviewTimeText(std::chrono::system_clock::time_point at) {
    const auto micros =
        std::chrono::duration_cast<std::chrono::microseconds>(at.time_since_epoch()).count();
    auto millis = micros / 1000;
    auto rest = micros % 1000;
    // Integer division rounds toward zero, so a time before 1970 leaves a negative rest: -1
    // microsecond gives millis 0 and rest -1, corrected here to -1 and 999.
    if (rest < 0) {
        rest += 1000;
        millis -= 1;
    }
    QString text = QDateTime::fromMSecsSinceEpoch(millis, Qt::LocalTime)
                       .toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
    if (rest != 0) {
        text += QStringLiteral("%1").arg(rest, 3, 10, QLatin1Char('0'));
    }
    return text;
}

// The sign is put back at the end, because -50 / 100 is 0 and would lose it; -50 gives "-0.5".
// Cents below ten keep their leading zero, so 5 gives "0.05".
QString reviewAmountText(std::int64_t priceMinor) {
    const std::int64_t magnitude = std::llabs(priceMinor);
    const std::int64_t cents = magnitude % 100;
    QString text = QString::number(magnitude / 100) + QLatin1Char('.');
    if (cents % 10 == 0) {
        text += QString::number(cents / 10);
    } else {
        text += QStringLiteral("%1").arg(cents, 2, 10, QLatin1Char('0'));
    }
    return priceMinor < 0 ? QLatin1Char('-') + text : text;
}

AdminPaymentPanelState::AdminPaymentPanelState(const l10n::AppLocalizations& texts,
                                               payments::PaymentController& controller,
                                               QObject* parent)
    : QObject(parent), texts_(texts), controller_(controller),
      port_(QString::fromStdString(controller.config().port)), lastSaved_(controller.config()) {
    takeWorkingValues(lastSaved_);
    connect(&controller_, &payments::PaymentController::changed, this,
            &AdminPaymentPanelState::syncSavedConfig);
    // A QCoro task starts at once and runs on after its handle is dropped. loadPorts catches its
    // own failures, so none goes unnoticed here.
    QCoro::Task<> loading = loadPorts();
}

// Leaves port_ out, so that changeAndSave can restore the switches without touching the typed port
// text.
void AdminPaymentPanelState::takeWorkingValues(const PaymentConfig& config) {
    enabled_ = config.enabled;
    simulation_ = config.simulation;
    adapter_ = config.adapter;
    coreSettingsVerified_ = config.coreSettingsVerified;
}

void AdminPaymentPanelState::syncSavedConfig() {
    // The controller hands out its configuration by value, so a new one is one that differs.
    const PaymentConfig& config = controller_.config();
    if (config != lastSaved_) {
        lastSaved_ = config;
        // A search moves the controller's configured port through the candidates. Copying those
        // would fill port_ with a port that never answered, and setEnabled reads an empty port_ as
        // "nothing found".
        if (!running_) {
            takeWorkingValues(config);
            port_ = QString::fromStdString(config.port);
        }
    }
    Q_EMIT changed();
}

// Failures end here as the error line, so an awaiting caller always resumes normally and carries
// on with its next step. Each new operation first clears the previous error.
QCoro::Task<> AdminPaymentPanelState::run(std::function<QCoro::Task<>()> operation) {
    const TaskTicket ticket = TaskTicket::whileAlive(this);
    running_ = true;
    error_.reset();
    Q_EMIT changed();
    bool failed = false;
    try {
        // operation is a by-value parameter and lives in this coroutine's frame, which keeps the
        // lambda's captures valid while the coroutine it made is awaited.
        QCoro::Task<> operating = operation();
        co_await operating;
    } catch (...) {
        failed = true;
    }
    if (!ticket) {
        co_return;
    }
    if (failed) {
        error_ = texts_.paymentOperationFailed();
    }
    running_ = false;
    Q_EMIT changed();
}

QCoro::Task<> AdminPaymentPanelState::save() {
    const PaymentConfig next = controller_.config().copyWith(
        trimmedPort().toStdString(), enabled_, simulation_, adapter_, coreSettingsVerified_);
    QCoro::Task<> running = run([this, next]() -> QCoro::Task<> {
        QCoro::Task<> updating = controller_.updateConfig(next);
        co_await updating;
    });
    co_await running;
}

QCoro::Task<> AdminPaymentPanelState::changeAndSave(Change change) {
    const TaskTicket ticket = TaskTicket::whileAlive(this);
    enabled_ = change.enabled.value_or(enabled_);
    simulation_ = change.simulation.value_or(simulation_);
    adapter_ = change.adapter.value_or(adapter_);
    coreSettingsVerified_ = change.coreSettingsVerified.value_or(coreSettingsVerified_);
    if (change.port) {
        port_ = *change.port;
    }
    // Shows the wanted values before the save begins.
    Q_EMIT changed();
    QCoro::Task<> saving = save();
    co_await saving;
    if (!ticket) {
        co_return;
    }
    // A refused or failed change shows the saved values again; the port text stays as typed.
    takeWorkingValues(controller_.config());
    Q_EMIT changed();
}

QCoro::Task<> AdminPaymentPanelState::setEnabled(bool value) {
    const TaskTicket ticket = TaskTicket::whileAlive(this);
    // Only a live terminal needs a port; a simulation is switched on without one. A port of blanks
    // counts as empty.
    if (value && !simulation_ && trimmedPort().isEmpty()) {
        QCoro::Task<> finding = findTerminal();
        co_await finding;
        if (!ticket) {
            co_return;
        }
        // enabled_ has not been touched yet, so the redraw puts the clicked switch back to off.
        if (trimmedPort().isEmpty()) {
            // No terminal answered: the switch stays off and nothing is saved.
            Q_EMIT changed();
            co_return;
        }
    }
    QCoro::Task<> changing = changeAndSave({.enabled = value});
    co_await changing;
}

QCoro::Task<> AdminPaymentPanelState::findTerminal() {
    QCoro::Task<> running = run([this]() -> QCoro::Task<> {
        const TaskTicket ticket = TaskTicket::whileAlive(this);
        QCoro::Task<std::optional<QString>> finding = controller_.findTerminal();
        const std::optional<QString> found = co_await finding;
        if (!ticket) {
            co_return;
        }
        if (found) {
            port_ = *found;
        }
        // Reloaded whether or not a terminal answered; a failed listing stays inside loadPorts and
        // does not make the search look failed.
        QCoro::Task<> loading = loadPorts();
        co_await loading;
    });
    co_await running;
}

QCoro::Task<> AdminPaymentPanelState::checkConnection() {
    QCoro::Task<> running = run([this]() -> QCoro::Task<> {
        QCoro::Task<> checking = controller_.checkConnection();
        co_await checking;
    });
    co_await running;
}

QCoro::Task<> AdminPaymentPanelState::acknowledgeReview() {
    QCoro::Task<> running = run([this]() -> QCoro::Task<> {
        QCoro::Task<> resolving = controller_.acknowledgeReview();
        co_await resolving;
    });
    co_await running;
}

QCoro::Task<> AdminPaymentPanelState::loadPorts() {
    const TaskTicket ticket = TaskTicket::whileAlive(this);
    try {
        QCoro::Task<QStringList> listing = controller_.availablePorts();
        QStringList ports = co_await listing;
        if (!ticket) {
            co_return;
        }
        ports_ = std::move(ports);
        Q_EMIT changed();
    } catch (...) {
        // The list stays as it was.
    }
}

// The empty Change sends the other working values along as they are. save trims the port it sends,
// while port_ keeps the text as typed.
QCoro::Task<> AdminPaymentPanelState::confirmPort(QString text) {
    port_ = std::move(text);
    QCoro::Task<> changing = changeAndSave({});
    co_await changing;
}

void AdminPaymentPanelState::openPortPicker() {
    showPortPicker_ = true;
    Q_EMIT changed();
}

bool AdminPaymentPanelState::locked() const {
    return running_ || controller_.busy() || controller_.state() == PaymentState::needsReview;
}

// The disabled state passes, so a terminal whose setup is known counts as found even with payments
// off.
bool AdminPaymentPanelState::found() const {
    const PaymentState state = controller_.state();
    return controller_.setup().has_value() && state != PaymentState::initializing &&
           state != PaymentState::disconnected && state != PaymentState::unavailable;
}

bool AdminPaymentPanelState::rehearsalActive() const {
    return controller_.rehearsalDirectory().has_value();
}

bool AdminPaymentPanelState::coreWarning() const {
    return enabled_ && !simulation_ && adapter_ == PaymentAdapter::wafer &&
           !coreSettingsVerified_ && !rehearsalActive() &&
           controller_.state() != PaymentState::needsReview;
}

// Tests running_ instead of locked(), which is true for the whole review and would keep the
// release button off for good.
bool AdminPaymentPanelState::reviewConfirmable() const {
    return !running_ && controller_.state() == PaymentState::needsReview &&
           !controller_.journalBlocked() && controller_.connected() && controller_.readerIdle();
}

std::optional<QString> AdminPaymentPanelState::pendingLine() const {
    const std::optional<payments::PaymentTransaction> pending = controller_.pendingTransaction();
    if (!pending) {
        return std::nullopt;
    }
    return reviewAmountText(pending->priceMinor) + QStringLiteral(" CZK • ") +
           reviewTimeText(pending->updatedAt);
}

} // namespace mivo::admin
