/*
 * Builds a finished guest result without a camera: a capture plan is created, a plain-coloured
 * JPEG is written at each photo's final path, and the state's real finish then runs on that plan.
 * The first fixture works on the state alone, and the second puts a whole screen into a navigator
 * and finds its stage elements and open dialogs. Both go through captured(), which has to fill the
 * session before finishLayoutSession() gets the plan, and both wait for the snapshot to load
 * before that.
 */
#pragma once

// The result's tests among the screen's real peers: the capture is played by writing the photos
// it would leave where its plan names them, and the finish shows the result from them.
#include "app/guest/ai_result_preview.h"
#include "app/guest/guest_qr_dialog.h"
#include "app/guest/guest_screen_fixture.h"
#include "app/guest/guest_session_fixture.h"
#include "app/guest/stage/designed_button.h"
#include "app/guest/stage/designed_screen_stage.h"
#include "app/shell/captured_photo_preview.h"
#include "app/shell/navigator.h"
#include "testing/run_task.h"

#include <QBuffer>
#include <QFile>
#include <QGraphicsProxyWidget>
#include <QTest>
#include <gtest/gtest.h>

namespace mivo::guest::testing {

using mivo::testing::runTask;

inline const QSize kScreen(1280, 720);
inline const QColor kPhotoColour(220, 40, 40);
inline const QColor kGrey(128, 128, 128);

// ASSERT_TRUE leaves only this helper: a failed open is recorded as a failure, but the calling
// test goes on. The file is closed, and so flushed, by the time the call returns.
inline void writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(bytes);
}

// A file that cannot be opened reads as empty, so an empty result alone does not tell a missing
// file from an empty one.
inline QByteArray readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A page with the photo on its left and the download code's QR element on its right.
inline design::NamedPrintLayout qrLayout(bool ai = false, bool cut = false) {
    const design::PrintLayoutElement photo =
        design::PrintLayout::defaultPhotoElement().copyWith({.width = 1100, .height = 1200});
    // The code spans x 1250 to 1750 and y 350 to 850 on the 1800 x 1200 page: clear of the
    // 1100-wide photo's size, 50 short of the right edge and centred in height.
    const design::PrintLayoutElement qr({.id = QStringLiteral("qr"),
                                         .type = design::PrintLayoutElementType::qr,
                                         .x = 1250,
                                         .y = 350,
                                         .width = 500,
                                         .height = 500});
    design::PrintLayout::Fields page{.width = 1800, .height = 1200, .elements = {photo, qr}};
    if (ai) {
        page.aiPhotoNumbers = {1};
    }
    return design::NamedPrintLayout({.id = QStringLiteral("qr-layout"),
                                     .name = QStringLiteral("QR"),
                                     .layout = design::PrintLayout(page),
                                     .cutPaper = cut});
}

class GuestResultTest : public GuestScreenTest {
  protected:
    using GuestScreenTest::GuestScreenTest;

    // What the capture leaves for the finish: the session's plan and layout in the state and one
    // photo of the colour per photo number at the plan's final path.
    storage::LayoutCapturePlan captured(GuestBoothScreenState& state,
                                        const std::optional<design::NamedPrintLayout>& named,
                                        QColor colour = kPhotoColour) {
        // Without a named layout the default page still decides which photo numbers the plan
        // needs, but session.layout keeps its reset value.
        const design::PrintLayout layout =
            named ? named->layout() : design::PrintLayout::defaultPage();
        const storage::LayoutCapturePlan plan =
            repository_->sessionPhotos().createLayoutCapturePlan(layout.requiredPhotoNumbers());
        GuestSessionData& session = state.sessionData();
        // The reset drops what an earlier session left in the same state, so it has to come before
        // the fields below are set.
        session = {};
        session.namedLayout = named;
        if (named) {
            session.layout = layout;
        }
        session.capturePlan = plan;
        for (const storage::LayoutPhotoCapturePlan& photo : plan.photos) {
            const QByteArray jpeg = jpegOf(colour);
            // The file and the CapturedPhoto get the same bytes, so a reader of either one sees
            // the same picture.
            writeFile(photo.finalPath, jpeg);
            session.capturedPhotos.insert_or_assign(
                photo.photoNumber,
                devices::CapturedPhoto(photo.finalPath, jpeg, QStringLiteral("image/jpeg")));
        }
        return plan;
    }
    std::unique_ptr<GuestBoothScreenState>
    finishedState(bool signedIn, std::optional<design::NamedPrintLayout> named) {
        auto state = startedState(signedIn);
        // A function that returns a value cannot use ASSERT_TRUE, so a wait that times out is
        // recorded and the finish is still tried.
        EXPECT_TRUE(waitFor([&] { return state->snapshotLoaded(); }));
        runTask(state->finishLayoutSession(captured(*state, named)));
        return state;
    }
    int rowsOfKind(const storage::LayoutCapturePlan& plan, const char* kind) const {
        SQLite::Database database = store_.inspect();
        SQLite::Statement query(database,
                                "select count(*) from photos where session_id = ? and kind = ?");
        query.bind(1, plan.sessionId.toStdString());
        query.bind(2, kind);
        // count(*) without grouping yields exactly one row, so one step is enough and a session
        // without such photos gives 0.
        query.executeStep();
        return query.getColumn(0).getInt();
    }
    QString publicSite() const { return cloud::testsupport::qs(cloud_.baseUrl()); }
};

// The result on the screen, driven like a guest.
class GuestResultScreenTest : public GuestResultTest {
  protected:
    using GuestResultTest::GuestResultTest;

    GuestBoothScreen& showFinished(bool signedIn = true) {
        auto* screen = new GuestBoothScreen(environment(signedIn));
        navigator_ = std::make_unique<shell::Navigator>(screen);
        navigator_->resize(kScreen);
        navigator_->show();
        EXPECT_TRUE(waitFor([&] { return screen->state().snapshotLoaded(); }));
        runTask(screen->state().finishLayoutSession(captured(screen->state(), qrLayout())));
        // The print is decoded off the UI thread: wait until it is drawn.
        EXPECT_TRUE(waitFor([&] {
            // The preview element may not be on the stage yet, so a null preview counts as not
            // ready.
            auto* preview = resultPreview(*screen);
            return preview && !preview->shownImage().isNull();
        }));
        return *screen;
    }
    static AiResultPreview* resultPreview(GuestBoothScreen& screen) {
        // The stage holds the preview inside a proxy, hence two casts; null comes back when either
        // one fails.
        auto* proxy = qobject_cast<QGraphicsProxyWidget*>(
            screen.stage().element(QStringLiteral("result-preview")));
        return proxy ? qobject_cast<AiResultPreview*>(proxy->widget()) : nullptr;
    }
    static DesignedButton* resultButton(GuestBoothScreen& screen, const QString& id) {
        return qobject_cast<DesignedButton*>(
            screen.stage().element(QStringLiteral("result-button-") + id));
    }
    void tap(GuestBoothScreen& screen, const QString& id) {
        DesignedButton* target = resultButton(screen, id);
        ASSERT_NE(target, nullptr) << id.toStdString();
        // The click goes to the stage's viewport at the button's centre, so it takes the way
        // through the graphics view that a guest's touch takes.
        QTest::mouseClick(screen.stage().viewport(), Qt::LeftButton, {},
                          screen.stage().viewCentre(target));
    }
    template <typename Dialog>
    Dialog* openDialog() const {
        for (QDialog* dialog : navigator_->dialogs()) {
            if (auto* found = qobject_cast<Dialog*>(dialog)) {
                return found;
            }
        }
        return nullptr;
    }
    GuestQrDialog* qrDialog() const { return openDialog<GuestQrDialog>(); }

    // Declared in the derived fixture, so it is destroyed before the base fixture's members that
    // the screen's environment is built on.
    std::unique_ptr<shell::Navigator> navigator_;
};

} // namespace mivo::guest::testing
