/*
 * Paints the dark gradient over the widget's whole area, while a layout without margins or spacing
 * stretches the content over it, so the gradient shows wherever the content paints nothing.
 */
#include "app/shell/mivo_dark_backdrop.h"

#include "app/shell/mivo_brand_drawing.h"

#include <QPainter>
#include <QVBoxLayout>

namespace mivo::shell {

MivoDarkBackdrop::MivoDarkBackdrop(QWidget* content, QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    if (content != nullptr) {
        layout->addWidget(content);
    }
}

void MivoDarkBackdrop::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    paintMivoDarkBackdrop(painter, rect());
}

} // namespace mivo::shell
