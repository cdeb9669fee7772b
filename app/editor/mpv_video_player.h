#pragma once

#include "app/editor/video_player.h"

#include <atomic>
#include <optional>

struct mpv_handle;
struct mpv_render_context;

namespace mivo::editor {

struct MpvLibrary;

// The video player on libmpv. Frames come through libmpv's software render API into a QImage,
// so no GL context is needed and the same code plays under the offscreen platform and on the
// booth's screen. libmpv is loaded when the first player is made, not with the program. It calls
// back on its own threads; those callbacks only queue work on the UI thread (a repaint, draining
// libmpv's events), where all rendering happens. A player that libmpv could not make stays black
// and ignores every call.
class MpvVideoPlayer final : public VideoPlayer {
    Q_OBJECT

  public:
    MpvVideoPlayer();
    ~MpvVideoPlayer() override;

    void setPlayerProperty(const QString& name, const QString& value) override;
    void open(const QString& source) override;
    QImage frame(QSize size, VideoFit fit) override;

    // A property's value as libmpv spells it ("volume" reads "0.000000"), or none. It waits for
    // the player's core, so views never call it; it is for checks and diagnostics.
    std::optional<QString> playerProperty(const QString& name) const;

  private:
    static void onRenderUpdate(void* self);
    static void onWakeup(void* self);
    void applyFit(VideoFit fit);
    void drainEvents();

    // Loaded by the first player of the run.
    const MpvLibrary* lib_ = nullptr;
    mpv_handle* mpv_ = nullptr;
    mpv_render_context* render_ = nullptr;
    // Set by libmpv's threads, cleared on the UI thread: at most one queued call of each kind.
    std::atomic<bool> framePending_{false};
    std::atomic<bool> eventsPending_{false};
    std::optional<VideoFit> fit_;
    QImage frame_;
    bool hasPicture_ = false;
};

// The player every looping video makes unless a test gives another.
std::unique_ptr<VideoPlayer> makeMpvVideoPlayer();

} // namespace mivo::editor
