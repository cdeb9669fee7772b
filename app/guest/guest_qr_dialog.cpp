/*
 * Shows a guest the download code of a photo and tells the caller whether they asked for another
 * try. showGuestQrDialog builds the dialog from one set of values, awaits its result and runs the
 * retry callback only for kRetryChosen. The dialog's constructor hands the address and the
 * uploading flag to QrCodePanel, which encodes the address once and paints from the stored modules
 * at each paint event.
 */
#include "app/guest/guest_qr_dialog.h"

#include "app/design/errors.h"
#include "app/design/print_qr_code.h"
#include "app/l10n/app_localizations.h"
#include "app/shell/navigator.h"
#include "app/shell/theme.h"
#include "app/shell/waiting_indicator.h"
#include "app/tutorial/tutorial_anchor.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

namespace mivo::guest {

namespace {

constexpr int kPadding = 24;

// A QR code's likeness: three finder squares and a few modules, for the box without an address.
void paintQrIcon(QPainter& painter, const QRectF& box, const QColor& colour) {
    // The icon is laid out on a grid of 7 by 7 cells. In a panel of side 260 the icon's side is
    // 260 * 0.45 = 117, so one cell is about 16.7 wide.
    const double unit = box.width() / 7;
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    const auto finder = [&](double x, double y) {
        // Both squares go into one path because its default odd-even fill leaves the inner one
        // open. The ring is half a cell thick, and the one-cell square in the middle keeps a gap
        // of half a cell around it.
        QPainterPath ring;
        ring.addRect(QRectF(x, y, 3 * unit, 3 * unit));
        ring.addRect(QRectF(x + unit / 2, y + unit / 2, 2 * unit, 2 * unit));
        painter.drawPath(ring);
        painter.drawRect(QRectF(x + unit, y + unit, unit, unit));
    };
    finder(box.left(), box.top());
    finder(box.left() + 4 * unit, box.top());
    finder(box.left(), box.top() + 4 * unit);
    // These single cells fill columns and rows 4 to 6, the one corner that has no finder square.
    for (const auto& [col, row] : {std::pair{4, 4}, {6, 4}, {5, 5}, {4, 6}, {6, 6}}) {
        painter.drawRect(QRectF(box.left() + col * unit, box.top() + row * unit, unit, unit));
    }
}

} // namespace

QrCodePanel::QrCodePanel(const QString& url, bool loading, int side, QWidget* parent)
    : QWidget(parent), url_(url), loading_(loading) {
    setFixedSize(side, side);
    // The address never changes after construction, so encoding here spares every repaint the
    // work. modules_ stays null for an empty address or a failed encoding, and paintEvent tests
    // for that.
    if (!url_.isEmpty()) {
        try {
            modules_ = design::qrModules(url_.toUtf8());
        } catch (const design::FormatError&) {
            // Too long for any QR version: the square stays white.
        }
    }
}

void QrCodePanel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // An address wins over loading_: once there is one, the waiting indicator is not drawn.
    if (!url_.isEmpty()) {
        painter.fillRect(rect(), Qt::white);
        if (!modules_.isNull()) {
            design::drawQrModules(
                painter, modules_,
                QRectF(rect()).adjusted(kQuietZone, kQuietZone, -kQuietZone, -kQuietZone));
        }
        return;
    }
    const shell::ThemeColors& colors = shell::themeColors();
    painter.setPen(Qt::NoPen);
    painter.setBrush(colors.surfaceContainerHighest);
    painter.drawRoundedRect(QRectF(rect()), 16, 16);
    if (loading_) {
        shell::paintWaitingIndicator(painter, QRectF(rect()).center());
        return;
    }
    const double side = width() * 0.45;
    QRectF icon(0, 0, side, side);
    icon.moveCenter(QRectF(rect()).center());
    paintQrIcon(painter, icon, colors.onSurfaceVariant);
}

// With no upload running, no address and a message, this gives true; an upload in progress or an
// address turns it to false, whatever the message says.
bool qrDialogOffersRetry(const GuestQrDialogValues& values) {
    return !values.uploading && !values.downloadUrl && values.downloadMessage.has_value();
}

GuestQrDialog::GuestQrDialog(const GuestQrDialogValues& values,
                             const l10n::AppLocalizations& strings,
                             tutorial::TutorialController* tour, QWidget* parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("guestQrDialog"));
    setWindowTitle(strings.guestQrTitle());
    setFixedWidth(kWidth);

    auto* title = new QLabel(strings.guestQrTitle(), this);
    title->setObjectName(QStringLiteral("guestQrTitle"));
    shell::setTextStyle(title, shell::TextStyle::headlineSmall);

    // A missing address is passed as an empty string, which the panel takes as having no code to
    // draw.
    auto* code =
        new QrCodePanel(values.downloadUrl.value_or(QString()), values.uploading, kCodeSide, this);
    code->setObjectName(QStringLiteral("guestQrCode"));
    new tutorial::TutorialAnchor(tutorial::TutorialTarget::guestQrCode, code, tour);

    auto* message = new QLabel(values.downloadMessage.value_or(strings.guestQrSubtitle()), this);
    message->setObjectName(QStringLiteral("guestQrMessage"));
    message->setWordWrap(true);
    message->setAlignment(Qt::AlignCenter);
    // Plain text keeps characters such as < in a message visible instead of reading them as
    // markup.
    message->setTextFormat(Qt::PlainText);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(kPadding, kPadding, kPadding, kPadding / 2);
    layout->setSpacing(16);
    layout->addWidget(title);
    layout->addWidget(code, 0, Qt::AlignHCenter);
    layout->addWidget(message);

    if (qrDialogOffersRetry(values)) {
        auto* retry =
            new QPushButton(QStringLiteral("\u21BB  ") + strings.guestRetryAction(), this);
        retry->setObjectName(QStringLiteral("guestQrRetry"));
        // Without this the Enter key could press the button, as push buttons in a QDialog are
        // auto-default.
        retry->setAutoDefault(false);
        shell::setButtonKind(retry, shell::ButtonKind::outlined);
        // The value 2 differs from QDialog's own Accepted (1) and Rejected (0), so neither the
        // close button nor Escape is taken for a retry.
        connect(retry, &QPushButton::clicked, this, [this] { done(kRetryChosen); });
        layout->addWidget(retry, 0, Qt::AlignHCenter);
    }

    auto* close = new QPushButton(strings.guestQrCloseAction(), this);
    close->setObjectName(QStringLiteral("guestQrClose"));
    close->setAutoDefault(false);
    shell::setButtonKind(close, shell::ButtonKind::text);
    new tutorial::TutorialAnchor(tutorial::TutorialTarget::guestQrClose, close, tour);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    auto* actions = new QHBoxLayout;
    actions->addStretch();
    actions->addWidget(close);
    layout->addLayout(actions);
}

QCoro::Task<> showGuestQrDialog(QWidget* context, const l10n::AppLocalizations& strings,
                                GuestQrDialogValues values, std::function<void()> onRetry,
                                tutorial::TutorialController* tour) {
    auto* dialog = new GuestQrDialog(values, strings, tour, context);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    QCoro::Task<int> shown = shell::showDialog(dialog);
    // The dialog deletes itself on closing, so after this wait only the result and the coroutine's
    // own onRetry are used.
    const int result = co_await shown;
    if (result == GuestQrDialog::kRetryChosen && onRetry) {
        onRetry();
    }
}

} // namespace mivo::guest
