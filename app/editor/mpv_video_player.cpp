#include "app/editor/mpv_video_player.h"

#include "app/editor/mpv_library.h"

#include <QLoggingCategory>
#include <QMetaObject>
#include <clocale>
#include <cstring>

namespace mivo::editor {
namespace {

Q_LOGGING_CATEGORY(videoLog, "mivo.editor.video")

// Byte order R, G, B, unused: QImage's RGBX8888, which ignores the unused byte.
constexpr char kPixelFormat[] = "rgb0";

} // namespace

MpvVideoPlayer::MpvVideoPlayer() {
    // libmpv refuses to start unless numbers are read and written the C way, and the
    // application takes the system's locale at start (Czech on most booths). Qt formats numbers
    // through QLocale, not through this; the locale is changed only when it must be.
    if (std::strcmp(std::setlocale(LC_NUMERIC, nullptr), "C") != 0) {
        std::setlocale(LC_NUMERIC, "C");
    }
    lib_ = MpvLibrary::get();
    if (!lib_) {
        qCWarning(videoLog) << "libmpv is missing: no video plays";
        return;
    }
    mpv_ = lib_->create();
    if (!mpv_) {
        qCWarning(videoLog) << "libmpv could not make a player";
        return;
    }
    // Frames go to this program through the render API, never to a window of libmpv's own.
    lib_->set_option_string(mpv_, "vo", "libmpv");
    // Low filter quality: the picture is scaled once, straight to the size it is shown at, on the
    // CPU, so the cheapest scalers keep a full-screen background within a frame's time.
    lib_->set_option_string(mpv_, "sws-scaler", "fast-bilinear");
    lib_->set_option_string(mpv_, "zimg-scaler", "bilinear");
    if (lib_->initialize(mpv_) < 0) {
        qCWarning(videoLog) << "libmpv could not start a player";
        lib_->terminate_destroy(mpv_);
        mpv_ = nullptr;
        return;
    }
    lib_->set_wakeup_callback(mpv_, &MpvVideoPlayer::onWakeup, this);
    mpv_render_param params[] = {
        {MPV_RENDER_PARAM_API_TYPE, const_cast<char*>(MPV_RENDER_API_TYPE_SW)},
        {MPV_RENDER_PARAM_INVALID, nullptr},
    };
    if (lib_->render_context_create(&render_, mpv_, params) < 0) {
        qCWarning(videoLog) << "libmpv could not make its software renderer";
        render_ = nullptr;
        return;
    }
    lib_->render_context_set_update_callback(render_, &MpvVideoPlayer::onRenderUpdate, this);
}

MpvVideoPlayer::~MpvVideoPlayer() {
    // Both setters wait for a callback that is running, so none runs once they return; calls
    // already queued on the UI thread die with this object.
    if (render_) {
        lib_->render_context_set_update_callback(render_, nullptr, nullptr);
        lib_->render_context_free(render_);
    }
    if (mpv_) {
        lib_->set_wakeup_callback(mpv_, nullptr, nullptr);
        lib_->terminate_destroy(mpv_);
    }
}

void MpvVideoPlayer::setPlayerProperty(const QString& name, const QString& value) {
    if (!mpv_) {
        return;
    }
    const QByteArray nameBytes = name.toUtf8();
    QByteArray valueBytes = value.toUtf8();
    char* data = valueBytes.data();
    // libmpv copies the value before this returns.
    lib_->set_property_async(mpv_, 0, nameBytes.constData(), MPV_FORMAT_STRING, &data);
}

void MpvVideoPlayer::open(const QString& source) {
    if (!mpv_) {
        return;
    }
    const QByteArray sourceBytes = source.toUtf8();
    const char* command[] = {"loadfile", sourceBytes.constData(), "replace", nullptr};
    lib_->command_async(mpv_, 0, command);
}

QImage MpvVideoPlayer::frame(QSize size, VideoFit fit) {
    if (!render_ || size.isEmpty()) {
        return {};
    }
    applyFit(fit);
    const bool newFrame = (lib_->render_context_update(render_) & MPV_RENDER_UPDATE_FRAME) != 0;
    hasPicture_ = hasPicture_ || newFrame;
    if (!hasPicture_) {
        return {};
    }
    if (!newFrame && frame_.size() == size) {
        return frame_;
    }
    // A frame handed out earlier may still be painted: render into a fresh image rather than
    // under the painter's feet.
    if (frame_.size() != size || !frame_.isDetached()) {
        frame_ = QImage(size, QImage::Format_RGBX8888);
    }
    int target[2] = {size.width(), size.height()};
    auto stride = static_cast<size_t>(frame_.bytesPerLine());
    // The UI thread must not sleep until the frame's display time.
    int block = 0;
    mpv_render_param params[] = {
        {MPV_RENDER_PARAM_SW_SIZE, target},
        {MPV_RENDER_PARAM_SW_FORMAT, const_cast<char*>(kPixelFormat)},
        {MPV_RENDER_PARAM_SW_STRIDE, &stride},
        {MPV_RENDER_PARAM_SW_POINTER, frame_.bits()},
        {MPV_RENDER_PARAM_BLOCK_FOR_TARGET_TIME, &block},
        {MPV_RENDER_PARAM_INVALID, nullptr},
    };
    lib_->render_context_render(render_, params);
    return frame_;
}

std::optional<QString> MpvVideoPlayer::playerProperty(const QString& name) const {
    if (!mpv_) {
        return std::nullopt;
    }
    char* value = lib_->get_property_string(mpv_, name.toUtf8().constData());
    if (!value) {
        return std::nullopt;
    }
    QString text = QString::fromUtf8(value);
    lib_->free(value);
    return text;
}

// libmpv scales and places the picture itself when it renders into the box-sized image: keeping
// the aspect gives the black bars of contain, panning and scanning fully crops for cover.
void MpvVideoPlayer::applyFit(VideoFit fit) {
    if (fit_ == fit) {
        return;
    }
    fit_ = fit;
    setPlayerProperty(QStringLiteral("keepaspect"),
                      fit == VideoFit::fill ? QStringLiteral("no") : QStringLiteral("yes"));
    setPlayerProperty(QStringLiteral("panscan"),
                      fit == VideoFit::cover ? QStringLiteral("1.0") : QStringLiteral("0.0"));
    // The frame in hand was fitted the old way; the next call renders it again.
    frame_ = QImage();
}

void MpvVideoPlayer::drainEvents() {
    eventsPending_ = false;
    // Nothing here acts on the player's events (a source that cannot be played just stays
    // black), but a full queue would make libmpv refuse further requests.
    while (mpv_ && lib_->wait_event(mpv_, 0)->event_id != MPV_EVENT_NONE) {
    }
}

void MpvVideoPlayer::onRenderUpdate(void* self) {
    auto* player = static_cast<MpvVideoPlayer*>(self);
    if (!player->framePending_.exchange(true)) {
        QMetaObject::invokeMethod(
            player,
            [player] {
                player->framePending_ = false;
                emit player->frameReady();
            },
            Qt::QueuedConnection);
    }
}

void MpvVideoPlayer::onWakeup(void* self) {
    auto* player = static_cast<MpvVideoPlayer*>(self);
    if (!player->eventsPending_.exchange(true)) {
        QMetaObject::invokeMethod(
            player, [player] { player->drainEvents(); }, Qt::QueuedConnection);
    }
}

std::unique_ptr<VideoPlayer> makeMpvVideoPlayer() {
    return std::make_unique<MpvVideoPlayer>();
}

} // namespace mivo::editor
