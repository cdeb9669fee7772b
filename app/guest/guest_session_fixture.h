#pragma once

#include "app/design/print_layout_set.h"
#include "app/guest/guest_screen_fixture.h"

#include <chrono>
#include <optional>
#include <string>

// The guest screen with a camera that answers: the fake native core scripted for a camera that
// connects, previews and focuses, time moved by hand in 50 ms steps, and the device calls under
// way let answer between the steps. The base of the camera, session start and capture tests.
namespace mivo::guest::testing {

inline constexpr std::uint32_t kAutofocusOp = 1;
inline constexpr std::uint32_t kBlackAndWhiteOp = 2;
inline constexpr std::uint32_t kCaptureStageOp = 4;
inline constexpr std::uint32_t kTakePhotoToPathsOp = 30;

const QByteArray& testFrame();
// A real JPEG of a camera's scene (a colour gradient), for a preview that shows a picture.
QByteArray sceneJpeg();
// The live preview's widget has decoded its picture.
bool previewDecoded(QWidget* widget);

// A layout of the photo numbers, one photo element each (a layout without numbers has none), with
// these AI photo numbers; own style ids are the layout's own list (none: the event's choice).
design::NamedPrintLayout photoLayout(const QString& id, const std::vector<std::int64_t>& numbers,
                                     const std::vector<std::int64_t>& aiNumbers = {},
                                     const std::optional<QStringList>& styleIds = std::nullopt,
                                     const QString& prompt = QString());

// A capture's reply of the fake core: its status code, the camera after it, and the photo (the
// file at path with the bytes) when one came.
QByteArray captureReply(const char* code, bool connected, const QString& photoPath = QString(),
                        const QByteArray& photoBytes = QByteArray());

class GuestSessionTest : public GuestScreenTest {
  protected:
    ~GuestSessionTest() override;

    // Replies of a camera that connects, previews and delivers the frame (none: no frames), and
    // focuses.
    void goodCamera(const std::optional<QByteArray>& frame = testFrame());
    void frames(const std::optional<QByteArray>& frame);
    // Lets the device calls under way answer and the steps waiting for them run on.
    void settle();
    // Time passes in 50 ms steps: the clock moves, and the timers of the pump, the readiness
    // poll and the recovery gap fire when their interval has passed.
    void advance(std::chrono::milliseconds by);
    // The state on its own (signed in unless told), settled.
    void open(bool signedIn = true);
    // Closes the screen; its waits still pending then end.
    void close();
    // open, then the preview becomes ready: a session can start.
    void openReady(bool signedIn = true);
    // The start button, and the start's waits for the preview.
    void pressStart();
    // The store's layout set: these layouts, the first selected.
    void useLayouts(const std::vector<design::NamedPrintLayout>& layouts);
    // The running tour stands at the start button step, where a missing camera opens a detour.
    void tourAtStartButton();

    bool logged(const std::string& line) const {
        return guestFlowLog().find(line) != std::string::npos;
    }
    std::size_t callsOf(std::uint32_t op) const;
    const l10n::AppLocalizations& texts() const { return state().strings(); }
    GuestBoothScreenState& state() const {
        return shown_ ? *shown_ : screen_ ? screen_->state() : *state_;
    }

    std::unique_ptr<GuestBoothScreenState> state_;
    // Instead of the state alone: a shown screen (its state is then the one above).
    std::unique_ptr<GuestBoothScreen> screen_;
    // A screen the test keeps elsewhere (inside a navigator), whose steps settle waits for.
    GuestBoothScreenState* shown_ = nullptr;
    std::chrono::milliseconds elapsed_{0};
    // The background-replacement worker the screens opened by open() get; none by default.
    devices::LocalBackgroundProcessorClient* processor_ = nullptr;
};

} // namespace mivo::guest::testing
