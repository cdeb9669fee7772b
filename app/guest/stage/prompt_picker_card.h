#pragma once

#include "app/editor/picture_source.h"
#include "app/guest/stage/designed_item.h"
#include "app/storage/prompt_library_entry.h"

#include <QColor>
#include <QVariantAnimation>
#include <functional>
#include <optional>

namespace mivo::editor {
class PictureCache;
}
namespace mivo::l10n {
class AppLocalizations;
}

namespace mivo::guest {

struct PromptPickerCardInputs {
    storage::PromptLibraryEntry style;
    bool selected = false;
    QColor selectedColour;
    std::function<void()> onTap;
    // The picture labels in the guest's language.
    const l10n::AppLocalizations* texts = nullptr;
};

// One AI style the guest may choose: a dark card with the "before" and the "after" picture side
// by side, each labelled, and the style's name below, with a check when it is selected. A web
// picture is drawn once it has arrived; until then, and when it cannot be had, its half shows
// the placeholder. Taps are the picker's. Object name "prompt-card-<id>".
class PromptPickerCard final : public DesignedItem {
    Q_OBJECT
    Q_PROPERTY(QString styleId READ styleId)
    Q_PROPERTY(bool selected READ isSelected)

  public:
    PromptPickerCard(PromptPickerCardInputs inputs, QSizeF size, QGraphicsItem* parent,
                     editor::PictureCache& pictures);

    QString styleId() const { return inputs_.style.id; }
    bool isSelected() const { return inputs_.selected; }
    // The halves of the pictures, in the card's units.
    QRectF beforeRect() const;
    QRectF afterRect() const;

    // A change of selection moves the border over 160 ms.
    void setInputs(PromptPickerCardInputs inputs);
    void resize(QSizeF size);
    void tap() const;

    QRectF boundingRect() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

  private:
    void paintPicture(QPainter& painter, const QRectF& box,
                      const std::optional<editor::PictureSource>& source, const QString& label);
    double nameHeight() const;

    PromptPickerCardInputs inputs_;
    editor::PictureCache& pictures_;
    double selectedShown_ = 0;
    QVariantAnimation selectionMove_;
};

} // namespace mivo::guest
