#pragma once

#include "app/guest/ai_processing_stage.h"
#include "app/guest/stage/designed_item.h"

#include <QColor>
#include <QVariantAnimation>
#include <array>
#include <chrono>

namespace mivo::guest {

// The AI step's progress as three equally wide bars, one per stage in order: a bar is in the
// accent colour once its stage is reached, else white at 20 %. A change of stage moves the
// colours over 300 ms (a Qt animation that tests can set).
class AiStageIndicator final : public DesignedItem {
    Q_OBJECT

  public:
    static constexpr std::chrono::milliseconds kColourChange{300};
    static constexpr double kHeight = 8;
    static constexpr double kGap = 10;

    AiStageIndicator(double width, AiProcessingStage stage, QColor accent,
                     QGraphicsItem* parent = nullptr);

    void setWidth(double width);
    void setStage(AiProcessingStage stage);
    AiProcessingStage stage() const { return stage_; }

    // The bars lit once the colours have settled.
    int litBars() const;
    // A bar's colour as drawn now.
    QColor barColour(int index) const;
    QVariantAnimation& colourAnimation() { return *colours_; }

    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

  private:
    std::array<QColor, 3> targetColours() const;

    AiProcessingStage stage_;
    QColor accent_;
    std::array<QColor, 3> from_;
    std::array<QColor, 3> to_;
    QVariantAnimation* colours_;
};

} // namespace mivo::guest
