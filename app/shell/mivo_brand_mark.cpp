#include "app/shell/mivo_brand_mark.h"

#include "app/shell/mivo_brand_drawing.h"

#include <QImage>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <deque>

namespace mivo::shell {

namespace {

// The mark as drawn at one size, kept for the next mark of that size: the loading screen and
// the login screen show the same mark one after the other, and drawing it (a dozen antialiased
// shapes and the word mark's outlines) is a noticeable part of each of their first frames.
// A few sizes are kept, the latest first, so that a window being resized does not pile them up.
const QImage& drawnMark(bool compact, double scale, qreal pixelRatio) {
    struct Drawn {
        bool compact;
        double scale;
        qreal pixelRatio;
        QImage image;
    };
    constexpr std::size_t kKept = 4;
    static std::deque<Drawn> kept;
    const auto found = std::find_if(kept.begin(), kept.end(), [&](const Drawn& drawn) {
        return drawn.compact == compact && drawn.scale == scale && drawn.pixelRatio == pixelRatio;
    });
    if (found != kept.end()) {
        return found->image;
    }
    const QSizeF size = mivoBrandMarkSize(compact) * scale * pixelRatio;
    QImage image(int(std::ceil(size.width())), int(std::ceil(size.height())),
                 QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(pixelRatio);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        painter.scale(scale, scale);
        paintMivoBrandMark(painter, compact);
    }
    if (kept.size() == kKept) {
        kept.pop_back();
    }
    kept.push_front(Drawn{compact, scale, pixelRatio, std::move(image)});
    return kept.front().image;
}

} // namespace

MivoBrandMark::MivoBrandMark(bool compact, QWidget* parent) : QWidget(parent), compact_(compact) {
    setObjectName(QStringLiteral("mivoBrandMark"));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
}

QSize MivoBrandMark::sizeHint() const {
    const QSizeF natural = mivoBrandMarkSize(compact_);
    return {int(std::ceil(natural.width())), int(std::ceil(natural.height()))};
}

void MivoBrandMark::paintEvent(QPaintEvent*) {
    const QSizeF natural = mivoBrandMarkSize(compact_);
    const double scale = std::min({1.0, width() / natural.width(), height() / natural.height()});
    QPainter painter(this);
    painter.drawImage(
        QPointF((width() - natural.width() * scale) / 2, (height() - natural.height() * scale) / 2),
        drawnMark(compact_, scale, devicePixelRatioF()));
}

} // namespace mivo::shell
