// The result's colour filters against the fake native core (its colour-matrix replies recorded):
// which filters are rendered, what the save writes, and which print the end of the choice sends.
#include "app/devices/boundary_bytes_for_test.h"
#include "app/devices/boundary_reader.h"
#include "app/editor/filter_strip_tile.h"
#include "app/guest/guest_filter_choice.h"
#include "app/guest/guest_printing.h"
#include "app/guest/guest_result_fixture_for_test.h"
#include "app/guest/guest_session_upload.h"
#include "app/guest/stage/guest_filter_strip.h"
#include "devcloud/stored_zip.h"
#include "testing/screenshots.h"

#include <QDir>
#include <gtest/gtest.h>

namespace mivo::guest {
namespace {

using namespace testing;
using devices::testing::Bytes;
using mivo::testing::grabScreenshot;
using mivo::testing::startTask;

constexpr std::uint32_t kColorMatrixOp = 5;
constexpr std::uint32_t kPrintOp = 19;

const design::PhotoFilter& filter(const char* id) {
    return *design::PhotoFilter::byId(QString::fromLatin1(id));
}

// A test calls setUp first and then resultState, which fills plan_; source() derives its paths
// from plan_ and is of use after that.
class GuestFilterChoiceTest : public GuestResultScreenTest {
  protected:
    GuestFilterChoiceTest() { replies(); }

    // The core filters every photo to filtered_ (and turns it grey the same way), and prints.
    void replies() {
        // Starts afresh, so the rounds of one test don't see each other's calls: printedPaths() is
        // expected to be empty before a round has printed.
        core_.reset();
        core_.ok(kStopPreviewOp);
        const QByteArray photo =
            Bytes().u32(std::uint32_t(filtered_.size())).append(filtered_).data();
        core_.ok(kColorMatrixOp, photo);
        core_.ok(kBlackAndWhiteOp, photo);
        core_.ok(kPrintOp, Bytes()
                               .boolean(true)
                               .text("DP-DS620")
                               .text("printer.submitted")
                               .text("")
                               .text("")
                               .data());
    }

    // The sharing screen's filter strip shown (or hidden) at its default place.
    void designStrip(bool hidden) {
        design::Json json = design::ScreenDesignConfig::defaults().json();
        json["sharing"]["filter_strip"]["hidden"] = hidden;
        repository_->events().updateScreenDesignJson(QString::fromStdString(json.dump()));
    }
    // edit runs last, so a test's own settings win over the printing defaults set here.
    void setUp(bool hidden, const std::function<void(storage::EventSettingsUpdate&)>& edit = {}) {
        createEvent([&](storage::EventSettingsUpdate& u) {
            u.printEnabled = true;
            u.autoPrintEnabled = true;
            u.autoPrintCopies = 2;
            if (edit) {
                edit(u);
            }
        });
        designStrip(hidden);
    }
    // Brings the booth to the result phase: the snapshot is waited for before the capture, and
    // finishLayoutSession runs to its end here. The checks are EXPECT because a gtest ASSERT needs
    // a void function.
    std::unique_ptr<GuestBoothScreenState>
    resultState(std::optional<design::NamedPrintLayout> named = qrLayout(), bool signedIn = false) {
        auto state = startedState(signedIn);
        EXPECT_TRUE(waitFor([&] { return state->snapshotLoaded(); }));
        plan_ = captured(*state, named);
        runTask(state->finishLayoutSession(plan_));
        EXPECT_EQ(state->phase(), GuestBoothPhase::result);
        return state;
    }
    // The choice has come to rest: nothing renders or saves any more.
    static bool atRest(const FilterSession& session) {
        // A tap that has to wait for its render leaves renderTask set when onSelectResultFilter
        // returns, so a wait on this doesn't end too early. packageTask is left out: an upload may
        // still run, which uploadsSettled covers. A failed save counts as rest too, so tests
        // compare file bytes as well.
        return !session.renderTask && !session.saveTask &&
               session.savedFilter.id == session.selectedFilter.id;
    }
    QString source(int number) const {
        // Two steps up from the print file, as in writeFilteredSources: s1/final/print.png and
        // photo 1 give s1/final-sources/filtered-photo-01.jpg.
        const QString folder = QFileInfo(QFileInfo(plan_.layoutPath).path()).path();
        return folder + QStringLiteral("/final-sources/filtered-photo-%1.jpg")
                            .arg(number, 2, 10, QLatin1Char('0'));
    }
    std::vector<QString> printedPaths() const {
        std::vector<QString> paths;
        const std::vector<std::uint32_t> ops = coreOps();
        for (std::size_t index = 0; index < ops.size(); ++index) {
            if (ops[index] == kPrintOp) {
                paths.push_back(devices::BoundaryReader(core_.args(index)).readText());
            }
        }
        return paths;
    }
    std::size_t logCount(const std::string& line) const {
        const std::string log = guestFlowLog();
        std::size_t count = 0;
        // The search moves on by one character after each hit, and line may be just the start of a
        // log line: "filter_save written" counts the saves of all filters.
        for (std::size_t at = log.find(line); at != std::string::npos;
             at = log.find(line, at + 1)) {
            ++count;
        }
        return count;
    }

    // The packages' bytes as devcloud's storage received them, oldest first.
    std::vector<QByteArray> storedPackages() {
        std::vector<QByteArray> found;
        for (const devcloud::Json& entry : requestsTo("uploadType=media")) {
            found.push_back(QByteArray::fromBase64(
                QByteArray::fromStdString(entry.value("bodyBase64", std::string()))));
        }
        return found;
    }
    // The upload function's calls of one action ("begin", "finalize"), oldest first, with
    // "status" once answered.
    std::vector<devcloud::Json> uploadCalls(const std::string& action) {
        std::vector<devcloud::Json> found;
        for (const devcloud::Json& entry : requestsTo("uploadBoothPhoto")) {
            // Parsed without exceptions: a body that isn't JSON becomes a discarded value, fails
            // is_object() and is skipped.
            const auto body =
                devcloud::Json::parse(entry["body"].get<std::string>(), nullptr, false);
            if (body.is_object() && body.value("action", "") == action) {
                devcloud::Json call = body;
                // A held request has no status yet, which is how the tests tell that devcloud has
                // not answered it.
                if (entry.contains("status")) {
                    call["status"] = entry["status"];
                }
                found.push_back(call);
            }
        }
        return found;
    }
    // Photo 1 as a package holds it.
    static QByteArray packagedPhoto(const QByteArray& zip) {
        // An unreadable zip, or one without the photo, gives empty bytes, so a comparison with a
        // real photo fails.
        const auto entries =
            devcloud::readStoredZip(std::string_view(zip.data(), std::size_t(zip.size())));
        if (entries) {
            for (const devcloud::ZipEntry& entry : *entries) {
                if (entry.name == "photos/photo-01.jpg") {
                    return QByteArray::fromStdString(entry.content);
                }
            }
        }
        return {};
    }
    bool uploadsSettled(const GuestBoothScreenState& state, std::size_t count) {
        // Wants exactly count finalize calls, the last one answered, and the screen no longer
        // uploading. count must be at least 1, since back() needs an entry.
        const std::vector<devcloud::Json> done = uploadCalls("finalize");
        return done.size() == count && done.back().contains("status") && !state.session().uploading;
    }

    // One reply serves every filter, so file bytes tell filtered from plain but not warm from
    // retro; the log lines do that. As a member it is set before the constructor body calls
    // replies().
    const QByteArray filtered_ = jpegOf(QColor(20, 200, 40));
    storage::LayoutCapturePlan plan_;
};

// Warm's render is under way when cool and retro arrive, so these two merely overwrite
// selectedFilter: cool is replaced before the loop looks again, and retro is rendered next.
TEST_F(GuestFilterChoiceTest, QuickTapsRenderTheFirstAndTheLastAndSaveTheLast) {
    setUp(false);
    auto state = resultState();
    const std::shared_ptr<FilterSession> session = state->filterChoice().session();
    ASSERT_NE(session, nullptr);
    // The finish wrote the plain copies that the package reads.
    EXPECT_EQ(readFile(source(1)), readFile(plan_.photos.front().finalPath));

    state->filterChoice().onSelectResultFilter(filter("warm"));
    state->filterChoice().onSelectResultFilter(filter("cool"));
    state->filterChoice().onSelectResultFilter(filter("retro"));
    ASSERT_TRUE(waitFor([&] { return atRest(*session); }));

    EXPECT_EQ(logCount("filter_preview rendered filter=warm"), 1u);
    EXPECT_EQ(logCount("filter_preview rendered filter=cool"), 0u);
    EXPECT_EQ(logCount("filter_preview rendered filter=retro"), 1u);
    EXPECT_EQ(session->savedFilter.id, QStringLiteral("retro"));
    // Warm's save is left unchecked, as it depends on timing: the save reads renderedFilter after
    // its wait for the package, and by then retro may be there.
    EXPECT_GE(logCount("filter_save written filter=retro"), 1u);
    EXPECT_EQ(readFile(source(1)), filtered_);
    EXPECT_EQ(readFile(plan_.layoutPath), session->currentPhoto.bytes());
    EXPECT_NE(session->currentPhoto.bytes(), session->unfilteredPhoto.bytes());
    EXPECT_EQ(state->resultPhoto()->bytes(), session->currentPhoto.bytes());

    // Back to the plain photo: the print is the unfiltered one and the copies are plain again.
    state->filterChoice().onSelectResultFilter(filter("original"));
    ASSERT_TRUE(waitFor([&] { return atRest(*session); }));
    EXPECT_EQ(readFile(source(1)), readFile(plan_.photos.front().finalPath));
    EXPECT_EQ(readFile(plan_.layoutPath), session->unfilteredPhoto.bytes());
}

// Holding the first upload keeps the save loop in its wait for packageTask after warm is rendered.
// The hold is set before resultState because finishing the session starts that upload. Each
// package must then contain its own version of photo 1, plain first and filtered second.
TEST_F(GuestFilterChoiceTest, TheSaveWaitsForTheFirstPackageAndRepublishesUnderTheSameCode) {
    setUp(false, [](storage::EventSettingsUpdate& u) { u.qrEnabled = true; });
    // devcloud holds the first package's upload while the guest picks a filter.
    cloud_.holdNext("POST", "uploadBoothPhoto");
    auto state = resultState(qrLayout(), true);
    const std::shared_ptr<FilterSession> session = state->filterChoice().session();
    ASSERT_NE(session, nullptr);
    const QByteArray plain = readFile(plan_.photos.front().finalPath);
    ASSERT_TRUE(waitFor([&] { return uploadCalls("begin").size() == 1; })) << guestFlowLog();

    state->filterChoice().onSelectResultFilter(filter("warm"));
    ASSERT_TRUE(waitFor([&] { return logCount("filter_preview rendered filter=warm") == 1; }));
    // Gives a save that didn't wait enough time to show up in the log; the check after it makes
    // sure that the upload was in fact still held.
    QTest::qWait(200);
    ASSERT_FALSE(uploadCalls("begin").front().contains("status"))
        << "the first upload was not held long enough";
    // Nothing is written under the package on its way.
    EXPECT_EQ(logCount("filter_save written"), 0u);
    cloud_.releaseHeld();

    ASSERT_TRUE(waitFor([&] { return atRest(*session) && uploadsSettled(*state, 2); }))
        << guestFlowLog();
    const std::vector<QByteArray> packages = storedPackages();
    ASSERT_EQ(packages.size(), 2u);
    EXPECT_EQ(packagedPhoto(packages[0]), plain);
    EXPECT_EQ(packagedPhoto(packages[1]), filtered_);
    // Both finalize calls must carry the code the session already has, so the code shown first
    // serves for the new package too.
    const std::string code = state->session().downloadCode->toStdString();
    for (const devcloud::Json& call : uploadCalls("finalize")) {
        EXPECT_EQ(call.value("downloadCode", ""), code);
    }
    EXPECT_EQ(logCount("filter_save written filter=warm"), 1u);
    EXPECT_EQ(state->downloadMessage(), state->strings().guestPhotosReadyToDownload());
}

// The first package is complete here, so a mail could go out at once; it must wait for the one
// that the new filter brings.
TEST_F(GuestFilterChoiceTest, AnEmailSentDuringASaveGoesOutAfterTheNewPackage) {
    setUp(false, [](storage::EventSettingsUpdate& u) { u.qrEnabled = true; });
    auto state = resultState(qrLayout(), true);
    ASSERT_NE(state->filterChoice().session(), nullptr);
    ASSERT_TRUE(waitFor([&] { return uploadsSettled(*state, 1); })) << guestFlowLog();

    // Set after the first package has settled, so the hold catches the second upload's begin call.
    cloud_.holdNext("POST", "uploadBoothPhoto");
    state->filterChoice().onSelectResultFilter(filter("cool"));
    auto mail =
        startTask(state->upload().sendPhotoEmail(QStringLiteral("guest@example.test"), false));
    // The second begin call shows that the save has written its files and is republishing, while
    // the mail is still waiting.
    ASSERT_TRUE(waitFor([&] { return uploadCalls("begin").size() == 2; })) << guestFlowLog();
    QTest::qWait(200);
    ASSERT_FALSE(uploadCalls("begin").back().contains("status"))
        << "the second upload was not held long enough";
    EXPECT_TRUE(cloud_.outbox().empty());
    EXPECT_FALSE(mail.done());
    cloud_.releaseHeld();

    mail.finish();
    EXPECT_EQ(uploadCalls("finalize").size(), 2u);
    EXPECT_EQ(packagedPhoto(storedPackages().back()), filtered_);
    const std::vector<devcloud::Json> mails = cloud_.outbox();
    ASSERT_EQ(mails.size(), 1u);
    EXPECT_EQ(mails[0]["payload"].value("downloadCode", ""),
              state->session().downloadCode->toStdString());
}

// Two rounds: leaving without a print sends one, of the vivid print; after a manual print, leaving
// adds none.
TEST_F(GuestFilterChoiceTest, LeavingPrintsTheLastRenderedFilterOnceAndAManualPrintEndsThat) {
    for (const bool printedFirst : {false, true}) {
        SCOPED_TRACE(printedFirst);
        replies();
        setUp(false);
        auto state = resultState();
        const std::shared_ptr<FilterSession> session = state->filterChoice().session();
        ASSERT_NE(session, nullptr);
        // Time for an unwanted automatic print to reach the core before the list is checked.
        QTest::qWait(150);
        // No automatic print at the finish while the guest may still choose.
        EXPECT_TRUE(printedPaths().empty());
        state->filterChoice().onSelectResultFilter(filter("vivid"));
        ASSERT_TRUE(waitFor([&] { return atRest(*session); }));
        if (printedFirst) {
            ASSERT_TRUE(runTask(state->guestPrinting().printPhoto({.copies = 1})));
        }
        // Taken before the return to start: 0 in the first round, and in the second the manual
        // print's count, which must stay the same.
        const std::size_t before = printedPaths().size();
        state->returnToStart();
        QTest::qWait(300);
        const std::vector<QString> paths = printedPaths();
        ASSERT_EQ(paths.size(), printedFirst ? before : 1u);
        if (!printedFirst) {
            // The name shows that the snapshot was printed and not the final print itself, which a
            // later save could rewrite.
            EXPECT_TRUE(QFileInfo(paths[0]).fileName().startsWith(QStringLiteral("print-")));
            EXPECT_EQ(QFileInfo(paths[0]).path(), QFileInfo(plan_.layoutPath).path());
            EXPECT_EQ(readFile(paths[0]), session->currentPhoto.bytes());
            // Two copies on an uncut layout are two sheets.
            const QByteArray args = core_.args(coreOps().size() - 1);
            // The print on leaving is the core's last call: its arguments begin with the path,
            // which is skipped here, and then the number of sheets.
            devices::BoundaryReader reader(args);
            (void)reader.readText();
            EXPECT_EQ(reader.readU32(), 2u);
        } else {
            EXPECT_EQ(readFile(paths.back()), session->currentPhoto.bytes());
        }
        EXPECT_EQ(state->filterChoice().session(), nullptr);
    }
}

// Cool's render fails, so the selection falls back to warm, whose print is still in currentPhoto
// and is what leaving prints.
TEST_F(GuestFilterChoiceTest, AFailedRenderFallsBackToTheLastRenderedFilterWhichPrints) {
    setUp(false);
    auto state = resultState();
    const std::shared_ptr<FilterSession> session = state->filterChoice().session();
    ASSERT_NE(session, nullptr);
    state->filterChoice().onSelectResultFilter(filter("warm"));
    ASSERT_TRUE(waitFor([&] { return atRest(*session); }));
    const QByteArray warmPrint = session->currentPhoto.bytes();

    // A new render needs the photo's file, so spoiling it makes cool fail, while warm's finished
    // print stays in memory.
    writeFile(plan_.photos.front().finalPath, QByteArray("no JPEG at all"));
    state->filterChoice().onSelectResultFilter(filter("cool"));
    // The fallback makes selectedFilter warm again, which is already saved, so rest comes without
    // another save.
    ASSERT_TRUE(waitFor([&] { return atRest(*session); }));
    EXPECT_EQ(session->selectedFilter.id, QStringLiteral("warm"));
    EXPECT_EQ(session->renderedFilter.id, QStringLiteral("warm"));
    EXPECT_EQ(logCount("filter_preview rendered filter=cool"), 0u);
    EXPECT_EQ(state->resultPhoto()->bytes(), warmPrint);

    state->returnToStart();
    ASSERT_TRUE(waitFor([&] { return !printedPaths().empty(); }));
    // Warm's bytes, though photo 1 is no longer a JPEG: the snapshot is written from memory, not
    // composed again.
    EXPECT_EQ(readFile(printedPaths().front()), warmPrint);
}

// Each row changes one condition and leaves the other two as they are in the tests above, so a
// missing choice can be put down to it.
TEST_F(GuestFilterChoiceTest, NoFiltersWithoutTheStripInBlackAndWhiteOrForAnAiLayout) {
    struct Row {
        const char* name;
        bool hidden;
        bool bw;
        bool ai;
    };
    for (const Row& row :
         {Row{"hidden strip", true, false, false}, Row{"black and white", false, true, false},
          Row{"AI layout", false, false, true}}) {
        SCOPED_TRACE(row.name);
        replies();
        setUp(row.hidden, [&](storage::EventSettingsUpdate& u) { u.bwEnabled = row.bw; });
        auto state = resultState(qrLayout(row.ai));
        EXPECT_EQ(state->filterChoice().session(), nullptr);
        EXPECT_FALSE(state->resultViewInputs().filters.has_value());
        // The automatic print comes with the finish, as without filters.
        ASSERT_TRUE(waitFor([&] { return !printedPaths().empty(); }));
        // Without a filter session no filter save rewrites the final print, so that file itself is
        // printed and not a "print-" copy.
        EXPECT_EQ(printedPaths().front(), plan_.layoutPath);
    }
}

// Goes through the real screen: a click on the strip has to reach the filter choice, and the
// rebuilt strip has to show it.
TEST_F(GuestFilterChoiceTest, TheStripMarksTheChosenTileOverTheFilteredPrint) {
    setUp(false);
    GuestBoothScreen& screen = showFinished(false);
    const std::shared_ptr<FilterSession> session = screen.state().filterChoice().session();
    ASSERT_NE(session, nullptr);
    auto* strip = qobject_cast<GuestFilterStrip*>(
        screen.stage().element(QStringLiteral("result-filter-strip")));
    ASSERT_NE(strip, nullptr);
    editor::FilterStripTile* vivid = nullptr;
    for (editor::FilterStripTile* tile : strip->tiles()) {
        if (tile->objectName() == QStringLiteral("photo-filter-vivid")) {
            vivid = tile;
        }
    }
    ASSERT_NE(vivid, nullptr);
    const QByteArray before = screen.state().resultPhoto()->bytes();
    // The tile's centre goes from tile to scene to viewport coordinates, where the click lands.
    // Until the tap is handled atRest() is still true for "original", so the wait below asks for
    // vivid as well.
    QTest::mouseClick(
        screen.stage().viewport(), Qt::LeftButton, {},
        screen.stage().mapFromScene(vivid->mapToScene(vivid->boundingRect().center())));
    // The strip hands the tap over after the touch ends.
    ASSERT_TRUE(waitFor(
        [&] { return session->renderedFilter.id == QStringLiteral("vivid") && atRest(*session); }));
    EXPECT_NE(screen.state().resultPhoto()->bytes(), before);
    ASSERT_TRUE(waitFor([&] {
        auto* preview = resultPreview(screen);
        return preview && !preview->shownImage().isNull();
    }));
    QTest::qWait(300);
    // The chosen tile carries the mark after the rebuild.
    strip = qobject_cast<GuestFilterStrip*>(
        screen.stage().element(QStringLiteral("result-filter-strip")));
    // Looked up anew, since the first strip pointer and vivid belong to the stage before the
    // rebuild.
    ASSERT_NE(strip, nullptr);
    bool marked = false;
    for (editor::FilterStripTile* tile : strip->tiles()) {
        if (tile->objectName() == QStringLiteral("photo-filter-vivid")) {
            marked = tile->isSelected();
        }
    }
    EXPECT_TRUE(marked);
    grabScreenshot(*navigator_, kScreen, QStringLiteral("guest"), QStringLiteral("result-filters"));
}

} // namespace
} // namespace mivo::guest
