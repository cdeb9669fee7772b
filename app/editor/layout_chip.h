#pragma once

#include "app/design/named_print_layout.h"
#include "app/editor/picture_source.h"

#include <QWidget>
#include <functional>

namespace mivo::l10n {
class EditorLocalizations;
}

namespace mivo::editor {

class PictureCache;

// One tile of the layout-set editor's strip, 108 px wide: the layout's thumbnail on white (its
// tile picture when it has one) with the price badge, and below it the default star, the
// scissors of a cutting layout and the name cut with an ellipsis; framed in the brand colour
// while the layout is being edited. A tap calls onTap.
class LayoutChip : public QWidget {
    Q_OBJECT

  public:
    struct Inputs {
        design::NamedPrintLayout layout;
        PictureResolver resolveAsset = {};
        bool isEditing = false;
        bool isDefault = false;
        bool showPrice = false;
        std::function<void()> onTap = {};
    };

    // The process-wide picture cache unless another is given.
    LayoutChip(Inputs inputs, const l10n::EditorLocalizations& texts, QWidget* parent = nullptr,
               PictureCache* pictures = nullptr);

    void setInputs(Inputs inputs);
    const Inputs& inputs() const { return inputs_; }

    // Where the chip draws its parts, in its own coordinates.
    QRectF thumbnailRect() const;
    QRectF priceBadgeRect() const;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

  private:
    QString priceTag() const;

    Inputs inputs_;
    const l10n::EditorLocalizations& texts_;
    PictureCache& pictures_;
};

} // namespace mivo::editor
