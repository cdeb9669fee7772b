// The result's colour filters against the fake native core (its colour-matrix replies recorded):
// which filters are rendered, what the save writes, and which print the end of the choice sends.
#include "app/devices/boundary_bytes_for_test.h"
#include "app/devices/boundary_reader.h"
#include "app/editor/filter_strip_tile.h"
#include "app/guest/guest_filter_choice.h"
#include "app/guest/guest_printing.h"
#include "app/guest/guest_result_fixture_for_test.h"
#include "app/guest/stage/guest_filter_strip.h"
#include "testing/screenshots.h"

#include <QDir>
#include <gtest/gtest.h>

namespace mivo::guest {
namespace {

using namespace testing;
using devices::testing::Bytes;
using mivo::testing::grabScreenshot;

constexpr std::uint32_t kColorMatrixOp = 5;
constexpr std::uint32_t kPrintOp = 19;

const design::PhotoFilter& filter(const char* id) {
    return *design::PhotoFilter::byId(QString::fromLatin1(id));
}

class GuestFilterChoiceTest : public GuestResultScreenTest {
  protected:
    GuestFilterChoiceTest() { replies(); }

    // The core filters every photo to filtered_ (and turns it grey the same way), and prints.
    void replies() {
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
        repository_->updateScreenDesignJson(QString::fromStdString(json.dump()));
    }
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
    std::unique_ptr<GuestBoothScreenState>
    resultState(std::optional<design::NamedPrintLayout> named = qrLayout()) {
        auto state = startedState(false);
        EXPECT_TRUE(waitFor([&] { return state->snapshotLoaded(); }));
        plan_ = captured(*state, named);
        runTask(state->finishLayoutSession(plan_));
        EXPECT_EQ(state->phase(), GuestBoothPhase::result);
        return state;
    }
    // The choice has come to rest: nothing renders or saves any more.
    static bool atRest(const FilterSession& session) {
        return !session.renderTask && !session.saveTask &&
               session.savedFilter.id == session.selectedFilter.id;
    }
    QString source(int number) const {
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
        for (std::size_t at = log.find(line); at != std::string::npos;
             at = log.find(line, at + 1)) {
            ++count;
        }
        return count;
    }

    const QByteArray filtered_ = jpegOf(QColor(20, 200, 40));
    storage::LayoutCapturePlan plan_;
};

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

TEST_F(GuestFilterChoiceTest, LeavingPrintsTheLastRenderedFilterOnceAndAManualPrintEndsThat) {
    for (const bool printedFirst : {false, true}) {
        SCOPED_TRACE(printedFirst);
        replies();
        setUp(false);
        auto state = resultState();
        const std::shared_ptr<FilterSession> session = state->filterChoice().session();
        ASSERT_NE(session, nullptr);
        QTest::qWait(150);
        // No automatic print at the finish while the guest may still choose.
        EXPECT_TRUE(printedPaths().empty());
        state->filterChoice().onSelectResultFilter(filter("vivid"));
        ASSERT_TRUE(waitFor([&] { return atRest(*session); }));
        if (printedFirst) {
            ASSERT_TRUE(runTask(state->guestPrinting().printPhoto({.copies = 1})));
        }
        const std::size_t before = printedPaths().size();
        state->returnToStart();
        QTest::qWait(300);
        const std::vector<QString> paths = printedPaths();
        ASSERT_EQ(paths.size(), printedFirst ? before : 1u);
        if (!printedFirst) {
            EXPECT_TRUE(QFileInfo(paths[0]).fileName().startsWith(QStringLiteral("print-")));
            EXPECT_EQ(QFileInfo(paths[0]).path(), QFileInfo(plan_.layoutPath).path());
            EXPECT_EQ(readFile(paths[0]), session->currentPhoto.bytes());
            // Two copies on an uncut layout are two sheets.
            const QByteArray args = core_.args(coreOps().size() - 1);
            devices::BoundaryReader reader(args);
            (void)reader.readText();
            EXPECT_EQ(reader.readU32(), 2u);
        } else {
            EXPECT_EQ(readFile(paths.back()), session->currentPhoto.bytes());
        }
        EXPECT_EQ(state->filterChoice().session(), nullptr);
    }
}

TEST_F(GuestFilterChoiceTest, AFailedRenderFallsBackToTheLastRenderedFilterWhichPrints) {
    setUp(false);
    auto state = resultState();
    const std::shared_ptr<FilterSession> session = state->filterChoice().session();
    ASSERT_NE(session, nullptr);
    state->filterChoice().onSelectResultFilter(filter("warm"));
    ASSERT_TRUE(waitFor([&] { return atRest(*session); }));
    const QByteArray warmPrint = session->currentPhoto.bytes();

    writeFile(plan_.photos.front().finalPath, QByteArray("no JPEG at all"));
    state->filterChoice().onSelectResultFilter(filter("cool"));
    ASSERT_TRUE(waitFor([&] { return atRest(*session); }));
    EXPECT_EQ(session->selectedFilter.id, QStringLiteral("warm"));
    EXPECT_EQ(session->renderedFilter.id, QStringLiteral("warm"));
    EXPECT_EQ(logCount("filter_preview rendered filter=cool"), 0u);
    EXPECT_EQ(state->resultPhoto()->bytes(), warmPrint);

    state->returnToStart();
    ASSERT_TRUE(waitFor([&] { return !printedPaths().empty(); }));
    EXPECT_EQ(readFile(printedPaths().front()), warmPrint);
}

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
        EXPECT_EQ(printedPaths().front(), plan_.layoutPath);
    }
}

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
