// The full-screen photo preview and the download QR dialog, opened through the navigator as the
// console's gallery and the guest screen open them.
#include "app/admin/gallery_photo_preview.h"
#include "app/admin/gallery_qr.h"
#include "app/admin/gallery_test_support.h"
#include "app/admin/gallery_zoomable_picture.h"
#include "app/l10n/localizations.h"
#include "app/shell/navigator.h"
#include "app/shell/snack_bar.h"
#include "app/shell/theme.h"
#include "app/support/timer_factory.h"
#include "testing/qr_reader.h"
#include "testing/run_task.h"
#include "testing/screenshots.h"
#include "testing/shown_widget.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QWheelEvent>
#include <gtest/gtest.h>
#include <memory>

namespace mivo::admin {
namespace {

using mivo::testing::startTask;
using storage::GalleryPhotoRecord;

// Expected addresses are built from the site address set for the build, so the tests hold for
// whichever site that is.
const QString kSite = QStringLiteral(MIVO_PUBLIC_SITE_URL);

// The address wins over the code when both are present. Both are trimmed before they are judged
// empty: three blanks as the address and " XY9 " as the code give the page "/f/XY9" on the site.
TEST(GalleryQrDataTest, TheDownloadAddressElseTheCodesPageElseNone) {
    struct Row {
        const char* name;
        QString downloadUrl;
        QString downloadCode;
        std::optional<QString> data;
    };
    const Row rows[] = {
        {"the address, trimmed", QStringLiteral("  https://mivobox.example/f/AB12  "),
         QStringLiteral("AB12"), QStringLiteral("https://mivobox.example/f/AB12")},
        {"an address of blanks counts as none", QStringLiteral("   "), QStringLiteral(" XY9 "),
         kSite + QStringLiteral("/f/XY9")},
        {"only a code", QString(), QStringLiteral("K7P2"), kSite + QStringLiteral("/f/K7P2")},
        {"neither", QStringLiteral(" "), QStringLiteral("  "), std::nullopt},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        GalleryPhotoRecord photo = testing::localPhoto("p1", "/photos/p1.jpg", row.downloadCode);
        photo.downloadUrl = row.downloadUrl;
        // Compares optionals, so the last row needs a real "none"; an empty string would fail.
        EXPECT_EQ(galleryQrData(photo), row.data);
    }
}

// Gives the tests a shown window whose navigator starts with home_ as its lowest route. Dialogs
// open as routes above it, and a test knows that they have closed when home_ is on top again.
class GalleryDialogsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The theme comes first, so that widgets built afterwards find its fonts and colours in
        // place.
        shell::applyTheme(*qApp);
        home_ = new QWidget;
        navigator_ = std::make_unique<shell::Navigator>(home_);
        // A fatal failure in SetUp skips the test body, so no test clicks or grabs pictures in a
        // window that never appeared.
        ASSERT_TRUE(mivo::testing::showExposed(*navigator_, QSize(1280, 800)));
    }

    QWidget* top() const { return navigator_->topmostRoute(); }
    template <typename T = QWidget>
    T* control(const char* name) const {
        // Searches the topmost route only. With the QR dialog open, the preview's controls beneath
        // it can't be found, so a test must close the dialog before it reaches for them. The
        // result is null when there is no such control.
        return top()->findChild<T*>(QLatin1String(name));
    }
    // The widget's box in the navigator's coordinates, which are those of the screenshots taken of
    // it.
    QRect boxOf(QWidget* widget) const {
        return QRect(widget->mapTo(navigator_.get(), QPoint()), widget->size());
    }
    QString photoPath(const QString& name, QSize size = QSize(1800, 1200)) {
        return testing::writeSamplePhoto(dir_.filePath(name), size);
    }
    // The tests look at the top route as soon as this returns, so the preview must have opened, or
    // given up, by then without waiting for events.
    auto preview(std::function<void()> onPrint, GalleryPhotoRecord photo) {
        return startTask(showGalleryPhotoPreview(home_, strings_, timers_, std::move(onPrint),
                                                 std::move(photo)));
    }
    // Waits until the preview's picture has been decoded.
    bool pictureArrived() const {
        auto* picture = control<GalleryZoomablePicture>("galleryPreviewPicture");
        // Gives up after ten seconds. Arrival only means that decoding has ended, even if it
        // failed, so a test that cares about success has to ask isMissing as well.
        return picture && QTest::qWaitFor([picture] { return picture->hasArrived(); }, 10000);
    }

    const l10n::AppLocalizations& strings_ = l10n::lookupAppLocalizations(u"en");
    support::ManualTimerFactory timers_;
    QTemporaryDir dir_;
    QWidget* home_ = nullptr;
    // Declared last and so destroyed first, while the timers and the temporary folder that open
    // routes may use still exist.
    std::unique_ptr<shell::Navigator> navigator_;
};

// The hint depends on two fields: a photo that is remote or has the status "uploaded" gets the
// scan hint, while "pending" and "failed" give the offline message. The code itself is the same in
// all four rows.
TEST_F(GalleryDialogsTest, TheQrDialogCarriesTheCodeAndTheHintOfTheUploadState) {
    struct Row {
        const char* name;
        bool isRemote;
        QString uploadStatus;
        QString hint;
    };
    const Row rows[] = {
        {"a local photo not uploaded yet", false, QStringLiteral("pending"),
         strings_.uiOfflineQrMessage()},
        {"a local photo that failed to upload", false, QStringLiteral("failed"),
         strings_.uiOfflineQrMessage()},
        {"an uploaded local photo", false, QStringLiteral("uploaded"),
         strings_.uiGalleryQrScanHint()},
        {"a cloud photo", true, QStringLiteral("remote"), strings_.uiGalleryQrScanHint()},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        GalleryPhotoRecord photo = testing::localPhoto("p1", "/photos/p1.jpg", "QR7K");
        photo.isRemote = row.isRemote;
        photo.uploadStatus = row.uploadStatus;
        auto shown = startTask(showGalleryQrDialog(home_, strings_, photo));
        // Stops the test if another route is on top, because the lookups below would then return
        // null and be dereferenced.
        ASSERT_EQ(top()->objectName(), QStringLiteral("galleryQrDialog"));
        EXPECT_EQ(control<QLabel>("galleryQrHint")->text(), row.hint);
        EXPECT_EQ(control<QLabel>("galleryQrTitle")->text(), strings_.uiGalleryQrTitle());
        auto* code = control<GalleryQrCode>("galleryQrCode");
        EXPECT_EQ(code->size(), QSize(260, 260));
        // Reads the code back from the painted pixels, as a phone would. The expected list has one
        // entry, so a second code or an unreadable one fails too.
        EXPECT_EQ(mivo::testing::readQrCodes(code->grab().toImage()),
                  std::vector<std::string>{(kSite + QStringLiteral("/f/QR7K")).toStdString()});
        QPushButton* close = control<QPushButton>("galleryQrClose");
        EXPECT_EQ(close->text(), strings_.uiCloseAction());
        QTest::mouseClick(close, Qt::LeftButton);
        // Ending the task inside the loop lets the next row start with nothing above home_.
        shown.finish();
        EXPECT_EQ(top(), home_);
    }
}

// The photo has no download code, so there is nothing to encode: the task has to be finished as
// soon as it starts, with no route opened.
TEST_F(GalleryDialogsTest, NothingToEncodeShowsNoQrDialog) {
    auto shown =
        startTask(showGalleryQrDialog(home_, strings_, testing::localPhoto("p", "/x.jpg")));
    EXPECT_TRUE(shown.done());
    EXPECT_EQ(top(), home_);
}

// The path lies in the temporary folder but nothing was written there. The photo does have a code,
// so the missing file is the only reason for the preview not to open. The message belongs to the
// navigator and is not a route, which is why home_ stays on top.
TEST_F(GalleryDialogsTest, AMissingFileGivesOnlyTheBriefMessage) {
    auto shown = preview([] {}, testing::localPhoto("p", dir_.filePath("gone.jpg"), "AB12"));
    EXPECT_TRUE(shown.done());
    EXPECT_EQ(top(), home_);
    auto* message = navigator_->findChild<shell::SnackBar*>();
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(message->text(), strings_.uiGalleryPhotoFileMissing());
}

TEST_F(GalleryDialogsTest, ThePreviewFillsTheWindowAndOffersWhatThePhotoAllows) {
    // Declared before the task, so the counter outlives the print action that refers to it.
    int printed = 0;
    auto shown =
        preview([&] { ++printed; }, testing::localPhoto("p1", photoPath("p1.jpg"), "QR7K"));
    ASSERT_EQ(top()->objectName(), QStringLiteral("galleryPhotoPreview"));
    EXPECT_EQ(top()->geometry(), navigator_->rect());
    EXPECT_EQ(control<QLabel>("galleryPreviewTime")->text(), QStringLiteral("14:03"));
    EXPECT_EQ(control<QPushButton>("galleryPreviewClose")->text(), strings_.uiCloseAction());
    // Until decoding has ended, isMissing says nothing about the file.
    ASSERT_TRUE(pictureArrived());
    EXPECT_FALSE(control<GalleryZoomablePicture>("galleryPreviewPicture")->isMissing());

    // Print runs the action and the preview stays beneath whatever it opens.
    QTest::mouseClick(control("galleryPreviewPrint"), Qt::LeftButton);
    EXPECT_EQ(printed, 1);
    EXPECT_EQ(top()->objectName(), QStringLiteral("galleryPhotoPreview"));

    // QR opens the code over the preview.
    QTest::mouseClick(control("galleryPreviewQr"), Qt::LeftButton);
    ASSERT_EQ(top()->objectName(), QStringLiteral("galleryQrDialog"));
    QTest::mouseClick(control("galleryQrClose"), Qt::LeftButton);
    // Closing the code goes back one route, to the preview, and not all the way to home_.
    ASSERT_EQ(top()->objectName(), QStringLiteral("galleryPhotoPreview"));

    QTest::mouseClick(control("galleryPreviewClose"), Qt::LeftButton);
    shown.finish();
    EXPECT_EQ(top(), home_);
}

TEST_F(GalleryDialogsTest, WithoutPrintActionOrDownloadDataThoseButtonsAreOff) {
    auto shown = preview({}, testing::localPhoto("p1", photoPath("p1.jpg")));
    // The two buttons are off in different ways: Print is still there but disabled, while QR isn't
    // created at all.
    EXPECT_FALSE(control("galleryPreviewPrint")->isEnabled());
    EXPECT_EQ(control("galleryPreviewQr"), nullptr);
    QTest::mouseClick(control("galleryPreviewClose"), Qt::LeftButton);
    shown.finish();
}

TEST_F(GalleryDialogsTest, AnUnreadablePictureShowsTheMissingSign) {
    // The file exists, so the preview opens instead of showing the brief message, but 900 letters
    // x are no picture and decoding fails.
    const QString broken = testing::writeFile(dir_.filePath("broken.jpg"), QByteArray(900, 'x'));
    auto shown = preview([] {}, testing::localPhoto("p1", broken, "QR7K"));
    ASSERT_TRUE(pictureArrived());
    EXPECT_TRUE(control<GalleryZoomablePicture>("galleryPreviewPicture")->isMissing());
    QTest::mouseClick(control("galleryPreviewClose"), Qt::LeftButton);
    shown.finish();
}

TEST_F(GalleryDialogsTest, ThePictureZoomsUpToFourTimes) {
    auto shown = preview([] {}, testing::localPhoto("p1", photoPath("p1.jpg"), "QR7K"));
    ASSERT_TRUE(pictureArrived());
    auto* picture = control<GalleryZoomablePicture>("galleryPreviewPicture");
    // Qt counts a wheel notch as 120, so one event here can carry many notches. The pointer is at
    // the picture's centre.
    const auto wheel = [picture](int notches) {
        const QPointF at = QRectF(picture->rect()).center();
        QWheelEvent event(at, picture->mapToGlobal(at), QPoint(), QPoint(0, 120 * notches),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(picture, &event);
    };
    EXPECT_EQ(picture->zoom(), 1);
    wheel(2);
    // A notch multiplies the zoom by 1.25, and 1.25 times 1.25 is 1.5625. The tolerance allows for
    // floating-point rounding; the two limits below are exact because the zoom is held at them.
    EXPECT_NEAR(picture->zoom(), 1.5625, 1e-9);
    // Twenty more notches would give a zoom of about 135 without the limit of 4. The forty back
    // would end far below 1, where the zoom stops.
    wheel(20);
    EXPECT_EQ(picture->zoom(), 4);
    wheel(-40);
    EXPECT_EQ(picture->zoom(), 1);
    // Escape has to close the preview just as its Close button does.
    QTest::keyClick(top(), Qt::Key_Escape);
    shown.finish();
}

TEST_F(GalleryDialogsTest, ScreenshotsOfThePreviewAndTheQrDialog) {
    GalleryPhotoRecord photo = testing::localPhoto("p1", photoPath("p1.jpg"), "QR7K");
    // Makes the QR dialog at the end show the scan hint instead of the offline message.
    photo.uploadStatus = QStringLiteral("uploaded");
    auto shown = preview([] {}, photo);
    ASSERT_TRUE(pictureArrived());
    const QImage previewImage = mivo::testing::grabScreenshot(
        *navigator_, QSize(1280, 800), QStringLiteral("admin"), QStringLiteral("gallery-preview"));
    // Black round the photo, which is fitted: 3:2 in the space between the bars.
    auto* picture = control<GalleryZoomablePicture>("galleryPreviewPicture");
    const QRect area = boxOf(picture);
    EXPECT_TRUE(mivo::testing::sameColour(mivo::testing::colourAt(previewImage, QPoint(4, 400)),
                                          Qt::black));
    // To span the window's 1280 pixels a 3:2 photo would have to be 853 high, more than the whole
    // window. Even at the full 800 it is 1200 wide and leaves 40 pixels on either side, so this
    // strip has to be black.
    EXPECT_GT(mivo::testing::shareOfColour(previewImage, QRect(0, area.top(), 40, area.height()),
                                           Qt::black),
              0.95);
    // QRect's bottom is the last row inside it, so the bar begins one row lower. If the picture
    // ended at row 699, the bar would start at 700 and be 100 high.
    const QRect bottomBar(0, area.bottom() + 1, 1280, 800 - area.bottom() - 1);
    EXPECT_TRUE(
        mivo::testing::boundingBoxOf(previewImage, shell::themeColors().primary, 12, bottomBar))
        << "the red Print button along the bottom";

    QTest::mouseClick(control("galleryPreviewQr"), Qt::LeftButton);
    ASSERT_EQ(top()->objectName(), QStringLiteral("galleryQrDialog"));
    const QImage qrImage =
        mivo::testing::grabScreenshot(*navigator_, QSize(1280, 800), QStringLiteral("admin"),
                                      QStringLiteral("gallery-qr-dialog"));
    const QRect code = boxOf(control("galleryQrCode"));
    // The reader gets 8 pixels more on each side than the code's own box.
    EXPECT_EQ(mivo::testing::readQrCodes(qrImage.copy(code.adjusted(-8, -8, 8, 8))),
              std::vector<std::string>{(kSite + QStringLiteral("/f/QR7K")).toStdString()});
    // Scanners need a light margin to find a code, so the top 10 rows of its 260 must be almost
    // entirely white.
    EXPECT_GT(
        mivo::testing::shareOfColour(qrImage, QRect(code.topLeft(), QSize(260, 10)), Qt::white),
        0.99)
        << "a white quiet zone";
    EXPECT_EQ(control<QLabel>("galleryQrHint")->text(), strings_.uiGalleryQrScanHint());
    // The dialog has to close first: the preview's Close button can be found only when the preview
    // is on top.
    QTest::mouseClick(control("galleryQrClose"), Qt::LeftButton);
    QTest::mouseClick(control("galleryPreviewClose"), Qt::LeftButton);
    shown.finish();
}

} // namespace
} // namespace mivo::admin
