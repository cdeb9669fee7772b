/*
 * Builds the test data and drives the simulated booth for guest session tests. Replies are
 * scripted into the fake core first, then a screen state is opened, and from there time moves only
 * through the hand-driven clock and timers. Each step of that time ends by waiting until the
 * device calls under way have answered, so a test sees a settled state between steps. Closing
 * drops the screen and then fires the remaining timers, which lets suspended waits run to their
 * end while the fakes still exist.
 */
#include "app/guest/guest_session_fixture.h"

#include "app/devices/boundary_bytes_for_test.h"
#include "app/guest/guest_camera.h"
#include "app/shell/live_preview.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QImage>
#include <gtest/gtest.h>
#include <thread>

namespace mivo::guest::testing {

using namespace std::chrono_literals;

const QByteArray& testFrame() {
    static const QByteArray frame("\xFF\xD8 frame one \xFF\xD9");
    return frame;
}

QByteArray sceneJpeg() {
    QImage image(640, 480, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            // The colours stay in range over the whole picture: at x 639 red is 40 + 127 = 167, at
            // y 479 green is 110 + 59 = 169.
            image.setPixelColor(x, y, QColor(40 + x / 5, 110 + y / 8, 150));
        }
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 90);
    return bytes;
}

bool previewDecoded(QWidget* widget) {
    auto* preview = qobject_cast<shell::LivePreview*>(widget);
    // A widget of another type casts to null and counts as not decoded.
    return preview && !preview->state().image().isNull() && !preview->state().decoding();
}

design::NamedPrintLayout photoLayout(const QString& id, const std::vector<std::int64_t>& numbers,
                                     const std::vector<std::int64_t>& aiNumbers,
                                     const std::optional<QStringList>& styleIds,
                                     const QString& prompt) {
    std::vector<design::PrintLayoutElement> elements;
    for (std::size_t index = 0; index < numbers.size(); ++index) {
        // The element id follows the position and not the photo number: numbers {3, 3} give
        // photo-1 and photo-2, both showing photo 3.
        elements.push_back(design::PrintLayout::defaultPhotoElement().copyWith({
            .id = QStringLiteral("photo-%1").arg(index + 1),
            .photoNumber = numbers[index],
        }));
    }
    return design::NamedPrintLayout({
        .id = id,
        .name = id,
        .layout = design::PrintLayout({.elements = elements, .aiPhotoNumbers = aiNumbers}),
        .aiPromptIds = styleIds,
        .aiPrompt = prompt,
    });
}

QByteArray captureReply(const char* code, bool connected, const QString& photoPath,
                        const QByteArray& photoBytes) {
    // The path alone decides between success and failure; without one, the code also serves as the
    // message text.
    const bool ok = !photoPath.isEmpty();
    devices::testing::Bytes bytes;
    bytes.boolean(ok)
        .text(code)
        .text("")
        .text(ok ? "photo taken" : code)
        .boolean(connected)
        .boolean(connected)
        .boolean(connected)
        .text(connected ? "EOS R50" : "")
        .text(connected ? "camera.ready" : "camera.not_found")
        .text("")
        .text("")
        .boolean(ok);
    // The photo fields follow only a true flag, with the byte count ahead of the bytes.
    if (ok) {
        bytes.text(photoPath.toStdString().c_str())
            .u32(static_cast<std::uint32_t>(photoBytes.size()))
            .append(photoBytes)
            .text("image/jpeg");
    }
    return bytes.data();
}

// Closing here ends the pending waits while the base class's clock, timers and fake core are still
// alive.
GuestSessionTest::~GuestSessionTest() {
    close();
}

void GuestSessionTest::goodCamera(const std::optional<QByteArray>& frame) {
    core_.ok(kHardwareSnapshotOp, hardwareSnapshotReply(true));
    core_.ok(kStartPreviewOp, cameraActionReply(true, true, true));
    core_.ok(kConnectCameraOp, cameraActionReply(true, true, false));
    core_.ok(kResetCameraUsbOp, cameraActionReply(true, false, false, "reset done"));
    core_.ok(kStopPreviewOp);
    core_.ok(kAutofocusOp);
    frames(frame);
}

void GuestSessionTest::frames(const std::optional<QByteArray>& frame) {
    core_.ok(kLatestPreviewFrameOp, previewFrameReply(frame));
}

void GuestSessionTest::settle() {
    // Asking what would be overdue a day from now finds the calls still under way, without moving
    // the test clock.
    const auto far = clock_->now() + 24h;
    const auto busy = [&] {
        const bool loading =
            (state_ || screen_ || shown_) && state().camera().loadingPreviewFrame();
        return !operations_.overdue(far).isEmpty() || loading;
    };
    for (int round = 0; round < 20000; ++round) {
        QCoreApplication::processEvents();
        if (!busy()) {
            // A finished call can queue a continuation that starts the next call, so idle counts
            // only when it holds after a second pass.
            QCoreApplication::processEvents();
            if (!busy()) {
                return;
            }
        }
        // This is real time for calls on other threads; 20000 rounds make at least one second
        // before the test fails.
        std::this_thread::sleep_for(50us);
    }
    ADD_FAILURE() << "device calls did not settle";
}

void GuestSessionTest::advance(std::chrono::milliseconds by) {
    // Time is rounded up to whole steps, so 120 ms passes as 150 ms. The total lives in elapsed_
    // across calls: advance(100ms) followed by advance(50ms) fires the 150 ms timers once.
    for (std::chrono::milliseconds passed{0}; passed < by; passed += 50ms) {
        clock_->advance(50ms);
        elapsed_ += 50ms;
        timers_->fire(50ms);
        if (elapsed_ % 150ms == 0ms) {
            timers_->fire(150ms);
        }
        if (elapsed_ % 2000ms == 0ms) {
            timers_->fire(2000ms);
        }
        settle();
    }
}

void GuestSessionTest::open(bool signedIn) {
    GuestBoothScreenEnvironment env = environment(signedIn);
    env.backgroundProcessor = processor_;
    state_ = std::make_unique<GuestBoothScreenState>(std::move(env));
    state_->start();
    settle();
}

void GuestSessionTest::close() {
    screen_.reset();
    state_.reset();
    // A wait that ends can lead its coroutine into another one, so the timers are fired for
    // several rounds.
    for (int round = 0; round < 3; ++round) {
        timers_->fireAll();
        settle();
    }
}

void GuestSessionTest::openReady(bool signedIn) {
    goodCamera();
    open(signedIn);
    advance(150ms);
    // A failed assertion leaves only this helper; the calling test runs on.
    ASSERT_TRUE(state().canStart()) << guestFlowLog();
}

void GuestSessionTest::pressStart() {
    state().beginSession();
    settle();
    advance(150ms);
    settle();
}

void GuestSessionTest::useLayouts(const std::vector<design::NamedPrintLayout>& layouts) {
    // The list must not be empty, since its first layout becomes the selected one.
    repository_->events().updateCurrentLayoutSet(
        design::PrintLayoutSet(layouts, layouts.front().id()));
}

void GuestSessionTest::tourAtStartButton() {
    tour_.start({tutorial::TutorialChapter::running});
    // The loop also stops when the tour runs out of steps, which the assertion below then reports.
    while (tour_.active() && tour_.step()->target != tutorial::TutorialTarget::guestStartButton) {
        tour_.next();
    }
    ASSERT_TRUE(tour_.active());
}

std::size_t GuestSessionTest::callsOf(std::uint32_t op) const {
    const std::vector<std::uint32_t> ops = coreOps();
    return static_cast<std::size_t>(std::count(ops.begin(), ops.end(), op));
}

} // namespace mivo::guest::testing
