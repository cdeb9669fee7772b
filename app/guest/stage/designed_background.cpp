/*
 * Draws the backdrop of a designed screen. The constructor settles once what is shown and asks
 * StageMedia for the video or picture, and paint() then only uses that result. Colour is the state
 * to start with and to fall back to, so each early exit or failed lookup leaves a complete
 * background.
 */
#include "app/guest/stage/designed_background.h"

#include "app/guest/stage/designed_painting.h"
#include "app/guest/stage/stage_media.h"

#include <QFileInfo>
#include <QPainter>

namespace mivo::guest {

DesignedBackground::DesignedBackground(const design::BackgroundDesign& background, QSizeF size,
                                       StageMedia& media, QGraphicsItem* parent)
    : DesignedItem(size, parent), colour_(screenHexColor(background.color, Qt::black)),
      fit_(boxFitFromScreenMode(background.fit, BoxFit::cover)), shown_(QStringLiteral("color")) {
    setObjectName(QStringLiteral("designed-background"));
    const QString& url = background.url;
    if (url.isEmpty()) {
        return;
    }
    if (background.type == u"video" && QFileInfo(url).isFile()) {
        // paint() draws no video frames itself; StageMedia gets the fit, the size and this item to
        // show them with.
        media.video(url, fit_, size, this);
        shown_ = QStringLiteral("video");
    } else if (background.type != u"color") {
        // A video whose file is missing ends here too, and shows the colour.
        picture_ = media.picture(url);
        if (picture_) {
            shown_ = QStringLiteral("image");
        }
    }
}

void DesignedBackground::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) {
    // The colour goes down first, so it also shows through transparent parts of a picture.
    painter->fillRect(boundingRect(), colour_);
    if (picture_) {
        painter->save();
        painter->setClipRect(boundingRect());
        paintFittedPicture(*painter, *picture_, boundingRect(), fit_);
        painter->restore();
    }
}

} // namespace mivo::guest
