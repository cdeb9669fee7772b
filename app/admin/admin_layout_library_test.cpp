// The template library of the templates tab against devcloud (documents, storage, the realtime
// database of the edit lease) and a real store, driven through the console's view: local mode,
// the list, its empty and failed states, adding a template (replacing an untouched set, else
// appended, undoable), refusing it under another device's lease without leaving copied files,
// the two-step delete, and the save dialog with its name rules. Screenshots of both dialogs.
#include "app/admin/admin_design_test_support.h"
#include "app/cloud/booth_account.h"
#include "app/cloud/event_collaboration_service.h"
#include "app/cloud/layout_library_service.h"
#include "app/design/named_print_layout.h"
#include "app/editor/picture_cache.h"
#include "app/l10n/app_localizations.h"
#include "app/shell/navigator.h"
#include "app/shell/theme.h"
#include "app/storage/local_booth_repository.h"
#include "platform/scoped_temp_folder.h"
#include "testing/screenshots.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <set>

namespace mivo::admin {
namespace {

using design::Json;
using design::NamedPrintLayout;
using design::PrintLayoutSet;
using mivo::testing::runTask;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

// Each test seeds templates through a service of its own, opens the console on the templates tab,
// presses the dialogs' buttons, and then compares the console's state with devcloud's request
// journal and the event's asset folder. The console and the seeding service share one set of
// endpoints and one account, which is how seeded templates reach the dialog. An event has to be
// added before seeding, because the picture is first copied into the current event. The dialog
// works asynchronously, so most checks wait for a status, a message or a card before they read
// anything else.
class AdminLayoutLibraryTest : public testsupport::AdminConsoleViewFixture {
  protected:
    AdminLayoutLibraryTest() {
        repo_->settings().setAppSetting(QLatin1String(cloud::kBoothIdSetting),
                                        QStringLiteral("booth-here"));
    }
    // Runs before the inherited members are destroyed, so the other device's service is closed
    // while the fixture it talks to still exists. It is null in tests that took no lease.
    ~AdminLayoutLibraryTest() override {
        if (other_) {
            other_->close();
        }
    }

    // The values are matched by position: documents address, base address, bucket. The console and
    // the seeder both take them from here; if they differed, a seeded template would not show up
    // in the dialog.
    cloud::LayoutLibraryService::Endpoints endpoints() const {
        return {QString::fromStdString(cloud_.documentsUrl()),
                QString::fromStdString(cloud_.baseUrl()),
                QString::fromStdString(cloud_.settings().bucket)};
    }
    // The console on the templates tab, its library and files in devcloud and the test's folder.
    void openTemplates(bool signedInToCloud) {
        // The lambda changes the environment that the console is opened with. The test hands over
        // its own picture cache so that it can spy on the very cache the miniatures load through.
        open(signedInToCloud, [this](AdminServiceScreenEnvironment& environment) {
            environment.designs.libraryEndpoints = endpoints();
            environment.designs.assets.applicationSupport = store_.supportFolder();
            environment.designs.pictures = &pictures_;
        });
        goTo(AdminArea::layout);
    }
    // Matches the name label by its tooltip and returns the label's direct parent, so the label
    // has to stay an immediate child of its card. Labels hidden within the navigator are skipped.
    // Null means no such card is shown, which the delete test uses as its sign that a template has
    // gone.
    QWidget* cardOf(const QString& name) {
        for (QWidget* label :
             navigator_->findChildren<QLabel*>(QStringLiteral("adminLayoutTemplateName"))) {
            if (label->toolTip() == name && label->isVisibleTo(navigator_.get())) {
                return label->parentWidget();
            }
        }
        return nullptr;
    }
    // A missing card gives null here instead of passing a null scope on to the search, which is
    // also called without a scope elsewhere to look beyond a single card.
    QAbstractButton* deleteOf(const QString& name) {
        QWidget* card = cardOf(name);
        return card ? find<QAbstractButton>(QStringLiteral("adminLayoutTemplateDelete"), card)
                    : nullptr;
    }
    // Opens the library and waits for its list (or its failure).
    QWidget* openLibrary() {
        tap(QStringLiteral("adminLayoutLibraryOpenAction"));
        // Both conditions are needed: before the dialog exists the loading text is absent too, so
        // its absence alone would end the wait at once. EXPECT is used because a GoogleTest ASSERT
        // cannot return from a function that gives a value; after a timeout the caller may
        // therefore get null.
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                return find(QStringLiteral("adminLayoutLibraryDialog")) &&
                       !find(QStringLiteral("adminLayoutLibraryLoading"));
            },
            20000));
        settle();
        return find(QStringLiteral("adminLayoutLibraryDialog"));
    }
    // A label that is not there reads as an empty text, which lets the waits poll while a dialog
    // is still opening. An empty result on its own therefore does not prove that the label exists.
    // The save dialog's tests pass its own message name.
    QString message(const char* name = "adminLayoutLibraryMessage") {
        auto* label = find<QLabel>(QString::fromLatin1(name));
        return label ? label->text() : QString();
    }

    // Templates stored as another booth of the account stores them, with a red picture.
    std::unique_ptr<cloud::LayoutLibraryService> seeder() {
        // Each call builds a separate service, and the caller has to check it for null and close
        // it. Besides seeding, the delete test uses one to read the library independently of the
        // console.
        return runTask(cloud::LayoutLibraryService::forSignedInOperator(
            signedIn(), endpoints(),
            cloud::AssetUploadFolders(repo_->eventsRoot(), store_.supportFolder())));
    }
    // The picture is written outside the event first and then copied in, and the path returned is
    // that of the copy. The event's asset folder thus already holds a file after seeding, so tests
    // that count copies take their baseline later.
    QString redPicture() {
        const QString source = QString::fromStdString((outside_.path() / "red.png").string());
        QImage red(40, 30, QImage::Format_RGB32);
        red.fill(QColor(220, 0, 0));
        red.save(source, "PNG");
        return QString::fromStdString(
            repo_->events().copyLayoutAssetToCurrentEvent(source.toStdString()).string());
    }
    // The index decides the content: even ones get the red picture, index 1 gets a second photo.
    // Three names therefore give picture, two photos, picture, and a single name gives one
    // template with a picture. An ASSERT in here leaves just this helper, not the test that called
    // it.
    void seedTemplates(const QStringList& names) {
        auto service = seeder();
        ASSERT_NE(service, nullptr);
        const QString picture = redPicture();
        int n = 0;
        for (const QString& name : names) {
            Json elements = Json::array({{{"id", "p1"}, {"type", "photo"}, {"photoNumber", 1}}});
            if (n % 2 == 0) {
                elements.push_back({{"id", "img"},
                                    {"type", "image"},
                                    {"x", 0},
                                    {"y", 0},
                                    {"width", 1800},
                                    {"height", 600},
                                    {"assetPath", picture.toStdString()}});
            }
            if (n == 1) {
                elements.push_back({{"id", "p2"}, {"type", "photo"}, {"photoNumber", 2}});
            }
            ++n;
            // The layouts share the id "seed" and the name "x", yet they are listed as separate
            // templates under the name passed beside them. Each save is run to its end before the
            // next one starts.
            runTask(service->save(
                NamedPrintLayout::fromJson({{"id", "seed"}, {"name", "x"}, {"elements", elements}}),
                name, QStringLiteral("elsewhere")));
        }
        service->close();
    }
    // Lists the current event's asset folder as full paths, or gives an empty set when the folder
    // does not exist yet. Comparing two such sets shows a left-over copy as well as a file that
    // was removed by mistake.
    std::set<fs::path> assetFiles() const {
        std::set<fs::path> files;
        const fs::path folder =
            fs::path(repo_->events().loadAdminSnapshot().eventFolderPath.toStdString()) / "assets";
        if (fs::exists(folder)) {
            for (const auto& entry : fs::directory_iterator(folder)) {
                files.insert(entry.path());
            }
        }
        return files;
    }
    // The template files fetched for adding (the miniatures' fetches carry a token).
    int downloads() {
        int count = 0;
        for (const Json& entry : cloud_.journal()) {
            const std::string target = entry["target"];
            // The comparison adds 0 or 1. A target with "alt=media" alone counts as 1, while one
            // with "alt=media" and "token=" counts as 0, which keeps the miniatures out of the
            // sum.
            count += target.find("alt=media") != std::string::npos &&
                     target.find("token=") == std::string::npos;
        }
        return count;
    }
    int libraryRequests() {
        int count = 0;
        for (const Json& entry : cloud_.journal()) {
            const std::string target = entry["target"];
            // The three patterns cover the template documents, the list query and the template
            // files. They are joined by "or", so a request that matches two of them still counts
            // once.
            count += target.find("layoutTemplates") != std::string::npos ||
                     target.find("documents:runQuery") != std::string::npos ||
                     target.find("template-assets") != std::string::npos;
        }
        return count;
    }
    // The service is kept in a member because the lease has to stay held after this returns; the
    // destructor closes it. The current event is read without a check, so one must have been added
    // before.
    void holdLayoutFromOtherDevice() {
        other_ = testsupport::holdLeaseFromOtherDevice(
            cloud_, repo_->events().loadAdminSnapshot().currentEvent->id, QStringLiteral("layout"));
    }
    // Taking the lease happens in devcloud, and the console learns of it later over its own
    // connection. Waiting here keeps a test from going on while the console still believes the
    // layout is free. The collaboration can be null until it has connected, and a timeout gives
    // false.
    bool consoleSeesLease() {
        return QTest::qWaitFor(
            [&] {
                return state().collaboration() &&
                       state().collaboration()->leaseHeldByOther(QStringLiteral("layout"));
            },
            20000);
    }

    editor::PictureCache pictures_;
    platform::ScopedTempFolder outside_{"mivo-library-files"};
    std::unique_ptr<cloud::EventCollaborationService> other_;
};

TEST_F(AdminLayoutLibraryTest, WithoutAnAccountBothButtonsOnlySayItNeedsOne) {
    addEvent(QStringLiteral("Gala"));
    openTemplates(false);
    // Opening the console may send requests of its own, so the journal is emptied first and the
    // final count covers the two button presses alone.
    cloud_.clearJournal();
    for (const char* button : {"adminLayoutLibraryOpenAction", "adminLayoutLibrarySaveAction"}) {
        tap(QString::fromLatin1(button));
        // There is no event to wait for when nothing should happen. The short wait runs the event
        // loop, so a dialog or a request started by the press would have shown up before the
        // checks.
        QTest::qWait(50);
        settle();
        EXPECT_EQ(state().status(),
                  QStringLiteral("The template library needs a signed-in account."));
        EXPECT_EQ(snackBarShown(*navigator_),
                  QStringLiteral("error: The template library needs a signed-in account."))
            << "over the templates area";
        EXPECT_EQ(find(QStringLiteral("adminLayoutLibraryDialog")), nullptr);
        EXPECT_EQ(find(QStringLiteral("adminSaveLayoutDialog")), nullptr);
        // Clearing the status makes the second button prove itself; otherwise the text left by the
        // first one would satisfy its check.
        state().setStatus(QString());
    }
    EXPECT_EQ(libraryRequests(), 0);
}

TEST_F(AdminLayoutLibraryTest, TheListsCardsAddTemplatesAsUndoableEdits) {
    addEvent(QStringLiteral("Gala"));
    seedTemplates({QStringLiteral("Red frame"), QStringLiteral("Two photos"),
                   QStringLiteral("A template with a rather long name that needs two lines")});
    openTemplates(true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return state().collaboration() != nullptr; }, 20000));
    // A copy by value, taken before anything is added. It serves twice: as the expected result of
    // the undo and as the base of the two-layout set further down.
    const PrintLayoutSet untouched = state().layoutSet();
    // The spy has to exist before the dialog opens, since pictures that arrive earlier would not
    // be counted.
    QSignalSpy arrived(&pictures_, &editor::PictureCache::pictureArrived);
    QWidget* dialog = openLibrary();
    ASSERT_NE(dialog, nullptr);
    QWidget* red = cardOf(QStringLiteral("Red frame"));
    ASSERT_NE(red, nullptr);
    EXPECT_LE(red->width(), 280);
    // The tolerance absorbs whole-pixel sizes. A card 280 wide is about 359 high, and 280 / 359
    // gives 0.7799 instead of exactly 0.78.
    EXPECT_NEAR(double(red->width()) / red->height(), 0.78, 0.01);
    EXPECT_EQ(find<QLabel>(QStringLiteral("adminLayoutTemplatePhotos"),
                           cardOf(QStringLiteral("Two photos")))
                  ->text(),
              QStringLiteral("2 photos"));
    EXPECT_EQ(find<QLabel>(QStringLiteral("adminLayoutTemplatePhotos"), red)->text(),
              QStringLiteral("1 photo"));
    // The miniature's picture comes from devcloud's storage.
    QWidget* miniature = find(QStringLiteral("adminLayoutTemplateThumbnail"), red);
    ASSERT_NE(miniature, nullptr);
    // Two of the three seeded templates, indexes 0 and 2, hold a picture, hence two arrivals.
    // Grabbing the miniature earlier could catch it before its picture was drawn.
    ASSERT_TRUE(QTest::qWaitFor([&] { return arrived.count() >= 2; }, 20000));
    settle();
    EXPECT_GT(mivo::testing::shareOfColour(miniature->grab().toImage(), miniature->rect(),
                                           QColor(220, 0, 0), 20),
              0.05);
    mivo::testing::grabScreenshot(*navigator_, kWindow, "admin", "layout-library-dialog");

    // The untouched default set is replaced by the template.
    const std::set<fs::path> before = assetFiles();
    tap(find(QStringLiteral("adminLayoutTemplateUse"), red));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return state().status() ==
                   QStringLiteral("Template “Red frame” was added to the event.");
        },
        20000));
    settle();
    EXPECT_EQ(find(QStringLiteral("adminLayoutLibraryDialog")), nullptr);
    ASSERT_EQ(state().layoutSet().layouts().size(), 1u);
    EXPECT_EQ(state().layoutSet().selected().name(), QStringLiteral("Red frame"));
    EXPECT_EQ(assetFiles().size(), before.size() + 1) << "its picture copied into the event";
    // A single undo has to bring back the whole previous set. The JSON texts are compared, so a
    // changed id or selection would be noticed as well as a changed layout.
    tap(QStringLiteral("editorUndo"));
    EXPECT_EQ(state().layoutSet().toJsonString(), untouched.toJsonString());

    // Any other set gets it added, its selection kept.
    const PrintLayoutSet two = untouched.addLayout(
        NamedPrintLayout({.id = QStringLiteral("mine"), .name = QStringLiteral("Mine")}), false);
    state().setLayoutSet(two);
    openLibrary();
    tap(find(QStringLiteral("adminLayoutTemplateUse"), cardOf(QStringLiteral("Two photos"))));
    ASSERT_TRUE(QTest::qWaitFor([&] { return state().layoutSet().layouts().size() == 3; }, 20000));
    ASSERT_EQ(state().layoutSet().layouts().size(), 3u);
    EXPECT_EQ(state().layoutSet().selectedId(), two.selectedId());
    EXPECT_EQ(state().layoutSet().layouts().back().name(), QStringLiteral("Two photos"));
}

TEST_F(AdminLayoutLibraryTest, AnotherDevicesLeaseRefusesTheTemplateAndLeavesNoCopies) {
    addEvent(QStringLiteral("Gala"));
    seedTemplates({QStringLiteral("Red frame")});
    openTemplates(true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return state().collaboration() != nullptr; }, 20000));
    const std::string set = state().layoutSet().toJsonString();
    const std::set<fs::path> before = assetFiles();

    // Taken during the template's download, which devcloud holds back (its miniature fetched
    // first, so that the delay falls on the download).
    QSignalSpy arrived(&pictures_, &editor::PictureCache::webPictureSettled);
    openLibrary();
    ASSERT_TRUE(QTest::qWaitFor([&] { return arrived.count() >= 1; }, 20000));
    // The delay is the window in which the lease must be taken and seen by the console. The
    // download then finishes under a foreign lease, which exercises the refusal after the files
    // were fetched and not the one before.
    cloud_.delayNext("GET", "alt=media", 2000ms);
    tap(find(QStringLiteral("adminLayoutTemplateUse"), cardOf(QStringLiteral("Red frame"))));
    EXPECT_EQ(message(), QStringLiteral("Adding the template to the event…"));
    EXPECT_FALSE(find<QAbstractButton>(QStringLiteral("adminLayoutLibraryClose"))->isEnabled());
    holdLayoutFromOtherDevice();
    ASSERT_TRUE(consoleSeesLease());
    // A refusal because of the lease shows the same text as a failed connection, so the message
    // alone does not tell the two apart. The checks on the set, the files and the buttons carry
    // the proof.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return message() ==
                   QStringLiteral(
                       "The template could not be added. Check the internet connection.");
        },
        20000));
    settle();
    EXPECT_EQ(state().layoutSet().toJsonString(), set);
    EXPECT_EQ(assetFiles(), before) << "the copy of the refused template was removed";
    EXPECT_TRUE(find<QAbstractButton>(QStringLiteral("adminLayoutTemplateUse"))->isEnabled());
    tap(QStringLiteral("adminLayoutLibraryClose"));
    EXPECT_FALSE(find<QAbstractButton>(QStringLiteral("adminLayoutLibraryOpenAction"))->isEnabled())
        << "locked by the other device";

    // Held while the dialog is open: nothing is downloaded.
    state().layoutLockedByOther() = false;
    state().setStatus(QStringLiteral("unlocked for the test"));
    settle();
    openLibrary();
    // Removes the first attempt's download from the journal, so that a count of zero speaks for
    // the second attempt alone.
    cloud_.clearJournal();
    tap(find(QStringLiteral("adminLayoutTemplateUse"), cardOf(QStringLiteral("Red frame"))));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return message() ==
                   QStringLiteral(
                       "The template could not be added. Check the internet connection.");
        },
        20000));
    EXPECT_EQ(downloads(), 0);
    EXPECT_EQ(assetFiles(), before);
    EXPECT_EQ(state().layoutSet().toJsonString(), set);
}

TEST_F(AdminLayoutLibraryTest, DeleteTakesASecondPressOnTheSameCard) {
    addEvent(QStringLiteral("Gala"));
    seedTemplates({QStringLiteral("First"), QStringLiteral("Second")});
    openTemplates(true);
    openLibrary();
    tap(deleteOf(QStringLiteral("First")));
    EXPECT_EQ(deleteOf(QStringLiteral("First"))->text(), QStringLiteral("Really delete"));
    EXPECT_EQ(deleteOf(QStringLiteral("Second"))->text(), en().adminDeleteAction());
    // Pressing another card's button moves the confirmation there and puts the first one back to
    // its plain text. At no point are two cards one press away from deletion.
    tap(deleteOf(QStringLiteral("Second")));
    EXPECT_EQ(deleteOf(QStringLiteral("First"))->text(), en().adminDeleteAction());
    EXPECT_EQ(deleteOf(QStringLiteral("Second"))->text(), QStringLiteral("Really delete"));
    tap(deleteOf(QStringLiteral("Second")));
    // The list is asked again after a delete: its cards come back once it has answered.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return cardOf(QStringLiteral("Second")) == nullptr &&
                   cardOf(QStringLiteral("First")) != nullptr;
        },
        20000));
    tap(QStringLiteral("adminLayoutLibraryClose"));
    // Read through a fresh service, the list shows what devcloud still holds and not just what the
    // dialog displays. The service is closed before the ASSERT, which could otherwise leave the
    // test with it open.
    auto service = seeder();
    const auto left = runTask(service->list());
    service->close();
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0].name, QStringLiteral("First"));

    // The last one gone: the empty text.
    openLibrary();
    tap(deleteOf(QStringLiteral("First")));
    tap(deleteOf(QStringLiteral("First")));
    // The card also disappears while the list is being reloaded, so this does not yet show an
    // empty library. The dialog is closed and opened again because openLibrary waits for the
    // loading text to go.
    ASSERT_TRUE(QTest::qWaitFor([&] { return cardOf(QStringLiteral("First")) == nullptr; }, 20000));
    tap(QStringLiteral("adminLayoutLibraryClose"));
    openLibrary();
    ASSERT_NE(find<QLabel>(QStringLiteral("adminLayoutLibraryEmpty")), nullptr);
    EXPECT_TRUE(message().isEmpty());
    tap(QStringLiteral("adminLayoutLibraryClose"));

    // A failed load: its message and no empty text.
    cloud_.failNext("POST", "runQuery", 500, "", 5);
    openLibrary();
    EXPECT_EQ(message(),
              QStringLiteral("The library could not be loaded. Check the internet connection."));
    EXPECT_EQ(find<QLabel>(QStringLiteral("adminLayoutLibraryEmpty")), nullptr);
}

TEST_F(AdminLayoutLibraryTest, SavingRefusesATakenNameAndUploadsBeforeItWrites) {
    addEvent(QStringLiteral("Gala"));
    // Without the outer blanks, with its inner run reduced to one blank and case ignored, this
    // name equals "Layout 1", the name of the default layout. The ASSERT on that name below guards
    // the assumption.
    seedTemplates({QStringLiteral("  layout   1 ")});
    openTemplates(true);
    // One layout: no choice.
    tap(QStringLiteral("adminLayoutLibrarySaveAction"));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return find(QStringLiteral("adminSaveLayoutDialog")) != nullptr; }, 20000));
    EXPECT_EQ(find(QStringLiteral("adminSaveLayoutChoice")), nullptr);
    const QString name = state().layoutSet().selected().name();
    ASSERT_EQ(name, QStringLiteral("Layout 1"));
    tap(QStringLiteral("adminSaveLayoutSave"));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return message("adminSaveLayoutMessage").contains(u"already"); }, 20000));
    EXPECT_EQ(message("adminSaveLayoutMessage"),
              QStringLiteral(
                  "The library already has a template called “Layout 1”. Choose another name."));
    tap(QStringLiteral("adminSaveLayoutCancel"));

    // Two layouts, one with a picture: the choice names the layout; the name is typed.
    state().setLayoutSet(state().layoutSet().addLayout(
        NamedPrintLayout::fromJson(
            {{"id", "framed"},
             {"name", "Framed"},
             {"elements", Json::array({{{"id", "img"},
                                        {"type", "image"},
                                        {"assetPath", redPicture().toStdString()}}})}}),
        false));
    settle();
    tap(QStringLiteral("adminLayoutLibrarySaveAction"));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return find(QStringLiteral("adminSaveLayoutDialog")) != nullptr; }, 20000));
    auto* choice = find<QComboBox>(QStringLiteral("adminSaveLayoutChoice"));
    ASSERT_NE(choice, nullptr);
    EXPECT_EQ(choice->count(), 2);
    choice->setCurrentIndex(1);
    // Qt emits activated when the user picks an entry, not when the index is set in code. Without
    // this line the dialog would not hear of the choice and the name field would keep the first
    // layout's name.
    Q_EMIT choice->activated(1);
    settle();
    EXPECT_EQ(find<QLineEdit>(QStringLiteral("adminSaveLayoutName"))->text(),
              QStringLiteral("Framed"));
    tap(QStringLiteral("adminSaveLayoutName"));
    tap(find<QAbstractButton>(QStringLiteral("boothKeyShift")));
    tap(find<QAbstractButton>(QStringLiteral("boothKey:x")));
    tap(find<QAbstractButton>(QStringLiteral("boothKeyboardDone")));
    EXPECT_EQ(find<QLineEdit>(QStringLiteral("adminSaveLayoutName"))->text(),
              QStringLiteral("FramedX"));
    mivo::testing::grabScreenshot(*navigator_, kWindow, "admin", "layout-library-save-dialog");
    // Seeding has already uploaded a picture and written a document. With those left in the
    // journal, the first matches found below would belong to the seeding.
    cloud_.clearJournal();
    tap(QStringLiteral("adminSaveLayoutSave"));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return state().status() ==
                   QStringLiteral("Template “FramedX” is saved in the library.");
        },
        20000));
    // The picture is uploaded before the document is written.
    int upload = -1;
    int write = -1;
    int at = 0;
    for (const Json& entry : cloud_.journal()) {
        const std::string target = entry["target"];
        if (upload < 0 && target.find("uploadType=media") != std::string::npos) {
            upload = at;
        }
        if (write < 0 && entry["method"] != "GET" &&
            target.find("documents/layoutTemplates/") != std::string::npos) {
            write = at;
        }
        ++at;
    }
    // Both must be found before they are compared: with no upload at all, -1 < 3 would pass. The
    // order matters because a document written first could name a picture that is not stored yet.
    ASSERT_GE(upload, 0);
    ASSERT_GE(write, 0);
    EXPECT_LT(upload, write);

    // An empty name is refused before anything is asked.
    tap(QStringLiteral("adminLayoutLibrarySaveAction"));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return find(QStringLiteral("adminSaveLayoutDialog")) != nullptr; }, 20000));
    // The text is set directly, without the booth keyboard, and the message is read right after
    // the press with no wait. That holds as long as the blank name is refused before the first
    // asynchronous step.
    find<QLineEdit>(QStringLiteral("adminSaveLayoutName"))->setText(QStringLiteral("   "));
    tap(QStringLiteral("adminSaveLayoutSave"));
    EXPECT_EQ(message("adminSaveLayoutMessage"), QStringLiteral("Enter a name."));
}

} // namespace
} // namespace mivo::admin
