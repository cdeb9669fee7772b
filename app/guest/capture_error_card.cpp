/*
 * Shows a failed capture as a dimmed area with a centred panel that offers a retry or a cancel.
 * The outer widget paints both the dimming and the panel's rounded background, while the inner
 * widget only holds the icon, the texts and the buttons; the two match because the painting reads
 * the geometry that placeCard sets at each resize. captureErrorCardContent wraps the whole in a
 * proxy, so that it can stand in a graphics scene.
 */
#include "app/guest/capture_error_card.h"

#include "app/l10n/app_localizations.h"
#include "app/shell/theme.h"
#include "app/shell/themed_widgets.h"

#include <QGraphicsProxyWidget>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

namespace mivo::guest {

namespace {

// Canvas units.
constexpr int kCardPadding = 48;
constexpr int kIconSize = 112;
constexpr int kTitlePixels = 48;
constexpr int kBodyPixels = 28;
constexpr int kRetryPixels = 30;
constexpr int kRetryHeight = 96;
constexpr int kCancelPixels = 24;
constexpr int kCancelHeight = 72;
// Fills the panel and also the ring round the icon's lens, which therefore looks cut out of the
// camera; the two uses must keep the same colour.
const QColor kCardColour(28, 28, 32);

// A camera: a rounded body with its viewfinder bump and a lens, in the accent colour.
class CameraIcon final : public QWidget {
  public:
    explicit CameraIcon(QWidget* parent) : QWidget(parent) {
        setFixedSize(kIconSize, kIconSize);
        setObjectName(QStringLiteral("capture-error-icon"));
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The icon is drawn on a grid of 24 units a side, so at a width of 112 one unit is about
        // 4.67.
        const double u = width() / 24.0;
        painter.setPen(Qt::NoPen);
        painter.setBrush(shell::themeColors().primary);
        QPainterPath body;
        body.addRoundedRect(QRectF(2 * u, 6 * u, 20 * u, 14 * u), 2.5 * u, 2.5 * u);
        body.addRoundedRect(QRectF(8 * u, 3.5 * u, 8 * u, 4 * u), 1.2 * u, 1.2 * u);
        // The bump reaches down to 7.5 and the body begins at 6, so they overlap. The default
        // odd-even rule would leave that strip empty; with the winding rule it is filled, and
        // simplified then joins both into one outline.
        body.setFillRule(Qt::WindingFill);
        painter.drawPath(body.simplified());
        painter.setBrush(kCardColour);
        // The larger circle in the card's colour, with the smaller accent one on top, leaves a
        // dark ring 4.8 - 3.2 = 1.6 units wide.
        painter.drawEllipse(QPointF(12 * u, 13 * u), 4.8 * u, 4.8 * u);
        painter.setBrush(shell::themeColors().primary);
        painter.drawEllipse(QPointF(12 * u, 13 * u), 3.2 * u, 3.2 * u);
    }
};

// The refresh arrow of the retry button, in the button's text colour.
QIcon refreshIcon(const QColor& colour) {
    QPixmap pixmap(64, 64);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(colour, 7, Qt::SolidLine, Qt::RoundCap));
    const QRectF ring(10, 10, 44, 44);
    // Qt counts arc angles in sixteenths of a degree, anticlockwise from three o'clock. The arc
    // runs from 60 to 340 degrees and leaves a gap of 80 on the right; its start, near (43, 13),
    // lies under the arrow head drawn below.
    painter.drawArc(ring, 60 * 16, 280 * 16);
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    QPolygonF head;
    head << QPointF(30, 0) << QPointF(50, 11) << QPointF(30, 22);
    painter.drawPolygon(head);
    return QIcon(pixmap);
}

} // namespace

CaptureErrorCard::CaptureErrorCard(CaptureErrorCardInputs inputs, QWidget* parent)
    : QWidget(parent), card_(new QWidget(this)) {
    setObjectName(QStringLiteral("capture-error-card"));
    // Lets what lies behind the card show through the half-transparent dimming.
    setAttribute(Qt::WA_TranslucentBackground);
    // The strings are read only while the card is built, but the pointer must not be null here.
    const l10n::AppLocalizations& strings = *inputs.strings;
    const shell::ThemeColors& colours = shell::themeColors();

    card_->setObjectName(QStringLiteral("capture-error-panel"));
    auto* icon = new CameraIcon(card_);
    auto* title = shell::makeLabel(strings.guestCaptureFailedTitle(), "capture-error-title", card_,
                                   {.font = shell::themeFont(kTitlePixels, QFont::Bold),
                                    .role = shell::ColorRole::onScrim,
                                    .alignment = Qt::AlignCenter,
                                    .wrap = true});
    auto* body = shell::makeLabel(strings.guestCaptureRefused(), "capture-error-message", card_,
                                  {.font = shell::themeFont(kBodyPixels),
                                   .role = shell::ColorRole::onScrimVariant,
                                   .alignment = Qt::AlignCenter,
                                   .wrap = true});

    auto* retry =
        new QPushButton(refreshIcon(colours.onPrimary), strings.guestCaptureRetryAction(), card_);
    retry->setObjectName(QStringLiteral("capture-error-retry"));
    retry->setIconSize(QSize(kRetryPixels + 6, kRetryPixels + 6));
    retry->setFixedHeight(kRetryHeight);
    retry->setFont(shell::themeFont(kRetryPixels, QFont::Bold));
    // A radius of half the fixed height, 96 / 2 = 48, makes the button's ends full half circles,
    // so it must follow kRetryHeight.
    retry->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; border: none; "
                                        "border-radius: %3px; padding: 0px 32px; }")
                             .arg(colours.primary.name(), colours.onPrimary.name())
                             .arg(kRetryHeight / 2));

    auto* cancel = new QPushButton(strings.guestCancelSessionAction(), card_);
    cancel->setObjectName(QStringLiteral("capture-error-cancel"));
    cancel->setFixedHeight(kCancelHeight);
    cancel->setFont(shell::themeFont(kCancelPixels));
    // HexArgb keeps the alpha in the style sheet: 200 is c8, which gives #c8ffffff. The plain
    // name() would drop it and make the text fully white.
    cancel->setStyleSheet(QStringLiteral("QPushButton { background: transparent; color: %1; "
                                         "border: none; padding: 0px 24px; }")
                              .arg(QColor(255, 255, 255, 200).name(QColor::HexArgb)));

    // Queued: the screen rebuilds its stage, this card included, on the answer.
    connect(
        retry, &QPushButton::clicked, this, [onRetry = inputs.onRetry] { onRetry(); },
        Qt::QueuedConnection);
    // The card is the context object of both connections, so an answer still queued when the card
    // is destroyed is dropped.
    connect(
        cancel, &QPushButton::clicked, this, [onCancel = inputs.onCancel] { onCancel(); },
        Qt::QueuedConnection);

    auto* layout = new QVBoxLayout(card_);
    layout->setContentsMargins(kCardPadding, kCardPadding, kCardPadding, kCardPadding / 2);
    layout->setSpacing(24);
    layout->addWidget(icon, 0, Qt::AlignHCenter);
    layout->addWidget(title);
    layout->addWidget(body);
    layout->addSpacing(8);
    layout->addWidget(retry);
    layout->addWidget(cancel, 0, Qt::AlignHCenter);
}

void CaptureErrorCard::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(rect(), QColor(0, 0, 0, 128));
    painter.setPen(Qt::NoPen);
    painter.setBrush(kCardColour);
    // card_ paints after its parent, so its contents come out on top of this background.
    painter.drawRoundedRect(card_->geometry(), 32, 32);
}

void CaptureErrorCard::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeCard();
}

void CaptureErrorCard::placeCard() {
    // Leaves at least kCardPadding on either side: a widget 500 wide allows a card of at most 500
    // - 96 = 404.
    const int width = std::min(kMaxCardWidth, this->width() - 2 * kCardPadding);
    // The labels wrap, so the height is known only once the width is; a narrower card comes out
    // taller.
    const int height = card_->layout()->heightForWidth(width);
    card_->setGeometry((this->width() - width) / 2, (this->height() - height) / 2, width, height);
}

DesignedContent captureErrorCardContent(CaptureErrorCardInputs inputs) {
    // The inputs are held by value and each call builds a new card from them, so the strings they
    // point to must live as long as this content may be called.
    return
        [inputs = std::move(inputs)](QSizeF size, StageMedia&) -> std::unique_ptr<QGraphicsObject> {
            auto proxy = std::make_unique<QGraphicsProxyWidget>();
            // Made without a parent, as a proxy can only embed a top-level widget; setWidget then
            // hands the card over to the proxy, which deletes it.
            auto* card = new CaptureErrorCard(inputs);
            card->resize(size.toSize());
            proxy->setWidget(card);
            return proxy;
        };
}

} // namespace mivo::guest
