/*
 * Turns a photo's download address or code into a QR code and shows it in a dialog.
 * galleryQrData() picks the text, GalleryQrCode encodes it once in its constructor and then only
 * paints the stored modules, and GalleryQrDialog adds the title, hint and close button.
 * showGalleryQrDialog() ties these together and opens nothing when there is no text.
 */
#include "app/admin/gallery_qr.h"

#include "app/design/errors.h"
#include "app/design/print_qr_code.h"
#include "app/l10n/app_localizations.h"
#include "app/shell/navigator.h"
#include "app/shell/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace mivo::admin {

namespace {

constexpr int kQuietZone = 12;
constexpr int kPadding = 24;

// The public web site, the same that serves the guests' download pages.
QString publicSite() {
    // The macro has to expand to a string literal. A slash at its end would double with the one
    // that starts "/f/".
    return QStringLiteral(MIVO_PUBLIC_SITE_URL);
}

} // namespace

// Both values are trimmed first, so one made of spaces counts as blank. A blank address with the
// code " AB12 " gives the site followed by /f/AB12.
std::optional<QString> galleryQrData(const storage::GalleryPhotoRecord& photo) {
    const QString url = photo.downloadUrl.trimmed();
    if (!url.isEmpty()) {
        return url;
    }
    const QString code = photo.downloadCode.trimmed();
    if (!code.isEmpty()) {
        return publicSite() + QStringLiteral("/f/") + code;
    }
    return std::nullopt;
}

GalleryQrCode::GalleryQrCode(const QString& text, int side, QWidget* parent)
    : QWidget(parent), text_(text) {
    setFixedSize(side, side);
    try {
        // Only a format error is caught here; anything else leaves the constructor. text_ keeps
        // the full text even when modules_ stays null.
        modules_ = design::qrModules(text.toUtf8());
    } catch (const design::FormatError&) {
        // Too long for any QR version: the square stays white, the hint still tells.
    }
}

void GalleryQrCode::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
    if (!modules_.isNull()) {
        design::drawQrModules(
            painter, modules_,
            QRectF(rect()).adjusted(kQuietZone, kQuietZone, -kQuietZone, -kQuietZone));
    }
}

GalleryQrDialog::GalleryQrDialog(const storage::GalleryPhotoRecord& photo, const QString& data,
                                 const l10n::AppLocalizations& strings, QWidget* parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("galleryQrDialog"));
    setWindowTitle(strings.uiGalleryQrTitle());

    auto* title = new QLabel(strings.uiGalleryQrTitle(), this);
    title->setObjectName(QStringLiteral("galleryQrTitle"));
    shell::setTextStyle(title, shell::TextStyle::headlineSmall);

    auto* code = new GalleryQrCode(data, kGalleryQrSide, this);
    code->setObjectName(QStringLiteral("galleryQrCode"));

    // A photo of the booth's own that has not reached the cloud yet has a code that does not
    // work until it has; a cloud photo is there by definition.
    const bool waitsForUpload = !photo.isRemote && photo.uploadStatus != QStringLiteral("uploaded");
    // A local photo whose status is "pending" gets the offline message; one marked "uploaded", or
    // any cloud photo, gets the scan hint.
    auto* hint = new QLabel(
        waitsForUpload ? strings.uiOfflineQrMessage() : strings.uiGalleryQrScanHint(), this);
    hint->setObjectName(QStringLiteral("galleryQrHint"));
    hint->setWordWrap(true);
    hint->setAlignment(Qt::AlignCenter);
    hint->setTextFormat(Qt::PlainText);
    // The wrapped text needs a set width to break against: 260 + 2 * 24 = 308.
    hint->setFixedWidth(kGalleryQrSide + 2 * kPadding);

    auto* close = new QPushButton(strings.uiCloseAction(), this);
    close->setObjectName(QStringLiteral("galleryQrClose"));
    close->setAutoDefault(false);
    shell::setButtonKind(close, shell::ButtonKind::text);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    auto* actions = new QHBoxLayout;
    actions->addStretch();
    actions->addWidget(close);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(kPadding, kPadding, kPadding, kPadding / 2);
    layout->setSpacing(16);
    layout->addWidget(title);
    layout->addWidget(code, 0, Qt::AlignHCenter);
    layout->addWidget(hint, 0, Qt::AlignHCenter);
    layout->addLayout(actions);
}

QCoro::Task<> showGalleryQrDialog(QWidget* context, const l10n::AppLocalizations& strings,
                                  storage::GalleryPhotoRecord photo) {
    // The photo is taken by value, so the coroutine owns its copy and does not depend on the
    // caller's record.
    const std::optional<QString> data = galleryQrData(photo);
    if (!data) {
        co_return;
    }
    auto* dialog = new GalleryQrDialog(photo, *data, strings, context);
    // Closing deletes the dialog, so it is not touched after the wait.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    QCoro::Task<int> shown = shell::showDialog(dialog);
    co_await shown;
}

} // namespace mivo::admin
