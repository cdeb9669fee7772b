#pragma once

#include "app/guest/ai_cross_fade.h"
#include "app/guest/ai_processing_stage.h"
#include "app/guest/stage/designed_item.h"

#include <QColor>
#include <array>
#include <chrono>
#include <optional>

namespace mivo::guest {

class AiFunFact;
class AiStageIndicator;

// The card's words in one language: its title, the text of each stage (in stage order) and the
// fun facts' label.
struct AiCardTexts {
    QString title;
    std::array<QString, 3> stages;
    QString factLabel;
};

// The card in the middle of the AI overlay, top to bottom: a sparkle in the accent colour, the
// title, the stage text, the stage bars and, when there is a fact, the fun-fact block. Its
// height follows its width and words; the stage text keeps room for the longest of the three
// stages, so that the card does not jump when the stage changes. A new stage cross-fades its
// text in over 250 ms.
class AiProcessingCard final : public DesignedItem {
    Q_OBJECT

  public:
    static constexpr std::chrono::milliseconds kStageFade{250};

    AiProcessingCard(double width, AiCardTexts texts, AiProcessingStage stage,
                     std::optional<QString> fact, QColor accent, QGraphicsItem* parent = nullptr);
    ~AiProcessingCard() override;

    void setWidth(double width);
    void setStage(AiProcessingStage stage);
    // The words of another language, shown at once; a fact given replaces the one shown.
    void setTexts(AiCardTexts texts, std::optional<QString> fact);
    // The next fact of the rotation, cross-faded in.
    void showFact(QString fact);

    const QString& title() const { return texts_.title; }
    const QString& stageText() const { return stageText_.text(); }
    TextCrossFade& stageFade() { return stageText_; }
    AiStageIndicator& indicator() const { return *indicator_; }
    // None while there are no facts.
    AiFunFact* funFact() const { return funFact_; }

    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

  private:
    void layOut();

    AiCardTexts texts_;
    AiProcessingStage stage_;
    QColor accent_;
    TextCrossFade stageText_;
    AiStageIndicator* indicator_;
    AiFunFact* funFact_ = nullptr;
    // Laid out by layOut, in the card's units.
    QStringList titleLines_;
    double titleTop_ = 0;
    double stageTop_ = 0;
    double stageHeight_ = 0;
};

} // namespace mivo::guest
