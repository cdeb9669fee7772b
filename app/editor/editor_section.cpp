#include "app/editor/editor_section.h"

#include "app/shell/theme.h"

#include <QLabel>
#include <QLayoutItem>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace mivo::editor {
namespace {

constexpr double kRadius = 18;
constexpr int kInside = 20;
constexpr int kTitleGap = 14;
constexpr double kFillOpacity = 0.74;
// The soft shadow lies within the widget: the card leaves this much room for it.
constexpr int kShadowRoom = 6;
constexpr int kShadowDown = 2;
constexpr int kShadowAlpha = 6;

} // namespace

EditorSection::EditorSection(const QString& title, QWidget* parent)
    : QWidget(parent), title_(new QLabel(title, this)), children_(new QVBoxLayout) {
    auto* column = new QVBoxLayout(this);
    const int margin = kInside + kShadowRoom;
    column->setContentsMargins(margin, margin, margin, margin);
    column->setSpacing(0);
    title_->setObjectName(QStringLiteral("editorSectionTitle"));
    QFont font = shell::textStyleFont(shell::TextStyle::titleLarge);
    font.setWeight(QFont::Black);
    title_->setFont(font);
    title_->setWordWrap(true);
    column->addWidget(title_);
    column->addSpacing(kTitleGap);
    children_->setContentsMargins(0, 0, 0, 0);
    children_->setSpacing(0);
    column->addLayout(children_);
}

void EditorSection::setTitle(const QString& title) {
    title_->setText(title);
}

void EditorSection::addChild(QWidget* child) {
    children_->addWidget(child);
}

void EditorSection::clearChildren() {
    // A child may be the one whose input handler made the host rebuild: it leaves the section
    // now and ends once its handler has returned.
    while (QLayoutItem* item = children_->takeAt(0)) {
        if (QWidget* child = item->widget()) {
            child->hide();
            child->setParent(nullptr);
            child->deleteLater();
        }
        delete item;
    }
}

void EditorSection::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    const QRectF card =
        QRectF(rect()).adjusted(kShadowRoom, kShadowRoom, -kShadowRoom, -kShadowRoom);
    QPainterPath shape;
    shape.addRoundedRect(card.adjusted(0.5, 0.5, -0.5, -0.5), kRadius, kRadius);
    // Faint rings that grow outwards, a little lower than the card, only outside it: the 74 %
    // fill shows the page through it, not the shadow.
    QPainterPath outside;
    outside.addRect(rect());
    painter.save();
    painter.setClipPath(outside.subtracted(shape));
    painter.setPen(Qt::NoPen);
    for (int ring = kShadowRoom; ring > 0; --ring) {
        QPainterPath path;
        path.addRoundedRect(card.adjusted(-ring, -ring + kShadowDown, ring, ring + kShadowDown),
                            kRadius + ring, kRadius + ring);
        painter.fillPath(path, QColor(0, 0, 0, kShadowAlpha));
    }
    painter.restore();
    const shell::ThemeColors& colors = shell::themeColors();
    QColor fill = colors.surface;
    fill.setAlphaF(kFillOpacity);
    painter.fillPath(shape, fill);
    painter.setPen(QPen(colors.outlineVariant, 1));
    painter.drawPath(shape);
}

} // namespace mivo::editor
