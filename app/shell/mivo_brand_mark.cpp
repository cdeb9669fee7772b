#include "app/shell/mivo_brand_mark.h"

#include "app/shell/mivo_brand_drawing.h"

#include <QPainter>
#include <algorithm>
#include <cmath>

namespace mivo::shell {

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
    painter.translate((width() - natural.width() * scale) / 2,
                      (height() - natural.height() * scale) / 2);
    painter.scale(scale, scale);
    paintMivoBrandMark(painter, compact_);
}

} // namespace mivo::shell
