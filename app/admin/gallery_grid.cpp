/*
 * Shows photos as a scrolling grid of tiles, or a waiting sign or an empty message in its place,
 * and builds tiles only for the rows in or near view. New inputs go through render, which makes
 * the keys, picks the page and then places the cards; scrolling, resizing and showing only place
 * them again. Cards are kept by key, so a photo that stays in reach keeps its widget. The keys run
 * parallel to the photos and must be remade whenever the photos change, before cards are placed.
 */
#include "app/admin/gallery_grid.h"

#include "app/admin/gallery_grid_metrics.h"
#include "app/admin/gallery_photo_card.h"
#include "app/admin/gallery_thumbnail_cache.h"
#include "app/editor/picture_cache.h"
#include "app/l10n/app_localizations.h"
#include "app/shell/theme.h"
#include "app/shell/waiting_indicator.h"

#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QScroller>
#include <QStackedLayout>
#include <algorithm>
#include <cmath>

namespace mivo::admin {

namespace {

constexpr int kEmptyPixels = 20;

// A tile's edges, rounded to whole pixels from the exact positions, so that the gaps stay even
// and the tiles fill the row however the width divides.
int edge(double position) {
    // Positions 10.4 and 110.8 become 10 and 111. Rounding the exact position of an edge, not a
    // tile's width, keeps the error from adding up along a row.
    return int(std::lround(position));
}

} // namespace

GalleryGrid::GalleryGrid(GalleryGridInputs inputs, const l10n::AppLocalizations& strings,
                         QWidget* parent, GalleryThumbnailCache* thumbnails,
                         editor::PictureCache* webPictures)
    : QWidget(parent), inputs_(std::move(inputs)), strings_(strings),
      thumbnails_(thumbnails ? *thumbnails : GalleryThumbnailCache::shared()),
      webPictures_(webPictures ? *webPictures : editor::PictureCache::shared()) {
    setObjectName(QStringLiteral("galleryGrid"));

    loading_ = new shell::WaitingIndicator(this);
    loading_->setObjectName(QStringLiteral("galleryLoading"));

    empty_ = new QLabel(strings.uiGalleryEmpty(), this);
    empty_->setObjectName(QStringLiteral("galleryEmpty"));
    empty_->setAlignment(Qt::AlignCenter);
    empty_->setWordWrap(true);
    empty_->setFont(shell::themeFont(kEmptyPixels, QFont::Bold));

    scroll_ = new QScrollArea(this);
    scroll_->setObjectName(QStringLiteral("galleryScroll"));
    scroll_->setFrameShape(QFrame::NoFrame);
    // placeCards sets the size of the content itself, so the scroll area must not stretch it to
    // the viewport.
    scroll_->setWidgetResizable(false);
    // Scrolled by touch and wheel; a bar would take width from the tiles, whose size follows
    // the grid's width alone.
    scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The caller's page shows between the tiles: the console's off-white, the guest's black.
    scroll_->setStyleSheet(QStringLiteral(
        "#galleryScroll, #galleryScroll > QWidget, #galleryContent { background: transparent; }"));
    QScroller::grabGesture(scroll_->viewport(), QScroller::TouchGesture);
    content_ = new QWidget;
    content_->setObjectName(QStringLiteral("galleryContent"));
    scroll_->setWidget(content_);
    connect(scroll_->verticalScrollBar(), &QScrollBar::valueChanged, this,
            &GalleryGrid::placeCards);

    pages_ = new QStackedLayout(this);
    pages_->setContentsMargins(0, 0, 0, 0);
    pages_->addWidget(loading_);
    pages_->addWidget(empty_);
    pages_->addWidget(scroll_);

    // Comes last because render uses the message, the pages and the scroll area, which must all
    // exist by then.
    render();
}

void GalleryGrid::setInputs(GalleryGridInputs inputs) {
    inputs_ = std::move(inputs);
    render();
}

int GalleryGrid::columnCount() const {
    return galleryColumnCount(width());
}

double GalleryGrid::tileWidth() const {
    return galleryTileWidth(width(), columnCount());
}

// In photo order, and only the cards that exist now: photos out of reach have no entry and are
// skipped.
std::vector<GalleryPhotoCard*> GalleryGrid::cards() const {
    std::vector<GalleryPhotoCard*> built;
    for (int index = 0; index < int(inputs_.photos.size()); ++index) {
        if (GalleryPhotoCard* card = cards_.value(keys_[std::size_t(index)])) {
            built.push_back(card);
        }
    }
    return built;
}

void GalleryGrid::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeCards();
}

// Before the grid is shown, the viewport's height and the screen's pixel ratio may not be final,
// and both decide which tiles are built and how large their pictures are.
void GalleryGrid::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    placeCards();
}

// Two photos may share an id and a code (a store that repeats a row); the second keeps a tile
// of its own.
void GalleryGrid::makeKeys() {
    keys_.clear();
    QHash<QString, int> seen;
    for (const storage::GalleryPhotoRecord& photo : inputs_.photos) {
        const QString key = photo.id + QLatin1Char(':') + photo.downloadCode;
        // Yields how often the key came up before and then counts this one. Three equal rows get
        // "p1:AB", "p1:AB#1" and "p1:AB#2".
        const int earlier = seen[key]++;
        keys_.push_back(earlier == 0 ? key : key + QLatin1Char('#') + QString::number(earlier));
    }
}

void GalleryGrid::render() {
    makeKeys();
    const shell::ThemeColors& colours = shell::themeColors();
    QPalette palette = empty_->palette();
    palette.setColor(QPalette::WindowText, inputs_.dark ? QColor(Qt::white) : colours.onSurface);
    empty_->setPalette(palette);
    // Loading is tested first, so an empty list that is still being fetched doesn't claim that
    // there are no photos.
    if (inputs_.loading) {
        pages_->setCurrentWidget(loading_);
    } else if (inputs_.photos.empty()) {
        pages_->setCurrentWidget(empty_);
    } else {
        pages_->setCurrentWidget(scroll_);
    }
    placeCards();
}

void GalleryGrid::placeCards() {
    const bool showsGrid = !inputs_.loading && !inputs_.photos.empty();
    // With no grid to show, the count is 0, so there are no rows, the loop below doesn't run and
    // the cards left from before are all retired.
    const int count = showsGrid ? int(inputs_.photos.size()) : 0;
    const double width = this->width();
    const int columns = galleryColumnCount(width);
    const double tile = galleryTileWidth(width, columns);
    const double tileHeight = tile / kGalleryTileAspect;
    const double pitch = tileHeight + kGalleryGap;
    // Rounds up, so 7 photos in 3 columns take 3 rows. The column count must be at least 1.
    const int rows = (count + columns - 1) / columns;
    // One gap above each row and one below the last: two rows take two tile heights and three
    // gaps.
    content_->setFixedSize(std::max(0, int(width)),
                           rows == 0 ? 0 : edge(2 * kGalleryGap + rows * pitch - kGalleryGap));

    // The rows in view and one more below, built ahead so that scrolling shows no empty tiles.
    const double top = scroll_->verticalScrollBar()->value();
    const double bottom = top + scroll_->viewport()->height() + pitch;
    // With a gap of 10, a pitch of 200, a scroll position of 500 and a viewport of 600, the rows
    // run from 2 (490 / 200) to 6 (1290 / 200), row 6 being the one built ahead. At the very top
    // the division gives -1, which is raised to 0.
    const int firstRow = std::max(0, int(std::floor((top - kGalleryGap) / pitch)));
    const int lastRow = std::min(rows - 1, int(std::floor((bottom - kGalleryGap) / pitch)));
    const double ratio = devicePixelRatioF();
    const QSize decodeSize(galleryDecodeSize(tile, ratio), galleryDecodeSize(tileHeight, ratio));

    QHash<QString, GalleryPhotoCard*> kept;
    for (int row = firstRow; row <= lastRow; ++row) {
        for (int column = 0; column < columns; ++column) {
            const int index = row * columns + column;
            if (index >= count) {
                break;
            }
            const storage::GalleryPhotoRecord& photo = inputs_.photos[std::size_t(index)];
            GalleryCardInputs card{photo, decodeSize, {}, {}};
            // A busy grid hands out no actions. The lambdas hold copies of the photo and the
            // callback, so they stay valid when the inputs are replaced.
            if (!inputs_.busy && inputs_.onOpen) {
                card.onOpen = [open = inputs_.onOpen, photo] { open(photo); };
            }
            if (!inputs_.busy && inputs_.printAllowed && inputs_.onPrint) {
                card.onPrint = [print = inputs_.onPrint, photo] { print(photo); };
            }
            const QString& key = keys_[std::size_t(index)];
            // Taking the card out leaves in cards_ only those that no row claims. Keys must be
            // unique: with a repeated one, the second card would replace the first in kept and the
            // first would be lost track of.
            GalleryPhotoCard* built = cards_.take(key);
            if (built) {
                built->setInputs(std::move(card));
            } else {
                built = new GalleryPhotoCard(std::move(card), {strings_, thumbnails_, webPictures_},
                                             content_);
                built->setProperty("galleryKey", key);
            }
            const double left = kGalleryGap + column * (tile + kGalleryGap);
            const double y = kGalleryGap + row * pitch;
            // A QRect made from two points includes both, hence the -1: edges at 10 and 110 give
            // the pixels 10 to 109.
            built->setGeometry(QRect(QPoint(edge(left), edge(y)),
                                     QPoint(edge(left + tile) - 1, edge(y + tileHeight) - 1)));
            // A child added to a parent that is already visible stays hidden until it is shown.
            built->show();
            kept.insert(key, built);
        }
    }
    // Tiles out of reach go, and with them their thumbnail requests.
    for (GalleryPhotoCard* gone : std::as_const(cards_)) {
        // The grid forgets these cards right after the loop, so this call is its last use of them.
        gone->retire();
    }
    cards_ = std::move(kept);
}

} // namespace mivo::admin
