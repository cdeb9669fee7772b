#pragma once

#include "app/guest/ai_processing_stage.h"
#include "app/guest/stage/designed_item.h"

#include <QStringList>
#include <QVariantAnimation>
#include <chrono>
#include <memory>
#include <vector>

namespace mivo::l10n {
class AppLocalizations;
}
namespace mivo::support {
class RepeatingTimer;
class TimerFactory;
} // namespace mivo::support

namespace mivo::guest {

class AiProcessingCard;

// What the result preview shows while the cloud restyles the session's photos, from the bottom:
// a black veil at 34 % over the whole preview, a bright scan band sweeping down it every 2200 ms,
// and a centred card naming the chosen style, the stage in words and as three bars, and a
// rotating "Did you know?" fact. It takes no touches; they reach whatever lies below.
//
// The result view is rebuilt on every change of the guest screen, so the stage keeps one overlay
// from build to build while the AI step runs (refresh hands it the values of each build) and
// ends it when the step ends: its scan animation and its rotation timer end with it, and each
// new appearance shuffles the facts anew and starts at the first of that order. A change of
// language reads the facts again in the same order and keeps the one shown.
//
// The scan band and the fades are Qt animations that tests can set to any point; the rotation
// ticks through the screen's timer factory.
class AiProcessingOverlay final : public DesignedItem {
    Q_OBJECT

  public:
    static constexpr std::chrono::milliseconds kScanPeriod{2200};
    static constexpr std::chrono::milliseconds kFactPeriod{7000};
    static constexpr double kVeilOpacity = 0.34;
    static constexpr double kBandShare = 0.2;
    static constexpr double kBandMaxHeight = 110;
    static constexpr double kCardShare = 0.72;
    static constexpr double kCardMinWidth = 280;
    static constexpr double kCardMaxWidth = 460;

    // Without a timer factory the facts do not rotate.
    AiProcessingOverlay(QSizeF size, AiProcessingStage stage, QString styleName,
                        const l10n::AppLocalizations& strings,
                        std::shared_ptr<support::TimerFactory> timers,
                        QGraphicsItem* parent = nullptr);
    ~AiProcessingOverlay() override;

    // The values of a new build: the preview's box, the stage, the style and the language.
    void refresh(QSizeF size, AiProcessingStage stage, QString styleName,
                 const l10n::AppLocalizations& strings);

    // "Transforming your photo into “<style>”…" with the trimmed name, else the general title.
    static QString titleFor(const l10n::AppLocalizations& strings, const QString& styleName);
    static QString stageTextFor(const l10n::AppLocalizations& strings, AiProcessingStage stage);
    // The card's width for an overlay of the width, and how far a card of the size is scaled
    // down to fit an overlay of the size (1: not at all).
    static double cardWidthFor(double overlayWidth);
    static double cardScaleFor(QSizeF overlay, QSizeF card);

    AiProcessingStage stage() const { return stage_; }
    QString title() const;
    QString stageText() const;
    // The facts in the order of this appearance, the position of the one shown, and that fact.
    const QStringList& facts() const { return facts_; }
    const std::vector<int>& factOrder() const { return factOrder_; }
    int factIndex() const { return factIndex_; }
    QString shownFact() const;

    AiProcessingCard& card() const { return *card_; }
    QVariantAnimation& scanAnimation() { return *scan_; }
    // Where the scan band lies now, in the overlay's units.
    QRectF scanBand() const;

    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

  private:
    void readLanguage(const l10n::AppLocalizations& strings);
    void nextFact();
    void placeCard();

    AiProcessingStage stage_;
    QString styleName_;
    const l10n::AppLocalizations* strings_;
    std::shared_ptr<support::TimerFactory> timers_;
    std::vector<int> factOrder_;
    QStringList facts_;
    int factIndex_ = 0;
    std::unique_ptr<support::RepeatingTimer> factTimer_;
    QVariantAnimation* scan_;
    AiProcessingCard* card_;
};

} // namespace mivo::guest
