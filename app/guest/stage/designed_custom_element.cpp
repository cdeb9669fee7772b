/*
 * Draws one operator-made element as a picture, a video or a text box. The constructor decides
 * which and records it in shown_, fetching media only for an element that is not hidden. paint()
 * follows that record: a held picture wins, text is drawn here, and anything else leaves the box
 * untouched.
 */
#include "app/guest/stage/designed_custom_element.h"

#include "app/guest/stage/designed_painting.h"
#include "app/guest/stage/stage_media.h"

#include <QFileInfo>
#include <QPainter>
#include <algorithm>

namespace mivo::guest {

// fit_ is read from element_, not from the moved parameter, so element_ must stay declared before
// fit_.
DesignedCustomElement::DesignedCustomElement(design::ScreenCustomElement element, QSizeF size,
                                             StageMedia& media, QGraphicsItem* parent)
    : DesignedItem(size, parent), element_(std::move(element)),
      fit_(boxFitFromScreenMode(element_.fit, BoxFit::cover)) {
    // Set on the whole item, so it multiplies with the style's own background opacity: 0.5 on both
    // leaves the background at 0.25.
    setOpacity(std::clamp(element_.opacity, 0.0, 1.0));
    // Returning here leaves shown_ empty, which makes paint() draw nothing, and no media is
    // requested.
    if (element_.hidden) {
        return;
    }
    const QString& url = element_.url;
    if (element_.type == u"image") {
        picture_ = media.picture(url);
        shown_ = picture_ ? QStringLiteral("image") : QString();
    } else if (element_.type == u"video") {
        if (!url.isEmpty() && QFileInfo(url).isFile()) {
            media.video(url, fit_, size, this);
            shown_ = QStringLiteral("video");
        }
    } else {
        shown_ = QStringLiteral("text");
    }
}

DesignedContent DesignedCustomElement::content(design::ScreenCustomElement element) {
    return [element = std::move(element)](QSizeF size, StageMedia& media) {
        return std::make_unique<DesignedCustomElement>(element, size, media);
    };
}

void DesignedCustomElement::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) {
    const QRectF box = boundingRect();
    if (picture_) {
        painter->save();
        painter->setClipRect(box);
        paintFittedPicture(*painter, *picture_, box, fit_);
        painter->restore();
        return;
    }
    // Reached without a picture: a video, a hidden element or missing media has nothing to paint
    // here.
    if (shown_ != u"text") {
        return;
    }
    const design::ScreenTextStyle& style = element_.style;
    paintRoundedArea(*painter, box, screenHexColor(style.backgroundColor, Qt::transparent),
                     style.backgroundOpacity, style.borderRadius);
    painter->save();
    painter->setRenderHint(QPainter::TextAntialiasing, true);
    painter->setFont(designedFont(style.fontSize, fontWeight(style.fontWeight)));
    painter->setPen(screenHexColor(style.textColor, Qt::white));
    // Long text wraps at the design's font size; it is not shrunk as a button's label is.
    painter->drawText(box, Qt::AlignCenter | Qt::TextWordWrap, element_.text);
    painter->restore();
}

} // namespace mivo::guest
