#pragma once

#include "app/storage/session_code_store.h"
#include "app/support/task_guard.h"
#include "app/support/timer_factory.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <chrono>
#include <memory>
#include <optional>

namespace mivo::payments {

// What the session-code dialog knows and decides: the digits typed, the error line, the redeem
// under way and the lockout after wrong codes. Its texts are fixed Czech ones, not taken from the
// message table, so the dialog reads the same in every guest language. A plain QObject, so a
// test drives every rule through the intents the keys stand for; the dialog only shows these
// values and forwards its keys.
class GuestCodeDialogState : public QObject {
    Q_OBJECT

  public:
    static constexpr int kCodeLength = 4;
    // The lockout after a wrong code, and from the third wrong code of one dialog on.
    static constexpr int kShortLockSeconds = 3;
    static constexpr int kLongLockSeconds = 30;
    static constexpr int kFailuresBeforeLongLock = 3;
    static constexpr std::chrono::milliseconds kLockTick{1000};

    // The store is copied: it is only the path of its database file, which every redeem opens
    // anew on a worker thread, so a redeem never refers to a store that went away meanwhile.
    GuestCodeDialogState(const storage::SessionCodeStore& store, QString eventId,
                         support::TimerFactory& timers, QObject* parent = nullptr);
    ~GuestCodeDialogState() override;

    const QString& code() const { return code_; }
    const std::optional<QString>& error() const { return error_; }
    bool busy() const { return busy_; }
    int failures() const { return failures_; }
    int lockSeconds() const { return lockSeconds_; }

    // Not busy, not locked and not ended: the keys and "Zpět" take input only then.
    bool inputEnabled() const;
    bool canTypeDigit() const { return inputEnabled() && code_.size() < kCodeLength; }
    bool canDeleteDigit() const { return inputEnabled() && !code_.isEmpty(); }
    bool canSubmit() const { return inputEnabled() && code_.size() == kCodeLength; }
    bool canLeave() const { return inputEnabled(); }

    // The four characters shown: the typed digits, then "–" for each missing one, two spaces
    // between them.
    QString codeText() const;
    // The error, followed during a lockout by " Počkejte <seconds> s."; empty without an error.
    QString errorLine() const;

    // A digit key: appends the digit and clears the error.
    void typeDigit(int digit);
    // The delete key: removes the last digit; the error stays.
    void deleteDigit();
    // The confirm key: redeems the code off the UI thread and waits. Accepted, it finishes with
    // true; refused, it counts a failure and locks the keypad; a store failure only tells so.
    QCoro::Task<> submit();
    // "Zpět" and the back action: finishes with false, only while input is enabled.
    void leave();
    // The dialog went away: the lockout stops and a redeem under way comes back to nothing.
    void end();

  signals:
    // Any of the values above changed; the view redraws from them.
    void changed();
    // The dialog is to close with this result.
    void finished(bool accepted);

  private:
    void refuse(storage::SessionCodeResult result);
    void tickLock();

    const storage::SessionCodeStore store_;
    const QString eventId_;
    support::TimerFactory& timers_;
    QString code_;
    std::optional<QString> error_;
    bool busy_ = false;
    int failures_ = 0;
    int lockSeconds_ = 0;
    bool ended_ = false;
    std::unique_ptr<support::RepeatingTimer> lockTimer_;
    support::TaskGuard redeems_;
};

} // namespace mivo::payments
