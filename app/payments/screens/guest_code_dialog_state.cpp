#include "app/payments/screens/guest_code_dialog_state.h"

#include <QCoro/QCoroFuture>
#include <QStringList>
#include <QtConcurrent/QtConcurrentRun>

namespace mivo::payments {

namespace {

const QString kCodesOff = QStringLiteral("Kódy pro tuto akci nejsou zapnuté.");
const QString kCodeRefused = QStringLiteral("Kód není platný nebo už byl použitý.");
const QString kCodeNotChecked = QStringLiteral("Kód se nepodařilo ověřit. Zkuste to znovu.");

// The store's answer, or none when it failed: the worker thread keeps its exceptions to itself,
// since a QFuture passes on only QException.
std::optional<storage::SessionCodeResult>
redeemQuietly(const storage::SessionCodeStore& store, const QString& eventId, const QString& code) {
    try {
        return store.redeem(eventId, code);
    } catch (...) {
        return std::nullopt;
    }
}

} // namespace

GuestCodeDialogState::GuestCodeDialogState(const storage::SessionCodeStore& store, QString eventId,
                                           support::TimerFactory& timers, QObject* parent)
    : QObject(parent), store_(store), eventId_(std::move(eventId)), timers_(timers) {}

GuestCodeDialogState::~GuestCodeDialogState() = default;

bool GuestCodeDialogState::inputEnabled() const {
    return !ended_ && !busy_ && lockSeconds_ == 0;
}

QString GuestCodeDialogState::codeText() const {
    QStringList characters;
    for (int i = 0; i < kCodeLength; ++i) {
        characters << (i < code_.size() ? QString(code_[i]) : QStringLiteral("–"));
    }
    return characters.join(QStringLiteral("  "));
}

QString GuestCodeDialogState::errorLine() const {
    if (!error_) {
        return QString();
    }
    if (lockSeconds_ > 0) {
        return *error_ + QStringLiteral(" Počkejte %1 s.").arg(lockSeconds_);
    }
    return *error_;
}

void GuestCodeDialogState::typeDigit(int digit) {
    if (!canTypeDigit() || digit < 0 || digit > 9) {
        return;
    }
    code_.append(QChar(u'0' + digit));
    error_.reset();
    emit changed();
}

void GuestCodeDialogState::deleteDigit() {
    if (!canDeleteDigit()) {
        return;
    }
    code_.chop(1);
    emit changed();
}

QCoro::Task<> GuestCodeDialogState::submit() {
    if (!canSubmit()) {
        co_return;
    }
    busy_ = true;
    emit changed();
    const support::TaskTicket ticket = redeems_.next();
    // Off the UI thread: the redeem may wait up to the store's busy time-out for a write lock
    // that another process (the admin console generating codes) holds.
    QFuture<std::optional<storage::SessionCodeResult>> redeeming =
        QtConcurrent::run(&redeemQuietly, store_, eventId_, code_);
    const std::optional<storage::SessionCodeResult> result = co_await redeeming;
    if (!ticket) {
        co_return;
    }
    busy_ = false;
    if (!result) {
        // The code stays and no lockout starts: the guest may confirm it again at once, and the
        // store never uses up a code it could not check.
        error_ = kCodeNotChecked;
        emit changed();
        co_return;
    }
    if (*result == storage::SessionCodeResult::accepted) {
        ended_ = true;
        emit changed();
        // Last: the dialog may go away with this state once it has closed.
        emit finished(true);
        co_return;
    }
    refuse(*result);
}

void GuestCodeDialogState::refuse(storage::SessionCodeResult result) {
    code_.clear();
    error_ = result == storage::SessionCodeResult::disabled ? kCodesOff : kCodeRefused;
    ++failures_;
    lockSeconds_ = failures_ < kFailuresBeforeLongLock ? kShortLockSeconds : kLongLockSeconds;
    lockTimer_ = timers_.startRepeating(kLockTick, [this] { tickLock(); });
    emit changed();
}

void GuestCodeDialogState::tickLock() {
    if (ended_ || lockSeconds_ == 0) {
        return;
    }
    --lockSeconds_;
    if (lockSeconds_ == 0) {
        lockTimer_.reset();
    }
    emit changed();
}

void GuestCodeDialogState::leave() {
    if (!canLeave()) {
        return;
    }
    ended_ = true;
    emit changed();
    emit finished(false);
}

void GuestCodeDialogState::end() {
    if (ended_ && !lockTimer_ && !busy_) {
        return;
    }
    ended_ = true;
    lockTimer_.reset();
    redeems_.close();
    emit changed();
}

} // namespace mivo::payments
