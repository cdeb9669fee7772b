#pragma once

#include <QCoro/QCoroTask>
#include <QDialog>
#include <QString>
#include <functional>
#include <optional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace mivo::l10n {
class AppLocalizations;
}

namespace mivo::guest {

// The address check of the e-mail dialog, on the trimmed address: something before the first
// at sign, a full stop at least two characters after it, no full stop at the end and no space.
// Only the first at sign and the first full stop after it are looked at.
bool looksLikeEmail(const QString& address);

// The result's "E-mail me my photos": the guest types an address, may tick that the organiser
// may write again, and sends; the dialog then says where the link went. A failed send stays in
// the form with a fixed line under it (the failure's own text is not shown), and the next send
// clears it first. A tap outside closes it in any state; a send still running then ends without
// touching it.
//
// Under the plain text-input hook the address is an ordinary field on the system's e-mail
// keyboard; under the booth's hook the field is read-only and a tap opens the hook's editor (the
// booth keyboard) on it. Every change of the address calls the activity action, which keeps the
// result from timing out while the guest types.
//
// Controls: "guestEmailField", "guestEmailOptIn", "guestEmailError", "guestEmailCancel",
// "guestEmailSend" (with "guestEmailSending" inside while sending), "guestEmailSentBody",
// "guestEmailClose".
class GuestEmailDialog : public QDialog {
    Q_OBJECT

  public:
    // Completes when the e-mail was sent, fails otherwise.
    using SendAction = std::function<QCoro::Task<>(QString email, bool marketingOptIn)>;
    static constexpr int kContentWidth = 420;

    GuestEmailDialog(SendAction send, std::function<void()> onActivity,
                     const l10n::AppLocalizations& strings, QWidget* parent = nullptr);

    QString address() const;
    bool marketingOptIn() const;
    bool sending() const { return sending_; }
    bool sent() const { return sent_; }
    const std::optional<QString>& errorText() const { return error_; }

    // Sends the trimmed address (the send button's action).
    void send();

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    void addressChanged();
    void editWithHook();
    QCoro::Task<> sendNow();
    void refresh();

    SendAction send_;
    std::function<void()> onActivity_;
    const l10n::AppLocalizations& strings_;
    bool sending_ = false;
    bool sent_ = false;
    std::optional<QString> error_;
    // The address the link went to.
    QString sentAddress_;

    QLabel* title_ = nullptr;
    QWidget* compose_ = nullptr;
    QWidget* done_ = nullptr;
    QLineEdit* field_ = nullptr;
    QCheckBox* optIn_ = nullptr;
    QLabel* errorLabel_ = nullptr;
    QPushButton* cancel_ = nullptr;
    QPushButton* sendButton_ = nullptr;
    QWidget* spinner_ = nullptr;
    QLabel* sentBody_ = nullptr;
    QPushButton* close_ = nullptr;
};

} // namespace mivo::guest
