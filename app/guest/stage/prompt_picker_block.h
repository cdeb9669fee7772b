#pragma once

#include "app/design/screen_design_parts.h"
#include "app/guest/stage/designed_item.h"
#include "app/guest/stage/picker_drag.h"
#include "app/guest/stage/prompt_picker_geometry.h"
#include "app/storage/prompt_library_entry.h"

#include <functional>
#include <vector>

namespace mivo::editor {
class PictureCache;
}
namespace mivo::l10n {
class AppLocalizations;
}

namespace mivo::guest {

class PromptPickerCard;

// What the AI style choice screen's picker shows.
struct PromptPickerInputs {
    design::LayoutPickerDesign design;
    std::vector<storage::PromptLibraryEntry> styles;
    QString selectedId;
    // Called with the tapped card's style id; the guest screen decides what it means.
    std::function<void(const QString&)> onSelect;
    // The picture labels in the guest's language.
    const l10n::AppLocalizations* texts = nullptr;
    // The process-wide picture cache unless another is given.
    editor::PictureCache* pictures = nullptr;
};

// The guest's choice of AI style: one card per offered style in a strip that scrolls by
// dragging, up to three cards in view across, or a column of cards. The selection lives in the
// guest screen; the stage keeps the picker from build to build (see content) only so that the
// strip keeps its scroll position and the cards move their borders.
class PromptPickerBlock final : public DesignedItem {
    Q_OBJECT

  public:
    PromptPickerBlock(PromptPickerInputs inputs, QSizeF size, QGraphicsItem* parent = nullptr);
    ~PromptPickerBlock() override;

    static DesignedContent content(PromptPickerInputs inputs);

    void setInputs(PromptPickerInputs inputs, QSizeF size);

    const PromptPickerGeometry& geometry() const { return geometry_; }
    // The strip's place in the picker, below the label.
    QRectF stripRect() const;
    const std::vector<PromptPickerCard*>& cards() const { return cards_; }
    double scrollPosition() const { return position_; }
    void scrollTo(double position);

    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

  protected:
    void mousePressEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseMoveEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent* event) override;

  private:
    void build();
    bool vertical() const;
    double maxScroll() const;
    PromptPickerCard* cardAt(QPointF blockPoint) const;

    PromptPickerInputs inputs_;
    editor::PictureCache& pictures_;
    PromptPickerGeometry geometry_;
    double labelHeight_ = 0;
    double position_ = 0;
    QGraphicsRectItem* viewport_;
    QGraphicsRectItem* content_;
    std::vector<PromptPickerCard*> cards_;
    PickerDrag drag_;
};

} // namespace mivo::guest
