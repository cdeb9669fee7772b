/*
 * Paints one gallery tile and finds its picture in stages. The first show event starts load(),
 * which asks the thumbnail cache for a file and hands it to decode() on a worker thread; without a
 * file, a cloud photo falls back to the web picture cache. Each load() takes a fresh ticket from
 * loads_, and the coroutines test it before they write an awaited answer into the card. The
 * outcome reaches paintEvent() through picture_ and missing_, while ready_ alone decides whether
 * Print and a tap may act.
 */
#include "app/admin/gallery_photo_card.h"

#include "app/admin/gallery_grid_metrics.h"
#include "app/admin/gallery_icons.h"
#include "app/admin/gallery_thumbnail_cache.h"
#include "app/design/print_picture.h"
#include "app/editor/picture_cache.h"
#include "app/l10n/app_localizations.h"
#include "app/shell/theme.h"

#include <QCoro/QCoroFuture>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>
#include <cmath>

namespace mivo::admin {

namespace {

const QColor kBackdrop(0x1F, 0x1F, 0x23);
const QColor kBarShade(0, 0, 0, 0x8C);
const QColor kBadgeShade(0, 0, 0, 0xA0);
constexpr double kCornerRadius = 6;
constexpr int kBarHeight = 52;
constexpr int kTimePixels = 16;
constexpr int kBadgeSide = 32;
constexpr int kBadgeIconPixels = 18;
constexpr int kBadgeInset = 8;

QString cardStyleSheet() {
    return QStringLiteral(R"(
QLabel#galleryPhotoTime { color: white; }
QPushButton#galleryPhotoPrint { color: white; padding: 0px 12px; }
QPushButton#galleryPhotoPrint:disabled { color: rgba(255, 255, 255, 97); }
QPushButton#galleryPhotoPrint:pressed { background-color: rgba(255, 255, 255, 40); }
)");
}

// The round dark badge with a cloud: the photo exists only in the cloud.
class CloudBadge final : public QWidget {
  public:
    using QWidget::QWidget;

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(kBadgeShade);
        painter.drawEllipse(QRectF(rect()));
        const double inset = (kBadgeSide - kBadgeIconPixels) / 2.0;
        paintGalleryIcon(painter, GalleryIcon::cloud,
                         QRectF(inset, inset, kBadgeIconPixels, kBadgeIconPixels), Qt::white);
    }
};

// The scale that makes a picture of that size cover the box, never above 1: a small thumbnail
// is drawn up rather than decoded larger than it is.
double coverScale(QSizeF picture, QSizeF box) {
    // An empty side would divide by zero below; 1 leaves the size as it is.
    if (picture.isEmpty() || box.isEmpty()) {
        return 1;
    }
    // The larger ratio wins so that both sides reach the box: 4000x3000 for a 400x500 box gives
    // max(0.1, 0.167), about 667x500. A 200x150 thumbnail would need 3.33 and stays at 1.
    return std::min(1.0, std::max(box.width() / picture.width(), box.height() / picture.height()));
}

QSize scaled(QSize size, double scale) {
    return QSize(std::max(1, int(std::lround(size.width() * scale))),
                 std::max(1, int(std::lround(size.height() * scale))));
}

// Compares just the fields that load() and its helpers read, so a new time or callback does not
// cost another request.
bool samePicture(const GalleryCardInputs& a, const GalleryCardInputs& b) {
    return a.photo.path == b.photo.path && a.photo.isRemote == b.photo.isRemote &&
           a.photo.thumbUrl == b.photo.thumbUrl && a.decodeSize == b.decodeSize;
}

} // namespace

// Runs on a worker thread, so it must not touch widgets. When the reader knows the size
// beforehand, it is told to deliver the reduced picture directly; otherwise the picture is read at
// full size.
QImage decodeGalleryPicture(const QString& path, QSize box) {
    QImageReader reader(path);
    reader.setAutoTransform(true);
    QSize stored = reader.size();
    if (stored.isValid() && !stored.isEmpty()) {
        // The scaled size applies before the picture is turned upright.
        const bool turned =
            reader.transformation().testFlag(QImageIOHandler::TransformationRotate90);
        // The box describes the upright picture, but the reader wants stored sides. 4000x3000
        // turned by 90 degrees is 3000x4000 upright; a 300x400 box gives 0.1, so 400x300 is read
        // and turned to 300x400.
        const QSize upright = turned ? stored.transposed() : stored;
        reader.setScaledSize(scaled(stored, coverScale(QSizeF(upright), QSizeF(box))));
    }
    return reader.read();
}

GalleryPhotoCard::GalleryPhotoCard(GalleryCardInputs inputs, GalleryCardServices services,
                                   QWidget* parent)
    : QWidget(parent), inputs_(std::move(inputs)), services_(services) {
    setObjectName(QStringLiteral("galleryPhotoCard"));
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    setStyleSheet(cardStyleSheet());

    bar_ = new QWidget(this);
    bar_->setObjectName(QStringLiteral("galleryPhotoBar"));
    time_ = new QLabel(bar_);
    time_->setObjectName(QStringLiteral("galleryPhotoTime"));
    time_->setFont(shell::themeFont(kTimePixels, QFont::Bold));
    print_ = new QPushButton(services_.strings.uiGalleryPrintAction(), bar_);
    print_->setObjectName(QStringLiteral("galleryPhotoPrint"));
    print_->setAutoDefault(false);
    print_->setFocusPolicy(Qt::NoFocus);
    shell::setButtonKind(print_, shell::ButtonKind::text);
    connect(print_, &QPushButton::clicked, this, [this] {
        if (ready_ && inputs_.onPrint) {
            // Called through a copy, because the action may give this card new inputs and so
            // destroy the function object while it runs.
            const std::function<void()> print = inputs_.onPrint;
            print();
        }
    });
    auto* row = new QHBoxLayout(bar_);
    row->setContentsMargins(10, 0, 0, 0);
    row->setSpacing(4);
    row->addWidget(time_);
    row->addStretch();
    row->addWidget(print_);

    badge_ = new CloudBadge(this);
    badge_->setObjectName(QStringLiteral("galleryCloudBadge"));
    badge_->setFixedSize(kBadgeSide, kBadgeSide);
    badge_->setToolTip(services_.strings.uiGalleryPhotoInCloud());

    connect(&services_.webPictures, &editor::PictureCache::webPictureSettled, this,
            [this](const QUrl& url) {
                // The signal arrives for other cards' addresses too, and a card that has its
                // answer or has been retired no longer waits.
                if (waitingForWeb_ && url == QUrl(inputs_.photo.thumbUrl)) {
                    showWebPicture();
                }
            });

    // Fills in the time, badge and Print state. started_ is still false, so nothing is requested
    // here.
    setInputs(inputs_);
}

void GalleryPhotoCard::setInputs(GalleryCardInputs inputs) {
    // Has to be compared before inputs_ is overwritten. Before the first show the inputs are just
    // stored, and the load at that show reads the latest ones.
    const bool reload = started_ && !samePicture(inputs, inputs_);
    inputs_ = std::move(inputs);
    time_->setText(formatGalleryTime(inputs_.photo.createdAt));
    badge_->setVisible(inputs_.photo.isRemote);
    if (reload) {
        load();
    }
    refreshPrint();
}

void GalleryPhotoCard::retire() {
    // Closing the guard gives up the running requests, and clearing the flag keeps a web picture
    // that settles before the deferred deletion from reaching this card.
    loads_.close();
    waitingForWeb_ = false;
    hide();
    deleteLater();
}

GalleryPhotoCard::Shows GalleryPhotoCard::shows() const {
    if (missing_) {
        return Shows::missingSign;
    }
    return picture_.isNull() ? Shows::nothing : Shows::picture;
}

void GalleryPhotoCard::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!started_) {
        started_ = true;
        load();
    }
}

// Callers drop the returned task: a QCoro task starts at once and runs on without its handle. The
// old picture is cleared before the first wait, so a reused card never shows the previous photo
// under the new time.
QCoro::Task<> GalleryPhotoCard::load() {
    // A newer request makes this one stale: the cache drops it, and its answer is ignored.
    const support::TaskTicket ticket = loads_.next();
    picture_ = QImage();
    missing_ = false;
    waitingForWeb_ = false;
    ready_ = inputs_.photo.isRemote;
    refreshPrint();
    update();
    QCoro::Task<std::optional<QString>> asking =
        services_.thumbnails.load(inputs_.photo.path, [ticket] { return ticket.isCurrent(); });
    const std::optional<QString> file = co_await asking;
    // A request the cache dropped as stale also answers with no file. Without this check it would
    // fall through and put the missing sign over the newer request.
    if (!ticket) {
        co_return;
    }
    if (file) {
        // Set before decoding, since opening and printing wait for the file and not for its
        // preview; they stay enabled even if the decode fails.
        ready_ = true;
        refreshPrint();
        QCoro::Task<> decoding = decode(ticket, *file);
        co_await decoding;
        co_return;
    }
    if (inputs_.photo.isRemote && !inputs_.photo.thumbUrl.isEmpty()) {
        // Set before the call, which returns with the flag still up while the fetch runs, so that
        // the settled signal can call it again.
        waitingForWeb_ = true;
        showWebPicture();
        co_return;
    }
    missing_ = true;
    update();
}

QCoro::Task<> GalleryPhotoCard::decode(support::TaskTicket ticket, QString file) {
    // The worker gets copies of the path and the box and uses no member, so the card may be
    // deleted while it decodes.
    QFuture<QImage> decoding = QtConcurrent::run(&decodeGalleryPicture, file, inputs_.decodeSize);
    QImage decoded = co_await decoding;
    if (!ticket) {
        co_return;
    }
    picture_ = std::move(decoded);
    missing_ = picture_.isNull();
    update();
}

// Runs once from load() and again when the address settles. No picture with a fetch under way
// means wait; no picture without a fetch, or a null one, means the missing sign.
void GalleryPhotoCard::showWebPicture() {
    const QUrl url(inputs_.photo.thumbUrl);
    const std::optional<QImage> fetched =
        services_.webPictures.picture(editor::PictureSource::web(url));
    if (!fetched && services_.webPictures.isFetching(url)) {
        return; // shows nothing until the fetch settles
    }
    waitingForWeb_ = false;
    if (!fetched || fetched->isNull()) {
        missing_ = true;
    } else {
        const double scale = coverScale(QSizeF(fetched->size()), QSizeF(inputs_.decodeSize));
        picture_ = fetched->scaled(scaled(fetched->size(), scale), Qt::IgnoreAspectRatio,
                                   Qt::SmoothTransformation);
    }
    update();
}

void GalleryPhotoCard::refreshPrint() {
    print_->setEnabled(ready_ && bool(inputs_.onPrint));
}

void GalleryPhotoCard::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeOverlays();
}

// The bar and badge are in no layout, so each resize places them by hand: in a 200x300 tile the
// bar starts at y 248 and the badge sits at (160, 8).
void GalleryPhotoCard::placeOverlays() {
    bar_->setGeometry(0, height() - kBarHeight, width(), kBarHeight);
    badge_->move(width() - kBadgeInset - kBadgeSide, kBadgeInset);
}

void GalleryPhotoCard::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath tile;
    tile.addRoundedRect(QRectF(rect()), kCornerRadius, kCornerRadius);
    painter.setClipPath(tile);
    painter.fillRect(rect(), kBackdrop);
    const QRectF pictureBox(0, 0, width(), height() - kBarHeight);
    if (!picture_.isNull()) {
        // Whole and in its own aspect above the bar: a tile crops neither a landscape print to
        // the tile's portrait shape nor lets it run under the bar.
        QSizeF fitted = QSizeF(picture_.size()).scaled(pictureBox.size(), Qt::KeepAspectRatio);
        // In a 200x300 tile the box is 200x248, so a 3000x2000 picture becomes 200x133 with its
        // top near y 57. Smaller pictures are enlarged the same way.
        QRectF shown(QPointF(0, 0), fitted);
        shown.moveCenter(pictureBox.center());
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(shown, picture_);
    } else if (missing_) {
        paintGalleryMissingPreview(painter, pictureBox);
    }
    painter.fillRect(QRectF(0, height() - kBarHeight, width(), kBarHeight), kBarShade);
}

void GalleryPhotoCard::mousePressEvent(QMouseEvent* event) {
    // Taken, so that the release of the same touch comes back here.
    event->setAccepted(event->button() == Qt::LeftButton);
}

void GalleryPhotoCard::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !rect().contains(event->position().toPoint())) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    if (ready_ && inputs_.onOpen) {
        // Copied for the same reason as the print action; nothing of the card is used after the
        // call, so the action may also retire it.
        const std::function<void()> open = inputs_.onOpen;
        open();
    }
}

} // namespace mivo::admin
