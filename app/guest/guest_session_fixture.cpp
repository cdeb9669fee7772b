#include "app/guest/guest_session_fixture.h"

#include "app/guest/guest_camera.h"

#include <QCoreApplication>
#include <gtest/gtest.h>
#include <thread>

namespace mivo::guest::testing {

using namespace std::chrono_literals;

const QByteArray& testFrame() {
    static const QByteArray frame("\xFF\xD8 frame one \xFF\xD9");
    return frame;
}

design::NamedPrintLayout photoLayout(const QString& id, const std::vector<std::int64_t>& numbers,
                                     const std::vector<std::int64_t>& aiNumbers,
                                     const std::optional<QStringList>& styleIds,
                                     const QString& prompt) {
    std::vector<design::PrintLayoutElement> elements;
    for (std::size_t index = 0; index < numbers.size(); ++index) {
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
    const auto far = clock_->now() + 24h;
    const auto busy = [&] {
        const bool loading =
            (state_ || screen_ || shown_) && state().camera().loadingPreviewFrame();
        return !operations_.overdue(far).isEmpty() || loading;
    };
    for (int round = 0; round < 20000; ++round) {
        QCoreApplication::processEvents();
        if (!busy()) {
            QCoreApplication::processEvents();
            if (!busy()) {
                return;
            }
        }
        std::this_thread::sleep_for(50us);
    }
    ADD_FAILURE() << "device calls did not settle";
}

void GuestSessionTest::advance(std::chrono::milliseconds by) {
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
    state_ = startedState(signedIn);
    settle();
}

void GuestSessionTest::close() {
    screen_.reset();
    state_.reset();
    for (int round = 0; round < 3; ++round) {
        timers_->fireAll();
        settle();
    }
}

void GuestSessionTest::openReady(bool signedIn) {
    goodCamera();
    open(signedIn);
    advance(150ms);
    ASSERT_TRUE(state().canStart()) << guestFlowLog();
}

void GuestSessionTest::pressStart() {
    state().beginSession();
    settle();
    advance(150ms);
    settle();
}

void GuestSessionTest::useLayouts(const std::vector<design::NamedPrintLayout>& layouts) {
    repository_->updateCurrentLayoutSet(design::PrintLayoutSet(layouts, layouts.front().id()));
}

void GuestSessionTest::tourAtStartButton() {
    tour_.start({tutorial::TutorialChapter::running});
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
