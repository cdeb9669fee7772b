#pragma once

#include <QCoro/QCoroTask>
#include <QDialog>
#include <QImage>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

namespace mivo::l10n {
class AppLocalizations;
}
namespace mivo::tutorial {
class TutorialController;
}

namespace mivo::guest {

// The download code's square: a non-empty address as a QR code on white (inside a quiet zone, so
// that a phone finds it against the dialog's surface); without one a plain box with the waiting
// indicator while the address is being made, else a large QR-code icon.
class QrCodePanel final : public QWidget {
    Q_OBJECT

  public:
    static constexpr int kQuietZone = 12;

    QrCodePanel(const QString& url, bool loading, int side, QWidget* parent = nullptr);

    const QString& url() const { return url_; }
    bool loading() const { return loading_; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QString url_;
    bool loading_ = false;
    QImage modules_;
};

// What the download dialog shows: the values of the moment it opened (it does not follow later
// changes).
struct GuestQrDialogValues {
    std::optional<QString> downloadUrl;
    std::optional<QString> downloadMessage;
    bool uploading = false;
};

// "Download photo": the 260 by 260 code, the download line (or that the photo is being prepared),
// the retry button while an upload has failed and nothing runs, and the close button. Controls:
// "guestQrCode", "guestQrMessage", "guestQrRetry", "guestQrClose".
class GuestQrDialog final : public QDialog {
    Q_OBJECT

  public:
    static constexpr int kWidth = 340;
    static constexpr int kCodeSide = 260;

    // The dialog's result when it closed for the retry button.
    static constexpr int kRetryChosen = 2;

    GuestQrDialog(const GuestQrDialogValues& values, const l10n::AppLocalizations& strings,
                  tutorial::TutorialController* tour, QWidget* parent = nullptr);
};

// The retry button shows only while no upload runs, there is no address and a download line
// explains why.
bool qrDialogOffersRetry(const GuestQrDialogValues& values);

// Shows the dialog over the context; when the guest chose to retry, runs onRetry after it closed.
QCoro::Task<> showGuestQrDialog(QWidget* context, const l10n::AppLocalizations& strings,
                                GuestQrDialogValues values, std::function<void()> onRetry,
                                tutorial::TutorialController* tour = nullptr);

} // namespace mivo::guest
