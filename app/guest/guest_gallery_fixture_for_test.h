#pragma once

// The gallery's and the recent strip's tests: photos of earlier sessions put in the store the way
// a finished session leaves them (a print-layout row whose PNG is on the disk), each a second
// newer than the one before, and the screen shown in a navigator.
#include "app/admin/gallery_grid.h"
#include "app/admin/gallery_photo_card.h"
#include "app/admin/print_copies_dialog.h"
#include "app/guest/guest_gallery.h"
#include "app/guest/guest_gallery_view.h"
#include "app/guest/guest_print_calls_for_test.h"
#include "app/guest/guest_result_fixture_for_test.h"
#include "app/shell/snack_bar.h"

#include <QAbstractButton>
#include <QImage>
#include <QPushButton>

namespace mivo::guest::testing {

inline QByteArray pngOf(QColor colour, QSize size = QSize(300, 200)) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

class GuestGalleryTest : public GuestResultScreenTest {
  protected:
    GuestGalleryTest() { core_.ok(kPrintPhotoOp, printJobReply(true)); }
    ~GuestGalleryTest() override { core_.hold(kPrintPhotoOp, false); }

    // A photo of an earlier session of the current event, newer than every one stored before.
    storage::GalleryPhotoRecord storePhoto(QColor colour, const QString& layoutId = {}) {
        const storage::LayoutCapturePlan plan =
            repository_->sessionPhotos().createLayoutCapturePlan({1});
        writeFile(plan.layoutPath, pngOf(colour));
        const storage::CapturedPhotoRecord record =
            repository_->sessionPhotos().recordLayoutCapturedPhoto(plan, {}, layoutId,
                                                                   QStringLiteral("image/png"));
        {
            SQLite::Database database = store_.inspect();
            SQLite::Statement update(database,
                                     "update photos set created_at = ? where session_id = ?");
            update.bind(1, QStringLiteral("2026-01-01T10:00:%1.000Z")
                               .arg(++stored_, 2, 10, QLatin1Char('0'))
                               .toStdString());
            update.bind(2, plan.sessionId.toStdString());
            update.exec();
        }
        for (const storage::GalleryPhotoRecord& photo :
             repository_->galleries().loadCurrentEventGalleryPhotos()) {
            if (photo.id == record.photoId) {
                return photo;
            }
        }
        ADD_FAILURE() << "not in the gallery: " << record.photoId.toStdString();
        return {};
    }

    // The start screen, shown in a navigator of its own, with its snapshot loaded.
    GuestBoothScreen& showStart(bool signedIn = false) {
        auto* screen = new GuestBoothScreen(environment(signedIn));
        navigator_ = std::make_unique<shell::Navigator>(screen);
        navigator_->resize(kScreen);
        navigator_->show();
        EXPECT_TRUE(waitFor([&] { return screen->state().snapshotLoaded(); }));
        return *screen;
    }
    static QGraphicsObject* galleryButton(GuestBoothScreen& screen) {
        return screen.stage().element(QStringLiteral("guest-gallery-button"));
    }
    // The gallery, opened with the start view's button, its tiles drawn.
    GuestGalleryView& openGallery(GuestBoothScreen& screen) {
        QGraphicsObject* button = galleryButton(screen);
        EXPECT_NE(button, nullptr);
        if (button) {
            QTest::mouseClick(screen.stage().viewport(), Qt::LeftButton, {},
                              screen.stage().viewCentre(button));
        }
        EXPECT_TRUE(waitFor([&] {
            GuestGalleryView* view = screen.galleryView();
            return view && view->isVisible() && !cards(*view).empty() &&
                   !cards(*view).front()->picture().isNull();
        }));
        return *screen.galleryView();
    }
    static std::vector<admin::GalleryPhotoCard*> cards(GuestGalleryView& view) {
        return view.grid().cards();
    }
    static QAbstractButton* cardPrint(admin::GalleryPhotoCard* card) {
        return card->findChild<QAbstractButton*>(QStringLiteral("galleryPhotoPrint"));
    }
    template <typename Dialog>
    Dialog* dialog() const {
        for (QDialog* shown : navigator_->dialogs()) {
            if (auto* found = qobject_cast<Dialog*>(shown)) {
                return found;
            }
        }
        return nullptr;
    }
    QString snackText() const {
        const auto bars = navigator_->findChildren<shell::SnackBar*>();
        return bars.isEmpty() ? QString() : bars.back()->text();
    }
    std::vector<PrintCall> printCalls() const { return printCallsOf(core_); }
    long idleTimersStarted() const {
        const auto started = timers_->startedIntervals();
        return std::count(started.begin(), started.end(),
                          std::chrono::milliseconds(GuestGallery::kIdleTimeout));
    }
    // Confirms the copies dialog that is open.
    void confirmCopies() {
        auto* copies = dialog<admin::PrintCopiesDialog>();
        ASSERT_NE(copies, nullptr);
        QTest::mouseClick(copies->findChild<QPushButton*>(QStringLiteral("printCopiesConfirm")),
                          Qt::LeftButton);
    }

    int stored_ = 0;
};

} // namespace mivo::guest::testing
