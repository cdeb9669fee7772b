#pragma once

#include "app/payments/screens/guest_code_dialog_state.h"

#include <QCoro/QCoroTask>
#include <QDialog>
#include <QString>
#include <array>

class QLabel;
class QPushButton;
class QScrollArea;

namespace mivo::payments {

// The dialog in which a guest types the event's four-digit session code before a session. Built
// once from GuestCodeDialogState and redrawn on its changed(); every key only forwards to the
// state. It closes itself with Accepted when a code was accepted and with Rejected for "Zpět";
// the back action (Escape, reject()) is "Zpět" and does nothing while a code is checked or the
// keypad is locked. At most 440 wide, scrolling when the screen is low. All texts are fixed
// Czech ones, the same in every guest language. Controls are named for tests and the tour:
// "code-digit-0".."code-digit-9", "code-delete", "code-confirm", "code-back", and the labels
// "code-title", "code-display", "code-error".
class GuestCodeDialog : public QDialog {
    Q_OBJECT

  public:
    static constexpr int kMaxWidth = 440;

    GuestCodeDialog(const storage::SessionCodeStore& store, QString eventId,
                    support::TimerFactory& timers, QWidget* parent = nullptr);

    GuestCodeDialogState& state() { return state_; }

    void reject() override;
    void done(int result) override;

    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

  private:
    void render();

    GuestCodeDialogState state_;
    QWidget* content_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    QLabel* display_ = nullptr;
    QLabel* error_ = nullptr;
    std::array<QPushButton*, 10> digits_{};
    QPushButton* delete_ = nullptr;
    QPushButton* confirm_ = nullptr;
    QPushButton* back_ = nullptr;
    bool showsBusy_ = false;
};

// Asks the guest for a session code of the event over context, in the navigator's dialog layer
// where a tap beside it does not close it. True when a code was accepted (and so used up); false
// for "Zpět" and for any other end, context going away included.
QCoro::Task<bool> showGuestCodeDialog(QWidget* context, const storage::SessionCodeStore& store,
                                      const QString& eventId, support::TimerFactory& timers);

} // namespace mivo::payments
