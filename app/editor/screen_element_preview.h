#pragma once

#include "app/editor/filter_strip.h"
#include "app/editor/looping_video.h"
#include "app/editor/picture_source.h"
#include "app/editor/screen_editor_state.h"
#include "app/editor/video_player.h"

#include <QGraphicsObject>
#include <QPointer>

namespace mivo::l10n {
class EditorLocalizations;
}

namespace mivo::editor {

class PictureCache;

// Whether a video source can be played: a web address (http, https, blob) or an existing file.
bool isPlayableVideoSource(const QString& source);

// A video element or background on the screen editor's canvas: the looping video when its source
// can be played, else a black area with a film icon and the source's file name.
class ScreenVideoPreview : public QGraphicsObject {
    Q_OBJECT

  public:
    ScreenVideoPreview(QString source, VideoFit fit, QSizeF size, QGraphicsItem* parent = nullptr);

    void setInputs(const QString& source, VideoFit fit, QSizeF size);
    LoopingVideo* video() const { return video_; }

    QRectF boundingRect() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

  private:
    QString source_;
    VideoFit fit_;
    QSizeF size_;
    QPointer<LoopingVideo> video_;
};

// One element of a guest screen as the guest will see it, filling its box from its origin in
// design units: a picture, a video, a picker or strip mock-up, the filter strip, a labelled area,
// or a styled text box whose text keeps a readable size on screen.
class ScreenElementPreview : public QGraphicsObject {
    Q_OBJECT

  public:
    struct Inputs {
        ScreenEditorElement element;
        PictureResolver resolveAsset;
        // The layout word of the display language, for the layout picker's tile names.
        QString layoutWord;
        const l10n::EditorLocalizations* texts = nullptr;
    };

    // The process-wide picture cache unless another is given.
    explicit ScreenElementPreview(Inputs inputs, QGraphicsItem* parent = nullptr,
                                  PictureCache* pictures = nullptr);

    void setInputs(Inputs inputs);
    const Inputs& inputs() const { return inputs_; }

    QRectF boundingRect() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

  private:
    std::optional<QImage> picture() const;
    void rebuildChildren();
    void paintPicker(QPainter& painter, double scale) const;
    void paintRecentStrip(QPainter& painter, double scale) const;
    void paintTextBox(QPainter& painter, double scale) const;

    Inputs inputs_;
    PictureCache& pictures_;
    QPointer<ScreenVideoPreview> video_;
    QPointer<FilterStrip> strip_;
};

// The screen's background under everything: its colour, its picture with the fit, or its video.
class ScreenPreviewBackground : public QGraphicsObject {
    Q_OBJECT

  public:
    ScreenPreviewBackground(design::BackgroundDesign background, PictureResolver resolveAsset,
                            QSizeF size, QGraphicsItem* parent = nullptr,
                            PictureCache* pictures = nullptr);

    void setInputs(design::BackgroundDesign background, PictureResolver resolveAsset, QSizeF size);

    QRectF boundingRect() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

  private:
    void rebuildVideo();

    design::BackgroundDesign background_;
    PictureResolver resolveAsset_;
    QSizeF size_;
    PictureCache& pictures_;
    QPointer<ScreenVideoPreview> video_;
};

} // namespace mivo::editor
