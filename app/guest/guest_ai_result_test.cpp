// The AI step as the guest sees it on the result: the overlay of progress over the photo and the
// reveal of the AI print. The views take the stage, the style and the photo from the result
// view's values, so most cases build the result view on a stage and change those values as the
// screen would; the overlay's language and timers are checked on the guest screen itself.
#include "app/guest/ai_fun_fact.h"
#include "app/guest/ai_processing_card.h"
#include "app/guest/ai_processing_overlay.h"
#include "app/guest/ai_result_preview.h"
#include "app/guest/ai_stage_indicator.h"
#include "app/guest/guest_result_fixture_for_test.h"
#include "app/guest/guest_result_view.h"
#include "app/guest/horizontal_reveal_clipper.h"
#include "app/guest/stage/designed_button.h"
#include "app/guest/stage/designed_painting.h"
#include "app/guest/stage/designed_screen_stage.h"
#include "app/l10n/guest_fun_facts.h"
#include "app/l10n/localizations.h"
#include "app/shell/theme.h"
#include "testing/screenshots.h"

#include <QBuffer>
#include <QGraphicsProxyWidget>
#include <QPointer>
#include <QTest>
#include <algorithm>
#include <gtest/gtest.h>

namespace mivo::guest {
namespace {

using namespace std::chrono_literals;
using mivo::testing::colourAt;
using mivo::testing::grabScreenshot;
using mivo::testing::sameColour;

// The two print colours lie far apart, by 190, 70 and 170 in red, green and blue, so the tolerance
// of 12 used in the picture checks can't take one print for the other.
const QColor kFirstPrint(40, 90, 200);
const QColor kAiPrint(230, 160, 30);

const l10n::AppLocalizations& english() {
    return l10n::lookupAppLocalizations(u"en");
}
const l10n::AppLocalizations& czech() {
    return l10n::lookupAppLocalizations(u"cs");
}

// Read from the theme rather than written out, so the expected bar colour follows a change of the
// theme.
QColor accent() {
    return shell::themeColors().primary;
}

// A print of one colour, of the default result box's shape, so that it fills the box.
devices::CapturedPhoto printOf(QColor colour,
                               const QString& path = QStringLiteral("/p/print.png")) {
    // Half of 860 by 920 in each direction, so the proportions match the box and no margin is left
    // at the points the tests sample.
    QImage image(430, 460, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    // The buffer has to be open for writing before the image is saved into it. PNG is lossless, so
    // the colour read back from the screen can be compared with the one filled in here.
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    // Prints made with the default path all share it, as a print composed again would. A
    // comparison by path alone could therefore not tell the first print from the AI print.
    return devices::CapturedPhoto(path, bytes, QStringLiteral("image/png"));
}

// The same bytes in a buffer of their own: what composing the print again gives.
devices::CapturedPhoto composedAgain(const devices::CapturedPhoto& photo) {
    // Building the array from a pointer and a size copies the data, while copying a QByteArray
    // would share it. The tests need this difference: path, type and contents stay equal and only
    // the buffer is new.
    return devices::CapturedPhoto(photo.path(),
                                  QByteArray(photo.bytes().constData(), photo.bytes().size()),
                                  photo.mimeType());
}

// The overlays' fact rotations still running.
int rotationTimersOf(const support::ManualTimerFactory& timers) {
    // The rotations are recognised by their interval alone, so any other timer of the same period
    // from this factory would be counted as well.
    const auto running = timers.runningIntervals();
    return int(std::count(running.begin(), running.end(), AiProcessingOverlay::kFactPeriod));
}

// Runs a Qt animation to its end, as its time passing would.
void settle(QVariantAnimation& animation) {
    // Reaching the end also stops an animation with a finite number of loops, and its end state
    // applies at once. An endless one would wrap to the start of its next loop instead, so the
    // scan is paused and set to a time by hand.
    animation.setCurrentTime(animation.duration());
}

// ---- The overlay on its own -------------------------------------------------------------------

class AiOverlayTest : public ::testing::Test {
  protected:
    // The caller owns the overlay, and its lifetime matters: the rotation timer is counted while
    // the overlay lives and has to be gone once it is destroyed. All overlays of one test draw on
    // the same factory, so two alive together add to the same count.
    std::unique_ptr<AiProcessingOverlay>
    overlay(QSizeF size = QSizeF(860, 920), AiProcessingStage stage = AiProcessingStage::preparing,
            const QString& style = QString(), const l10n::AppLocalizations& strings = english()) {
        return std::make_unique<AiProcessingOverlay>(size, stage, style, strings, timers_);
    }
    int rotationTimers() const { return rotationTimersOf(*timers_); }

    // Time passes for these timers only when a test fires them. The fixture is built anew for each
    // test, so the count of running rotations starts at zero.
    std::shared_ptr<support::ManualTimerFactory> timers_ =
        std::make_shared<support::ManualTimerFactory>();
};

TEST_F(AiOverlayTest, TheTitleNamesTheTrimmedStyleElseTheWorkInGeneral) {
    // A style of spaces alone counts as no style and gives the general title. Trimming touches
    // only the ends: "  Pop art " loses its outer spaces and keeps the one inside.
    const struct {
        const char* style;
        const char16_t* title;
    } rows[] = {
        {"", u"AI is editing your photo…"},
        {"   ", u"AI is editing your photo…"},
        {"Neon", u"Transforming your photo into “Neon”…"},
        {"  Pop art ", u"Transforming your photo into “Pop art”…"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.style);
        auto shown =
            overlay(QSizeF(860, 920), AiProcessingStage::preparing, QString::fromUtf8(row.style));
        EXPECT_EQ(shown->title(), QString::fromUtf16(row.title));
    }
}

TEST_F(AiOverlayTest, EachStageHasItsTextAndLightsTheBarsUpToIt) {
    // The last column is how many bars are lit, counted from the first. With 2, bars 0 and 1 have
    // the accent colour and bar 2 stays unlit.
    const struct {
        AiProcessingStage stage;
        const char16_t* text;
        int lit;
    } rows[] = {
        {AiProcessingStage::preparing, u"Preparing your photo", 1},
        {AiProcessingStage::transforming, u"AI is creating a new look", 2},
        {AiProcessingStage::finishing, u"Finishing your result", 3},
    };
    // Bar colours are compared exactly, so the unlit colour is made with the same helper and the
    // same 20 % of white.
    const QColor unlit = withOpacity(Qt::white, 0.2);
    for (const auto& row : rows) {
        SCOPED_TRACE(row.lit);
        // Shown at that stage from the start, and reached from the first stage.
        auto direct = overlay(QSizeF(860, 920), row.stage);
        // This overlay starts in the preparing stage and is moved on by a refresh, so its bars
        // need their colour animation run to the end. The direct one is not settled, because an
        // overlay must show the colours of its first stage without any animation.
        auto reached = overlay();
        reached->refresh(reached->size(), row.stage, {}, english());
        settle(reached->card().indicator().colourAnimation());
        for (AiProcessingOverlay* shown : {direct.get(), reached.get()}) {
            EXPECT_EQ(shown->stageText(), QString::fromUtf16(row.text));
            const AiStageIndicator& bars = shown->card().indicator();
            EXPECT_EQ(bars.litBars(), row.lit);
            for (int bar = 0; bar < 3; ++bar) {
                EXPECT_EQ(bars.barColour(bar), bar < row.lit ? accent() : unlit) << bar;
            }
        }
    }
}

// Checks both animations at their halfway point, where a jump, a wrong start value or a wrong
// target would show, and then the end of the text fade.
TEST_F(AiOverlayTest, AStageChangeCrossFadesItsTextAndMovesTheBarColours) {
    auto shown = overlay();
    shown->refresh(shown->size(), AiProcessingStage::transforming, {}, english());
    TextCrossFade& fade = shown->card().stageFade();
    EXPECT_EQ(fade.animation().duration(), 250);
    EXPECT_EQ(fade.text(), u"AI is creating a new look"_qs);
    EXPECT_EQ(fade.previous(), u"Preparing your photo"_qs);
    // Paused first, so that only the time set here decides the state and not the real time the
    // test takes. 125 of 250 ms is half the fade.
    fade.animation().pause();
    fade.animation().setCurrentTime(125);
    EXPECT_DOUBLE_EQ(fade.progress(), 0.5);

    AiStageIndicator& bars = shown->card().indicator();
    EXPECT_EQ(bars.colourAnimation().duration(), 300);
    bars.colourAnimation().pause();
    // 150 of 300 ms, so the bar that changes must be an even mix of its old and new colours. Going
    // from the first stage to the second changes only bar 1: bar 0 was lit already and bar 2 is
    // not reached yet.
    bars.colourAnimation().setCurrentTime(150);
    // The second bar on its way from white at 20 % to the accent colour; the others stay.
    EXPECT_EQ(bars.barColour(1), mixedColour(withOpacity(Qt::white, 0.2), accent(), 0.5));
    EXPECT_EQ(bars.barColour(0), accent());
    EXPECT_EQ(bars.barColour(2), withOpacity(Qt::white, 0.2));

    // At its end the fade must let go of the old text, or the two texts would stay laid over each
    // other.
    settle(fade.animation());
    EXPECT_TRUE(fade.previous().isEmpty());
    EXPECT_DOUBLE_EQ(fade.progress(), 1.0);
}

TEST_F(AiOverlayTest, TheFactsAreShuffledOnceAndRotateEverySevenSecondsRoundTheOrder) {
    auto shown = overlay();
    const QStringList table = l10n::guestAiFunFacts(english());
    // The loops and index lists below are written for 18 facts, so a table of another length has
    // to end the test here rather than index past its end.
    ASSERT_EQ(table.size(), 18);
    std::vector<int> order = shown->factOrder();
    // A sorted copy equal to 0 to 17 proves the order is a permutation: no fact is missing and
    // none comes twice. The order itself is kept for the comparisons after the rebuild.
    std::vector<int> sorted = order;
    std::sort(sorted.begin(), sorted.end());
    std::vector<int> all(18);
    std::iota(all.begin(), all.end(), 0);
    EXPECT_EQ(sorted, all);
    for (int i = 0; i < 18; ++i) {
        // The order holds positions in the table and the facts are the table read through it. If
        // the order began with 5, the first fact shown would be entry 5 of the table.
        EXPECT_EQ(shown->facts()[i], table[order[std::size_t(i)]]);
    }
    EXPECT_EQ(shown->factIndex(), 0);
    EXPECT_EQ(shown->card().funFact()->fact(), shown->facts()[0]);
    EXPECT_EQ(shown->card().funFact()->label(), u"DID YOU KNOW?"_qs);
    EXPECT_EQ(rotationTimers(), 1);

    // Seventeen ticks lead from position 0 to position 17, the last one. The wrap is left for a
    // tick of its own below.
    for (int tick = 1; tick < 18; ++tick) {
        timers_->fire(AiProcessingOverlay::kFactPeriod);
        EXPECT_EQ(shown->factIndex(), tick);
    }
    EXPECT_EQ(shown->card().funFact()->fact(), shown->facts()[17]);
    // A new fact fades in over the one before.
    EXPECT_EQ(shown->card().funFact()->fade().previous(), shown->facts()[16]);
    EXPECT_EQ(shown->card().funFact()->fade().animation().duration(), 450);
    // The eighteenth tick goes round to position 0 of the same order. The facts are not shuffled
    // again in the middle of an appearance.
    timers_->fire(AiProcessingOverlay::kFactPeriod);
    EXPECT_EQ(shown->factIndex(), 0);
    EXPECT_EQ(shown->card().funFact()->fact(), shown->facts()[0]);
    // Rebuilds change neither the order nor the position, nor start a second timer.
    shown->refresh(shown->size(), AiProcessingStage::transforming, {}, english());
    EXPECT_EQ(shown->factOrder(), order);
    EXPECT_EQ(shown->factIndex(), 0);
    EXPECT_EQ(rotationTimers(), 1);

    // The next appearance: a new order, from its first fact; the timer went with the overlay.
    shown.reset();
    EXPECT_EQ(rotationTimers(), 0);
    auto again = overlay();
    EXPECT_EQ(again->factIndex(), 0);
    // Eighteen facts have about 6.4e15 orders, so with an even shuffle an equal second order would
    // mean the old one was kept rather than met by chance.
    EXPECT_NE(again->factOrder(), order);
    EXPECT_EQ(rotationTimers(), 1);
}

// The order is made of table positions, not of texts. That is what lets a change of language keep
// the guest's place and show the same fact in the new words.
TEST_F(AiOverlayTest, ALanguageChangeKeepsTheOrderAndThePosition) {
    auto shown =
        overlay(QSizeF(860, 920), AiProcessingStage::transforming, QStringLiteral("Neon"), czech());
    EXPECT_EQ(shown->title(), czech().guestAiStyleTitle(u"Neon"_qs));
    EXPECT_EQ(shown->stageText(), czech().guestAiTransforming());
    // Two ticks bring the rotation to position 2. Position 0 would prove little, as an overlay
    // that had started over would be there too.
    timers_->fire(AiProcessingOverlay::kFactPeriod);
    timers_->fire(AiProcessingOverlay::kFactPeriod);
    const std::vector<int> order = shown->factOrder();

    shown->refresh(shown->size(), AiProcessingStage::transforming, QStringLiteral("Neon"),
                   english());
    EXPECT_EQ(shown->title(), u"Transforming your photo into “Neon”…"_qs);
    EXPECT_EQ(shown->stageText(), u"AI is creating a new look"_qs);
    EXPECT_EQ(shown->factOrder(), order);
    EXPECT_EQ(shown->factIndex(), 2);
    const QStringList table = l10n::guestAiFunFacts(english());
    EXPECT_EQ(shown->shownFact(), table[order[2]]);
    // The words of the new language show at once, without a fade from the old ones.
    EXPECT_EQ(shown->card().funFact()->fact(), table[order[2]]);
    EXPECT_TRUE(shown->card().funFact()->fade().previous().isEmpty());
    EXPECT_EQ(shown->card().funFact()->label(), u"DID YOU KNOW?"_qs);
    EXPECT_EQ(rotationTimers(), 1);
}

TEST_F(AiOverlayTest, TheCardIsSeventyTwoPercentWideWithinItsLimitsAndScaledDownToFit) {
    // The width is 72 % of the overlay's, held between 280 and 460. 860 gives 619.2 and is cut to
    // 460, 500 gives 360 and stays, 300 and 200 give 216 and 144 and are raised to 280, and 1000
    // gives 720 and is cut to 460 again.
    const struct {
        QSizeF overlay;
        double width;
    } rows[] = {
        {{860, 920}, 460}, {{500, 900}, 360},  {{300, 800}, 280},
        {{200, 800}, 280}, {{1000, 250}, 460},
    };
    for (const auto& row : rows) {
        // Packs both sides into one number for the failure message: 860 by 920 reads 8600920.
        SCOPED_TRACE(row.overlay.width() * 10000 + row.overlay.height());
        auto shown = overlay(row.overlay);
        const AiProcessingCard& card = shown->card();
        EXPECT_EQ(card.size().width(), row.width);
        // The scale never goes above 1, so a card with room to spare keeps its size. When 280 was
        // forced on a narrow overlay the width decides, 216 / 280 or about 0.77 for 300; in the
        // flat 1000 by 250 overlay the height can decide.
        const double expected = std::min({1.0, 0.72 * row.overlay.width() / row.width,
                                          row.overlay.height() / card.size().height()});
        EXPECT_NEAR(card.scale(), expected, 1e-9);
        // Never cut: the card lies whole inside the overlay, centred.
        const QRectF placed = card.mapRectToParent(card.boundingRect());
        EXPECT_TRUE(
            QRectF(QPointF(0, 0), row.overlay).adjusted(-0.01, -0.01, 0.01, 0.01).contains(placed));
        EXPECT_NEAR(placed.center().x(), row.overlay.width() / 2, 0.01);
        EXPECT_NEAR(placed.center().y(), row.overlay.height() / 2, 0.01);
    }
    // 300 wide: the card keeps its 280 and is shrunk into the 216 it would have had.
    auto narrow = overlay(QSizeF(300, 800));
    EXPECT_NEAR(narrow->card().mapRectToParent(narrow->card().boundingRect()).width(), 216, 0.01);
}

TEST_F(AiOverlayTest, TheScanBandEntersAboveTheTopAndLeavesAtTheBottom) {
    // The top moves evenly from minus the band's height to the overlay's height. For 920 it covers
    // 1030 units, so at 1100 of 2200 ms it is at -110 + 515 = 405; for 300 it covers 360 and is at
    // -60 + 180 = 120. The last row stops at 2199, since at 2200 the endless animation would
    // already be at the start of its next loop.
    const struct {
        double height;
        int time;
        double top;
        double band;
    } rows[] = {
        {920, 0, -110, 110}, {920, 1100, 405, 110}, {920, 2199, 919.53, 110},
        {300, 0, -60, 60},   {300, 1100, 120, 60},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.height * 10000 + row.time);
        auto shown = overlay(QSizeF(600, row.height));
        QVariantAnimation& scan = shown->scanAnimation();
        EXPECT_EQ(scan.duration(), 2200);
        // A loop count of -1 means the animation never ends by itself, so only pausing, stopping
        // or destroying it brings it to rest.
        EXPECT_EQ(scan.loopCount(), -1);
        EXPECT_EQ(scan.state(), QAbstractAnimation::Running);
        scan.pause();
        scan.setCurrentTime(row.time);
        const QRectF band = shown->scanBand();
        EXPECT_NEAR(band.top(), row.top, 0.01);
        EXPECT_DOUBLE_EQ(band.height(), row.band);
        EXPECT_DOUBLE_EQ(band.width(), 600);
    }
}

// ---- The result view on a stage -----------------------------------------------------------------

class AiResultStageTest : public ::testing::Test {
  protected:
    // The stage gets a fixed size and is shown before anything is built, because the tests grab
    // its picture and click on its viewport.
    AiResultStageTest() {
        stage_.resize(kSize);
        stage_.show();
    }
    // Stands for one rebuild of the screen: the inputs are made from nothing each time, and
    // whatever lasts between two calls is kept by the elements on the stage. A test plays the AI
    // step as a series of such calls, and their order is what the preview reacts to.
    void build(std::optional<devices::CapturedPhoto> photo, bool processing,
               AiProcessingStage stage = AiProcessingStage::finishing,
               const QString& style = QStringLiteral("Neon")) {
        ResultViewInputs inputs;
        inputs.photo = std::move(photo);
        inputs.aiProcessing = processing;
        inputs.aiStage = stage;
        inputs.aiStyleName = style;
        inputs.timers = timers_;
        stage_.rebuild(ResultView(std::move(inputs)).build(context_));
    }
    // Looked up at every call and not stored, since a rebuild may remove the element. The result
    // is null when there is no such element or it holds a widget of another type.
    AiResultPreview* preview() const {
        auto* proxy =
            qobject_cast<QGraphicsProxyWidget*>(stage_.element(QStringLiteral("result-preview")));
        return proxy ? qobject_cast<AiResultPreview*>(proxy->widget()) : nullptr;
    }
    AiProcessingOverlay* overlay() const {
        return qobject_cast<AiProcessingOverlay*>(
            stage_.element(QStringLiteral("result-ai-overlay")));
    }
    // Runs the event loop for up to ten seconds until the preview has an image. It doesn't tell
    // which print the image comes from, so it is no proof that a newer print has replaced an older
    // one.
    bool decoded() const {
        return QTest::qWaitFor([&] { return preview() && !preview()->shownImage().isNull(); },
                               10000);
    }
    // A point of the preview box (canvas units from its corner) in the stage's picture.
    QPoint inPreview(QPointF local) const {
        return stage_.viewPoint(stage_.element(QStringLiteral("result-preview")), local);
    }
    // Grabs the whole stage for a single point. For several points of the same moment, take one
    // picture and read them all from it, as the reveal test does.
    QColor drawnAt(QPointF local) { return colourAt(stage_.grab().toImage(), inPreview(local)); }
    int rotationTimers() const { return rotationTimersOf(*timers_); }

    static constexpr QSize kSize{1280, 720};
    std::shared_ptr<support::ManualTimerFactory> timers_ =
        std::make_shared<support::ManualTimerFactory>();
    // Has to stay above the context, which is built from it, as members are initialised in the
    // order of their declaration.
    support::ManualClock clock_;
    GuestViewContext context_{english(), QStringLiteral("en"), clock_};
    // Declared last and so destroyed first, while the timers, the clock and the context its
    // elements were built with still exist.
    DesignedScreenStage stage_;
};

TEST_F(AiResultStageTest, TheOverlayLiesOverThePreviewOnlyWhileTheAiStepRuns) {
    build(printOf(kFirstPrint), true, AiProcessingStage::preparing);
    ASSERT_NE(overlay(), nullptr);
    QGraphicsObject* box = stage_.element(QStringLiteral("result-preview"));
    EXPECT_EQ(overlay()->pos(), box->pos());
    EXPECT_EQ(overlay()->size(), QSizeF(860, 920));
    EXPECT_GT(overlay()->zValue(), box->zValue());
    EXPECT_EQ(overlay()->title(), u"Transforming your photo into “Neon”…"_qs);
    // The same overlay through the rebuilds of the step.
    QPointer<AiProcessingOverlay> first = overlay();
    build(printOf(kFirstPrint), true, AiProcessingStage::transforming);
    // The same object, not just an equal one: a new overlay would shuffle the facts again and
    // start the scan from the top at each change of stage.
    EXPECT_EQ(overlay(), first.data());
    EXPECT_EQ(overlay()->stageText(), u"AI is creating a new look"_qs);

    build(printOf(kFirstPrint), false);
    EXPECT_EQ(overlay(), nullptr);
    // The pointer becomes null only when the overlay is destroyed, so this shows more than its
    // absence from the stage: no hidden overlay goes on animating.
    EXPECT_TRUE(first.isNull());
    EXPECT_EQ(rotationTimers(), 0);
}

TEST_F(AiResultStageTest, TouchesPassThroughTheOverlay) {
    bool tapped = false;
    design::ScreenButtonDesign button;
    button.id = QStringLiteral("below");
    button.text = QStringLiteral("Below");
    // The button covers 400 to 800 across and 300 to 500 down, wholly inside the overlay, which
    // covers 300 to 1160 and 80 to 1000. The click at its centre, 600 and 400, therefore has to go
    // through the overlay.
    button.box = {400, 300, 400, 200, 10, 0};
    stage_.rebuild({design::ScreenDesignConfig::defaults().canvas(),
                    {},
                    {{button.box,
                      DesignedButton::content({button, {}, {}, true, [&] { tapped = true; }, {}}),
                      QStringLiteral("below"),
                      {}},
                     {{300, 80, 860, 920, 10, 0},
                      [&](QSizeF size, StageMedia&) -> std::unique_ptr<QGraphicsObject> {
                          return std::make_unique<AiProcessingOverlay>(
                              size, AiProcessingStage::preparing, QString(), english(), timers_);
                      },
                      QStringLiteral("overlay"),
                      {}}}});
    QGraphicsObject* below = stage_.element(QStringLiteral("below"));
    ASSERT_NE(below, nullptr);
    // Without this the test could pass for the wrong reason, with the button lying on top and
    // taking the click directly.
    ASSERT_GT(stage_.element(QStringLiteral("overlay"))->zValue(), below->zValue());
    QTest::mouseClick(stage_.viewport(), Qt::LeftButton, {}, stage_.viewCentre(below));
    EXPECT_TRUE(QTest::qWaitFor([&] { return tapped; }, 2000));
}

TEST_F(AiResultStageTest, TheAiPrintIsHeldBackInTheFinishingStageAndWipedInWhenTheStepEnds) {
    // Both prints are kept in variables and passed again on each rebuild. The preview tells prints
    // apart by their buffer, so calling printOf again would count as a new print.
    const devices::CapturedPhoto first = printOf(kFirstPrint);
    const devices::CapturedPhoto ai = printOf(kAiPrint);
    // The first print arrives while the step prepares: shown at once.
    build(std::nullopt, true, AiProcessingStage::preparing);
    build(first, true, AiProcessingStage::preparing);
    ASSERT_TRUE(decoded());
    EXPECT_TRUE(AiResultPreview::samePhoto(preview()->shownPhoto(), first));
    EXPECT_EQ(preview()->revealAnimation().state(), QAbstractAnimation::Stopped);

    build(first, true, AiProcessingStage::finishing);
    build(ai, true, AiProcessingStage::finishing);
    EXPECT_TRUE(AiResultPreview::samePhoto(preview()->shownPhoto(), first));
    // A print that arrives in the finishing stage is only put aside. The shown one changes when
    // processing ends, so the new print doesn't flash up under the overlay before its reveal.
    EXPECT_TRUE(AiResultPreview::samePhoto(preview()->pendingPhoto(), ai));
    // Halfway through its sweep the band covers 405 to 515 of the box's height, well away from the
    // point sampled at 60, 60. The card, 460 wide in the middle of 860, begins only at 200.
    overlay()->scanAnimation().pause();
    overlay()->scanAnimation().setCurrentTime(1100);
    QTest::qWait(100);
    // Under the veil, still the first print.
    const QColor veiled = drawnAt({60, 60});
    // About 65 % of the first print's 40, 90, 200. The AI print darkened alike would be near 150,
    // 104, 20, far outside the tolerance.
    EXPECT_TRUE(sameColour(veiled, QColor(26, 59, 132), 12)) << veiled.name().toStdString();

    // The step ends: the overlay goes and the AI print wipes in from the left.
    build(ai, false);
    EXPECT_EQ(overlay(), nullptr);
    EXPECT_TRUE(AiResultPreview::samePhoto(preview()->shownPhoto(), ai));
    // The old print has to be kept during the wipe, as it still fills the part of the box that the
    // edge hasn't reached.
    EXPECT_TRUE(AiResultPreview::samePhoto(preview()->previousPhoto(), first));
    EXPECT_FALSE(preview()->pendingPhoto().has_value());
    QVariantAnimation& reveal = preview()->revealAnimation();
    EXPECT_EQ(reveal.duration(), 850);
    ASSERT_EQ(reveal.state(), QAbstractAnimation::Running);
    reveal.pause();
    reveal.setCurrentTime(425);
    EXPECT_DOUBLE_EQ(preview()->revealProgress(), 0.5);
    // An ease-in-out cubic: slow at the ends.
    reveal.setCurrentTime(85);
    // 85 of 850 ms is a tenth of the time, and the first half of the curve is 4t³, so the progress
    // is only 0.004. The halfway check can't show this, because a straight line also gives 0.5
    // there.
    EXPECT_NEAR(preview()->revealProgress(), 4 * 0.1 * 0.1 * 0.1, 1e-6);
    reveal.setCurrentTime(425);
    // The AI print may still be decoding. The reveal is paused, so waiting here doesn't move the
    // edge away from the middle.
    ASSERT_TRUE(decoded());

    const QImage image =
        grabScreenshot(stage_, kSize, QStringLiteral("guest"), QStringLiteral("ai-reveal-half"));
    const auto at = [&](QPointF local) { return colourAt(image, inPreview(local)); };
    // At half progress the edge is at 430 of 860. The points at 420 and 440 pin it down to ten
    // units on either side, and the three heights show that it runs straight down the box.
    for (const double y : {40.0, 460.0, 880.0}) {
        EXPECT_TRUE(sameColour(at({100, y}), kAiPrint, 12)) << at({100, y}).name().toStdString();
        EXPECT_TRUE(sameColour(at({420, y}), kAiPrint, 12)) << at({420, y}).name().toStdString();
        EXPECT_TRUE(sameColour(at({440, y}), kFirstPrint, 12)) << at({440, y}).name().toStdString();
        EXPECT_TRUE(sameColour(at({760, y}), kFirstPrint, 12)) << at({760, y}).name().toStdString();
    }

    settle(reveal);
    // Once the wipe has ended the old print is let go, and the point at 760, which showed the
    // first print at half progress, must now show the AI print.
    EXPECT_FALSE(preview()->previousPhoto().has_value());
    QTest::qWait(50);
    EXPECT_TRUE(sameColour(drawnAt({760, 460}), kAiPrint, 12));
}

TEST_F(AiResultStageTest, AFailedStepRevealsNothingButAPrintComposedAgainIsRevealed) {
    const devices::CapturedPhoto first = printOf(kFirstPrint);
    build(first, true, AiProcessingStage::preparing);
    ASSERT_TRUE(decoded());
    // The AI step failed: it ends with the photo it began with.
    build(first, true, AiProcessingStage::finishing);
    build(first, false);
    // The photo is the very one already shown, so there is nothing to hold back and the end of the
    // step must not start a wipe from a print to itself.
    EXPECT_EQ(preview()->revealAnimation().state(), QAbstractAnimation::Stopped);
    EXPECT_FALSE(preview()->previousPhoto().has_value());

    // A "failed" answer still composes the print again: new bytes, even with the same pixels.
    const devices::CapturedPhoto again = composedAgain(first);
    // Settles what the rest of the test relies on: equal contents in a new buffer are another
    // photo, while a plain copy sharing its bytes is the same one.
    EXPECT_FALSE(AiResultPreview::samePhoto(first, again));
    EXPECT_TRUE(AiResultPreview::samePhoto(first, devices::CapturedPhoto(first)));
    build(first, true, AiProcessingStage::transforming);
    build(first, true, AiProcessingStage::finishing);
    build(again, true, AiProcessingStage::finishing);
    EXPECT_TRUE(AiResultPreview::samePhoto(preview()->shownPhoto(), first));
    build(again, false);
    EXPECT_EQ(preview()->revealAnimation().state(), QAbstractAnimation::Running);
    EXPECT_TRUE(AiResultPreview::samePhoto(preview()->shownPhoto(), again));

    // Outside the AI step a new photo simply shows.
    const devices::CapturedPhoto other = printOf(kAiPrint);
    // The reveal begun above is still running here, so the new photo must also stop it and not
    // merely leave one unstarted.
    build(other, false);
    EXPECT_EQ(preview()->revealAnimation().state(), QAbstractAnimation::Stopped);
    EXPECT_TRUE(AiResultPreview::samePhoto(preview()->shownPhoto(), other));
    // Waits for the colour on screen and not for decoded(), which an image left from the earlier
    // print would satisfy as well.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return sameColour(drawnAt({430, 460}), kAiPrint, 12);
        },
        10000));
}

// Goes through the whole step and then clears the stage in the middle of the reveal. Object
// lifetimes, timer counts and paint events together show that nothing goes on working after the
// guest has left.
TEST_F(AiResultStageTest, LeavingTheResultStopsTheRevealTheScanAndTheRotation) {
    // Counts what the stage paints.
    struct PaintCounter : QObject {
        int paints = 0;
        // Returning false lets each event go on to the viewport, so counting does not hinder the
        // painting it counts.
        bool eventFilter(QObject*, QEvent* event) override {
            paints += event->type() == QEvent::Paint ? 1 : 0;
            return false;
        }
    } counter;
    // The stage paints through its viewport, so the paint events arrive there and not at the view
    // itself.
    stage_.viewport()->installEventFilter(&counter);

    const devices::CapturedPhoto first = printOf(kFirstPrint);
    build(first, true, AiProcessingStage::preparing);
    build(first, true, AiProcessingStage::finishing);
    timers_->fire(AiProcessingOverlay::kFactPeriod);
    QPointer<AiProcessingOverlay> shown = overlay();
    ASSERT_FALSE(shown.isNull());
    EXPECT_EQ(rotationTimers(), 1);
    // The scan keeps the stage painting.
    counter.paints = 0;
    EXPECT_TRUE(QTest::qWaitFor([&] { return counter.paints > 0; }));

    build(printOf(kAiPrint), true, AiProcessingStage::finishing);
    // The AI print above was not kept in a variable, so the photo held back is read from the
    // preview. A fresh printOf would have its own bytes and so be yet another photo, not the one
    // that was waiting.
    build(preview()->pendingPhoto(), false);
    QPointer<AiResultPreview> revealing = preview();
    // Watched on its own, because an animation that outlived its preview would go on ticking with
    // nothing to draw.
    QPointer<QVariantAnimation> reveal = &revealing->revealAnimation();
    ASSERT_EQ(reveal->state(), QAbstractAnimation::Running);
    EXPECT_TRUE(shown.isNull());
    // A rotation tick after the overlay went changes nothing.
    timers_->fireAll();

    // The guest leaves while the print is being revealed.
    stage_.rebuild({design::ScreenDesignConfig::defaults().canvas(), {}, {}});
    EXPECT_TRUE(revealing.isNull());
    EXPECT_TRUE(reveal.isNull());
    EXPECT_EQ(rotationTimers(), 0);
    // The first wait lets paints already queued by the rebuild pass before the count is reset. The
    // second, at 900 ms, is longer than the whole 850 ms reveal and a good part of a scan, so
    // either one still running would be counted.
    QTest::qWait(100);
    counter.paints = 0;
    QTest::qWait(900);
    EXPECT_EQ(counter.paints, 0);
}

// ---- The guest screen ---------------------------------------------------------------------------

class AiResultScreenTest : public testing::GuestResultScreenTest {
  protected:
    // The screen's AI step as its state holds it; the screen rebuilds on changed().
    void setAi(GuestBoothScreen& screen, bool processing, AiProcessingStage stage) {
        GuestSessionData& session = screen.state().sessionData();
        session.aiProcessing = processing;
        session.aiStage = stage;
        // Emitted only after both fields are written, so the rebuild never sees the new processing
        // flag together with the old stage.
        emit screen.state().changed();
    }
    static AiProcessingOverlay* overlayOf(GuestBoothScreen& screen) {
        return qobject_cast<AiProcessingOverlay*>(
            screen.stage().element(QStringLiteral("result-ai-overlay")));
    }
    // Every fade at its end and the scan band at the middle of its sweep.
    static void holdStill(AiProcessingOverlay& overlay) {
        settle(overlay.card().stageFade().animation());
        settle(overlay.card().indicator().colourAnimation());
        settle(overlay.card().funFact()->fade().animation());
        // The scan repeats without end and so can't be settled like the fades above. It is paused
        // and put at the middle, which makes the screenshots repeatable.
        overlay.scanAnimation().pause();
        overlay.scanAnimation().setCurrentTime(1100);
    }
    static QPoint barCentre(GuestBoothScreen& screen, AiProcessingOverlay& overlay, int bar) {
        const AiStageIndicator& bars = overlay.card().indicator();
        // Three equal bars share what two gaps leave. Were the row 300 wide with gaps of 6, each
        // bar would be 96, and the centre of bar 1 would be 102 + 48 = 150. Going through the
        // scene takes in the card's position and scale.
        const double width = (bars.size().width() - 2 * AiStageIndicator::kGap) / 3;
        return screen.stage().mapFromScene(bars.mapToScene(QPointF(
            bar * (width + AiStageIndicator::kGap) + width / 2, AiStageIndicator::kHeight / 2)));
    }
    int rotationTimers() const { return rotationTimersOf(*timers_); }
};

TEST_F(AiResultScreenTest, TheOverlayFollowsTheStepItsStagesAndTheEventLanguage) {
    createEvent();
    GuestBoothScreen& screen = showFinished(false);
    GuestSessionData& session = screen.state().sessionData();
    storage::PromptLibraryEntry neon;
    neon.id = QStringLiteral("neon");
    // The spaces are there on purpose: the title is expected with the trimmed name, also when the
    // style comes from the session's prompts.
    neon.name = QStringLiteral(" Neon ");
    session.prompts = {neon};
    // The prompts and the selection are set before setAi, whose changed() makes the screen
    // rebuild. Set later, they would be missing from the title until another rebuild.
    session.selectedPromptId = neon.id;
    setAi(screen, true, AiProcessingStage::preparing);
    AiProcessingOverlay* overlay = overlayOf(screen);
    ASSERT_NE(overlay, nullptr);
    // The screen speaks the event's language, Czech here.
    EXPECT_EQ(overlay->title(), czech().guestAiStyleTitle(u"Neon"_qs));
    EXPECT_EQ(overlay->stageText(), czech().guestAiPreparing());
    EXPECT_EQ(overlay->shownFact(), l10n::guestAiFunFacts(czech())[overlay->factOrder()[0]]);
    EXPECT_EQ(rotationTimers(), 1);
    // The overlay turns to the next fact by itself: the screen does not rebuild for it.
    int rebuilds = 0;
    // Counts the changed() signals, which are what makes the screen rebuild, only while the single
    // tick is fired. The connection is cut right after, since the later steps emit the signal
    // themselves.
    const QMetaObject::Connection counting =
        QObject::connect(&screen.state(), &GuestBoothScreenState::changed, [&] { ++rebuilds; });
    timers_->fire(AiProcessingOverlay::kFactPeriod);
    QObject::disconnect(counting);
    EXPECT_EQ(rebuilds, 0);
    EXPECT_EQ(overlay->factIndex(), 1);
    const std::vector<int> order = overlay->factOrder();

    localeController_.applyEventLanguage(u"en");
    // The overlay is looked up on every try, and its title tells when the English texts have
    // arrived. The pointer is fetched again afterwards in case the rebuild put another object in
    // its place.
    ASSERT_TRUE(waitFor([&] {
        return overlayOf(screen) && overlayOf(screen)->title().startsWith(u"Transforming");
    }));
    overlay = overlayOf(screen);
    EXPECT_EQ(overlay->title(), u"Transforming your photo into “Neon”…"_qs);
    EXPECT_EQ(overlay->stageText(), u"Preparing your photo"_qs);
    EXPECT_EQ(overlay->factOrder(), order);
    // Position 1 was reached in Czech. An overlay made anew for the language would be back at 0
    // with another order.
    EXPECT_EQ(overlay->factIndex(), 1);
    EXPECT_EQ(overlay->shownFact(), l10n::guestAiFunFacts(english())[order[1]]);

    holdStill(*overlay);
    QTest::qWait(50);
    const QImage preparing = grabScreenshot(*navigator_, testing::kScreen, QStringLiteral("guest"),
                                            QStringLiteral("ai-overlay-preparing"));
    // The print's red photo darkened by the veil, away from the band and the card.
    QGraphicsObject* box = screen.stage().element(QStringLiteral("result-preview"));
    // In the 860 by 920 box this point is left of the card, which begins at 200, and above the
    // resting band, which begins at 405. It shows nothing but the photo and the veil.
    const QColor veiled = colourAt(preparing, screen.stage().viewPoint(box, {100, 250}));
    EXPECT_TRUE(sameColour(veiled, QColor(145, 26, 26), 14)) << veiled.name().toStdString();
    // The band, brightest in its middle, beside the card.
    const QColor band = colourAt(preparing, screen.stage().viewPoint(box, {100, 460}));
    EXPECT_GT(band.lightness(), veiled.lightness() + 60) << band.name().toStdString();
    // One bar lit.
    EXPECT_TRUE(sameColour(colourAt(preparing, barCentre(screen, *overlay, 0)), accent(), 12));
    // The tolerance is wide on purpose: here a wider one makes the check stricter, as an unlit bar
    // has to differ from the accent colour by more than 40.
    EXPECT_FALSE(sameColour(colourAt(preparing, barCentre(screen, *overlay, 1)), accent(), 40));
    EXPECT_FALSE(sameColour(colourAt(preparing, barCentre(screen, *overlay, 2)), accent(), 40));
    // While the step runs no result button shows.
    EXPECT_EQ(resultButton(screen, QStringLiteral("done")), nullptr);

    setAi(screen, true, AiProcessingStage::transforming);
    setAi(screen, true, AiProcessingStage::finishing);
    // The pointer fetched after the language change must still be the overlay on the stage two
    // stages later, so the step ran through on one object.
    ASSERT_EQ(overlayOf(screen), overlay);
    EXPECT_EQ(overlay->stageText(), u"Finishing your result"_qs);
    holdStill(*overlay);
    QTest::qWait(50);
    const QImage finishing = grabScreenshot(*navigator_, testing::kScreen, QStringLiteral("guest"),
                                            QStringLiteral("ai-overlay-finishing"));
    for (int bar = 0; bar < 3; ++bar) {
        const QColor drawn = colourAt(finishing, barCentre(screen, *overlay, bar));
        EXPECT_TRUE(sameColour(drawn, accent(), 12)) << bar << drawn.name().toStdString();
    }

    // The step ends: the overlay, its scan and its rotation go; the buttons come back.
    QPointer<AiProcessingOverlay> gone = overlay;
    setAi(screen, false, AiProcessingStage::finishing);
    // Checked directly after the signal with no wait between, so the screen has to rebuild and
    // destroy the overlay within the emit itself.
    EXPECT_TRUE(gone.isNull());
    EXPECT_EQ(rotationTimers(), 0);
    EXPECT_NE(resultButton(screen, QStringLiteral("done")), nullptr);

    // A new attempt: a new overlay with a new order, at its first fact.
    setAi(screen, true, AiProcessingStage::preparing);
    ASSERT_NE(overlayOf(screen), nullptr);
    // The earlier overlay had moved on to position 1, so 0 together with another order shows that
    // nothing was carried over from the attempt before.
    EXPECT_EQ(overlayOf(screen)->factIndex(), 0);
    EXPECT_NE(overlayOf(screen)->factOrder(), order);
}

} // namespace
} // namespace mivo::guest
