#pragma once

#include "app/design/print_layout.h"
#include "app/editor/picture_source.h"

#include <QGraphicsObject>

namespace mivo::editor {

class PictureCache;

// One element of a print page as the layout canvas draws it, filling the element's unrotated
// rectangle from its origin: a photo slot (its style's background covering it, else the slot's
// tint; the numbered badge; the foreground covering it over the badge), an image (covering,
// else a light grey box with an image icon) or the QR placeholder (white with a QR icon). The
// badge's number and the icons keep their size in screen pixels at any zoom. Unlike the print,
// which draws no style background, no grey box and no icon, the canvas shows the operator what
// is there and what is missing.
class LayoutElementPreview : public QGraphicsObject {
    Q_OBJECT

  public:
    struct Inputs {
        design::PrintLayoutElement element;
        // The page, for its photo styles.
        design::PrintLayout layout;
        PictureResolver resolveAsset;
    };

    // The process-wide picture cache unless another is given.
    explicit LayoutElementPreview(Inputs inputs, QGraphicsItem* parent = nullptr,
                                  PictureCache* pictures = nullptr);

    // The layout canvas hands the element again after every change; the preview stays.
    void setInputs(Inputs inputs);
    const Inputs& inputs() const { return inputs_; }

    QRectF boundingRect() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

  private:
    bool drawPicture(QPainter& painter, const std::optional<QString>& assetId,
                     const std::optional<QString>& path, const QRectF& box);
    void paintQr(QPainter& painter, const QRectF& box, double screenScale);
    void paintImage(QPainter& painter, const QRectF& box, double screenScale);
    void paintPhotoSlot(QPainter& painter, const QRectF& box, double screenScale);

    Inputs inputs_;
    PictureCache& pictures_;
};

} // namespace mivo::editor
