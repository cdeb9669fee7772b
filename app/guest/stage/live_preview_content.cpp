#include "app/guest/stage/live_preview_content.h"

#include "app/guest/stage/stage_media.h"
#include "app/shell/live_preview.h"

#include <QGraphicsProxyWidget>

namespace mivo::guest {

DesignedContent livePreviewContent(std::optional<devices::CameraPreviewFrame> frame,
                                   std::optional<double> aspectRatio, const support::Clock& clock) {
    return [frame = std::move(frame), aspectRatio,
            &clock](QSizeF size, StageMedia& media) -> std::unique_ptr<QGraphicsObject> {
        // Kept across rebuilds: a new frame arrives many times a second, and a preview made anew
        // would show its waiting indicator until the frame is decoded again.
        const QString key = QStringLiteral("live-preview");
        std::unique_ptr<QGraphicsObject> kept(media.takeKept(key));
        auto* proxy = qobject_cast<QGraphicsProxyWidget*>(kept.get());
        auto* preview = proxy ? qobject_cast<shell::LivePreview*>(proxy->widget()) : nullptr;
        if (preview) {
            preview->setFrame(frame);
            preview->setAspectRatio(aspectRatio);
        } else {
            auto made = std::make_unique<QGraphicsProxyWidget>();
            preview =
                new shell::LivePreview(frame, aspectRatio, shell::LivePreviewEnvironment{clock});
            preview->setAttribute(Qt::WA_TranslucentBackground);
            made->setWidget(preview);
            kept = std::move(made);
        }
        preview->resize(size.toSize());
        media.keep(key, kept.get());
        return kept;
    };
}

} // namespace mivo::guest
