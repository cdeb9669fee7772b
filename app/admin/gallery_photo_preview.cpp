/*
 * Builds the full-screen view of one photo and runs it as a dialog. showGalleryPhotoPreview()
 * first checks that the file exists, then creates the dialog and waits for it to close. The
 * constructor lays out the controls and ends by starting decode(), which reads the file on a
 * worker thread and hands the result to the zoomable picture, so the window can appear before the
 * picture does. The QR button opens a second dialog over this one through showQr().
 */
#include "app/admin/gallery_photo_preview.h"

#include "app/admin/gallery_grid_metrics.h"
#include "app/admin/gallery_icons.h"
#include "app/admin/gallery_qr.h"
#include "app/admin/gallery_zoomable_picture.h"
#include "app/design/print_picture.h"
#include "app/l10n/app_localizations.h"
#include "app/shell/navigator.h"
#include "app/shell/snack_bar.h"
#include "app/shell/theme.h"
#include "app/support/task_guard.h"

#include <QCoro/QCoroFuture>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

namespace mivo::admin {

namespace {

constexpr int kBarPadding = 16;
constexpr int kPreviewTimePixels = 20;
constexpr int kActionIconPixels = 22;

// Buttons read on black: white text and outline instead of the theme's red on off-white.
QString previewStyleSheet() {
    return QStringLiteral(R"(
QDialog#galleryPhotoPreview QLabel { color: white; }
QPushButton[kind="text"] { color: white; }
QPushButton[kind="outlined"] { color: white; border-color: rgba(255, 255, 255, 160); }
QPushButton[kind="outlined"]:pressed, QPushButton[kind="text"]:pressed {
    background-color: rgba(255, 255, 255, 40);
}
)");
}

// Runs on the worker thread and turns every exception into an empty result. Otherwise the
// exception would travel through the future and come out at the co_await in decode(), where
// nothing catches it.
std::optional<QImage> decodeQuietly(const QString& path) {
    try {
        return design::decodePictureFile(path);
    } catch (...) {
        return std::nullopt;
    }
}

} // namespace

GalleryPhotoPreviewDialog::GalleryPhotoPreviewDialog(storage::GalleryPhotoRecord photo,
                                                     std::function<void()> onPrint,
                                                     const l10n::AppLocalizations& strings,
                                                     QWidget* parent)
    : QDialog(parent), photo_(std::move(photo)), onPrint_(std::move(onPrint)), strings_(strings) {
    setObjectName(QStringLiteral("galleryPhotoPreview"));
    QPalette black = palette();
    // Only the window colour changes; the style sheet below turns the labels and the text and
    // outlined buttons white so that they can be read on it.
    black.setColor(QPalette::Window, Qt::black);
    setPalette(black);
    setAutoFillBackground(true);
    setStyleSheet(previewStyleSheet());

    auto* close = new QPushButton(strings.uiCloseAction(), this);
    close->setObjectName(QStringLiteral("galleryPreviewClose"));
    close->setAutoDefault(false);
    shell::setButtonKind(close, shell::ButtonKind::text);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    auto* top = new QHBoxLayout;
    top->setContentsMargins(kBarPadding / 2, kBarPadding / 2, kBarPadding, 0);
    top->addWidget(close);
    top->addStretch();

    picture_ = new GalleryZoomablePicture(this);
    picture_->setObjectName(QStringLiteral("galleryPreviewPicture"));

    // Reads the member, because the photo parameter was moved from in the initializer list.
    auto* time = new QLabel(formatGalleryTime(photo_.createdAt), this);
    time->setObjectName(QStringLiteral("galleryPreviewTime"));
    time->setFont(shell::themeFont(kPreviewTimePixels, QFont::Bold));
    auto* bottom = new QHBoxLayout;
    bottom->setContentsMargins(kBarPadding, kBarPadding / 2, kBarPadding, kBarPadding);
    bottom->setSpacing(12);
    bottom->addWidget(time);
    bottom->addStretch();
    // The same function later supplies the dialog's text, so the button exists exactly when there
    // is something to encode.
    if (galleryQrData(photo_)) {
        auto* qr = new QPushButton(QStringLiteral("QR"), this);
        qr->setObjectName(QStringLiteral("galleryPreviewQr"));
        qr->setAutoDefault(false);
        qr->setIcon(galleryIcon(GalleryIcon::qrCode, Qt::white, kActionIconPixels));
        qr->setIconSize(QSize(kActionIconPixels, kActionIconPixels));
        shell::setButtonKind(qr, shell::ButtonKind::outlined);
        connect(qr, &QPushButton::clicked, this, [this] { showQr(); });
        bottom->addWidget(qr);
    }
    auto* print = new QPushButton(strings.uiGalleryPrintAction(), this);
    print->setObjectName(QStringLiteral("galleryPreviewPrint"));
    print->setAutoDefault(false);
    print->setIcon(
        galleryIcon(GalleryIcon::print, shell::themeColors().onPrimary, kActionIconPixels));
    print->setIconSize(QSize(kActionIconPixels, kActionIconPixels));
    shell::setButtonKind(print, shell::ButtonKind::filled);
    print->setEnabled(bool(onPrint_));
    connect(print, &QPushButton::clicked, this, [this] {
        if (onPrint_) {
            onPrint_();
        }
    });
    bottom->addWidget(print);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addLayout(top);
    // The stretch of 1 gives the picture all the height that the two rows leave over.
    layout->addWidget(picture_, 1);
    layout->addLayout(bottom);

    // Comes last because decode() delivers into picture_, which has to exist by then. The returned
    // task is dropped and the coroutine runs on by itself.
    decode();
}

QCoro::Task<> GalleryPhotoPreviewDialog::decode() {
    // The dialog can be closed and deleted while the worker is still decoding. The ticket tells so
    // afterwards, and picture_ is then left alone.
    const support::TaskTicket ticket = support::TaskTicket::whileAlive(this);
    QFuture<std::optional<QImage>> decoding = QtConcurrent::run(&decodeQuietly, photo_.path);
    std::optional<QImage> decoded = co_await decoding;
    if (!ticket) {
        co_return;
    }
    // An empty result is passed on as well, so a file that cannot be decoded still ends the wait.
    picture_->setPicture(std::move(decoded));
}

QCoro::Task<> GalleryPhotoPreviewDialog::showQr() {
    QCoro::Task<> shown = showGalleryQrDialog(this, strings_, photo_);
    co_await shown;
}

// The dialog keeps a reference to strings for its QR dialog, so strings must outlive the preview
// and not just this call.
QCoro::Task<> showGalleryPhotoPreview(QWidget* context, const l10n::AppLocalizations& strings,
                                      support::TimerFactory& timers, std::function<void()> onPrint,
                                      storage::GalleryPhotoRecord photo) {
    // False for a blank path and for a folder too. The check has to come before the photo is moved
    // into the dialog.
    if (!QFileInfo(photo.path).isFile()) {
        shell::showSnackBar(context, strings.uiGalleryPhotoFileMissing(), timers);
        co_return;
    }
    auto* dialog =
        new GalleryPhotoPreviewDialog(std::move(photo), std::move(onPrint), strings, context);
    // The dialog deletes itself on closing, so the pointer must not be used after the wait below.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    QCoro::Task<int> shown = shell::showDialog(
        dialog, {.dismissOnOutsideTap = false, .fillWindow = true, .scrim = Qt::black});
    co_await shown;
}

} // namespace mivo::admin
