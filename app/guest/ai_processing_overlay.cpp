/*
 * Draws the veil and the sweeping scan band itself and leaves the words to a child card, which Qt
 * paints above them. In the constructor and in refresh, readLanguage must run before the card's
 * texts are made, because it fills facts_ and settles factIndex_, and placeCard must follow,
 * because it measures the finished card. From then on two clocks drive the picture: the scan
 * animation asks for repaints, in which scanBand works out the band's place, and the fact timer
 * moves factIndex_ on and hands the card its next fact.
 */
#include "app/guest/ai_processing_overlay.h"

#include "app/guest/ai_processing_card.h"
#include "app/guest/stage/designed_painting.h"
#include "app/l10n/app_localizations.h"
#include "app/l10n/guest_fun_facts.h"
#include "app/shell/theme.h"
#include "app/support/timer_factory.h"

#include <QLinearGradient>
#include <QPainter>
#include <QRandomGenerator>
#include <algorithm>
#include <numeric>
#include <random>

namespace mivo::guest {
namespace {

AiCardTexts cardTexts(const l10n::AppLocalizations& strings, const QString& styleName) {
    return {
        .title = AiProcessingOverlay::titleFor(strings, styleName),
        .stages = {strings.guestAiPreparing(), strings.guestAiTransforming(),
                   strings.guestAiFinishing()},
        .factLabel = strings.guestAiFunFactLabel(),
    };
}

} // namespace

AiProcessingOverlay::AiProcessingOverlay(QSizeF size, AiProcessingStage stage, QString styleName,
                                         const l10n::AppLocalizations& strings,
                                         std::shared_ptr<support::TimerFactory> timers,
                                         QGraphicsItem* parent)
    : DesignedItem(size, parent), stage_(stage), styleName_(std::move(styleName)),
      strings_(&strings), timers_(std::move(timers)), scan_(new QVariantAnimation(this)) {
    setAcceptedMouseButtons(Qt::NoButton);
    setFlag(ItemClipsChildrenToShape, true);
    readLanguage(strings);
    card_ =
        new AiProcessingCard(cardWidthFor(size.width()), cardTexts(strings, styleName_), stage_,
                             facts_.isEmpty() ? std::nullopt : std::optional(facts_[factIndex_]),
                             shell::themeColors().primary, this);
    placeCard();

    scan_->setStartValue(0.0);
    scan_->setEndValue(1.0);
    scan_->setDuration(int(kScanPeriod.count()));
    scan_->setLoopCount(-1);
    connect(scan_, &QVariantAnimation::valueChanged, this, [this] { update(); });
    scan_->start();
}

AiProcessingOverlay::~AiProcessingOverlay() {
    // The timer and the animation both call back into this object, so they end here, while its
    // members are still whole.
    factTimer_.reset();
    scan_->stop();
}

void AiProcessingOverlay::refresh(QSizeF size, AiProcessingStage stage, QString styleName,
                                  const l10n::AppLocalizations& strings) {
    if (size != this->size()) {
        setSize(size);
        card_->setWidth(cardWidthFor(size.width()));
    }
    // A language is told by the address of its strings, not by their contents. The comparison must
    // come before styleName_ and strings_ are overwritten.
    const bool newWords = &strings != strings_ || styleName != styleName_;
    styleName_ = std::move(styleName);
    if (newWords) {
        readLanguage(strings);
        // While the number of facts stays the same, readLanguage keeps their order and the index,
        // so shownFact is now the same fact in the new words.
        card_->setTexts(cardTexts(strings, styleName_),
                        facts_.isEmpty() ? std::nullopt : std::optional(shownFact()));
    }
    if (stage != stage_) {
        stage_ = stage;
        card_->setStage(stage);
    }
    // Needed even at an unchanged size, since new words can change the card's height.
    placeCard();
    update();
}

void AiProcessingOverlay::readLanguage(const l10n::AppLocalizations& strings) {
    strings_ = &strings;
    const QStringList texts = l10n::guestAiFunFacts(strings);
    // True at the first call that finds facts, and later only if their number differs. factOrder_
    // holds positions in the language's list, so 2, 0, 1 puts its third fact first.
    if (factOrder_.size() != std::size_t(texts.size())) {
        factOrder_.resize(std::size_t(texts.size()));
        std::iota(factOrder_.begin(), factOrder_.end(), 0);
        // A new order at every appearance, so that a guest who waits again reads other facts.
        std::mt19937 random(QRandomGenerator::global()->generate());
        std::shuffle(factOrder_.begin(), factOrder_.end(), random);
        factIndex_ = 0;
    }
    facts_.clear();
    for (const int index : factOrder_) {
        facts_ << texts[index];
    }
    // Later calls find the timer set and leave its rhythm alone. A single fact needs no rotation.
    if (facts_.size() > 1 && !factTimer_ && timers_) {
        factTimer_ = timers_->startRepeating(kFactPeriod, [this] { nextFact(); });
    }
}

void AiProcessingOverlay::nextFact() {
    if (facts_.isEmpty()) {
        return;
    }
    // Wraps round: with 5 facts, index 4 leads to (4 + 1) % 5 = 0.
    factIndex_ = (factIndex_ + 1) % int(facts_.size());
    card_->showFact(facts_[factIndex_]);
}

QString AiProcessingOverlay::titleFor(const l10n::AppLocalizations& strings,
                                      const QString& styleName) {
    const QString name = styleName.trimmed();
    return name.isEmpty() ? strings.guestAiWorkingTitle() : strings.guestAiStyleTitle(name);
}

QString AiProcessingOverlay::stageTextFor(const l10n::AppLocalizations& strings,
                                          AiProcessingStage stage) {
    switch (stage) {
    case AiProcessingStage::preparing:
        return strings.guestAiPreparing();
    case AiProcessingStage::transforming:
        return strings.guestAiTransforming();
    case AiProcessingStage::finishing:
        return strings.guestAiFinishing();
    }
    return strings.guestAiPreparing();
}

double AiProcessingOverlay::cardWidthFor(double overlayWidth) {
    // An overlay 500 wide gives 360; 300 gives 216, raised to 280; 1000 gives 720, cut to 460.
    return std::clamp(kCardShare * overlayWidth, kCardMinWidth, kCardMaxWidth);
}

double AiProcessingOverlay::cardScaleFor(QSizeF overlay, QSizeF card) {
    if (card.width() <= 0 || card.height() <= 0) {
        return 1.0;
    }
    // The card's own width is never below its minimum, so on a narrow overlay it is shrunk into
    // the share of the width it would have had, rather than cut at the overlay's edges.
    const double byWidth = kCardShare * overlay.width() / card.width();
    const double byHeight = overlay.height() / card.height();
    // The tightest limit wins, and 1.0 keeps the card from being enlarged. On an overlay of 300 x
    // 400, a card of 280 x 200 gets 216 / 280 = 0.77 by width and 2 by height, so 0.77.
    return std::max(0.0, std::min({1.0, byWidth, byHeight}));
}

QString AiProcessingOverlay::title() const {
    return card_->title();
}

QString AiProcessingOverlay::stageText() const {
    return card_->stageText();
}

QString AiProcessingOverlay::shownFact() const {
    return facts_.isEmpty() ? QString() : facts_[factIndex_];
}

void AiProcessingOverlay::placeCard() {
    const QSizeF cardSize = card_->size();
    const double scale = cardScaleFor(size(), cardSize);
    card_->setScale(scale);
    // Centres the card by its scaled size, not its own: a card drawn 216 wide on an overlay of 300
    // leaves 42 on each side.
    card_->setPos((size().width() - cardSize.width() * scale) / 2,
                  (size().height() - cardSize.height() * scale) / 2);
}

QRectF AiProcessingOverlay::scanBand() const {
    const double height = size().height();
    const double band = std::min(kBandShare * height, kBandMaxHeight);
    const double t =
        scan_->state() == QAbstractAnimation::Stopped ? 0.0 : scan_->currentValue().toDouble();
    // The path is one band longer than the overlay: the band starts just above the top edge and
    // ends just below the bottom one, so the jump between loops is not seen. At a height of 400
    // the band is 80 high, and halfway its top is at 480 * 0.5 - 80 = 160.
    return {0, (height + band) * t - band, size().width(), band};
}

void AiProcessingOverlay::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) {
    const QRectF area = boundingRect();
    painter->save();
    // The band reaches past the overlay at both ends of its sweep; the clip keeps it inside.
    painter->setClipRect(area);
    painter->fillRect(area, withOpacity(Qt::black, kVeilOpacity));

    const QRectF band = scanBand();
    if (band.height() > 0) {
        const QColor accent = shell::themeColors().primary;
        QLinearGradient gradient(band.topLeft(), band.bottomLeft());
        gradient.setColorAt(0.0, withOpacity(accent, 0));
        gradient.setColorAt(0.42, withOpacity(accent, 0.2));
        gradient.setColorAt(0.5, withOpacity(Qt::white, 0.6));
        gradient.setColorAt(0.58, withOpacity(accent, 0.2));
        gradient.setColorAt(1.0, withOpacity(accent, 0));
        painter->fillRect(band, gradient);
    }
    painter->restore();
}

} // namespace mivo::guest
