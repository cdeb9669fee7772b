// The AI step of a session's result against devcloud in this process (its simulated AI edit, or
// answers and delays injected into it), the real store, the fake native core (which normalises
// every downloaded photo into one blue picture) and timers fired by hand: the status wait, the
// edited photos, the AI print, the AI package, the guest's new attempt and the automatic print.
#include "app/admin/admin_service_screen.h"
#include "app/devices/boundary_bytes_for_test.h"
#include "app/guest/guest_ai_processing.h"
#include "app/guest/guest_booth_screen.h"
#include "app/guest/guest_printer_watch.h"
#include "app/guest/guest_result_fixture_for_test.h"
#include "app/guest/guest_result_idle.h"
#include "app/guest/guest_session_upload.h"
#include "app/guest/stage/guest_status_bar.h"
#include "app/l10n/app_localizations.h"
#include "app/shell/navigator.h"
#include "testing/screenshots.h"
#include "testing/shown_widget.h"

#include <QAbstractButton>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QTest>
#include <gtest/gtest.h>

namespace mivo::guest {
namespace {

using namespace testing;
using namespace std::chrono_literals;
using cloud::testsupport::qs;
using devices::testing::Bytes;
using mivo::testing::grabScreenshot;
using mivo::testing::sameColour;

// The fake native core is given its answers under these numbers in the fixture's constructor, and
// the tests find its calls in coreOps() by them. They have to equal the numbers the booth sends,
// or the prepared answers are not used.
constexpr std::uint32_t kNormalizeOp = 11;
constexpr std::uint32_t kPrintPhotoOp = 19;

// Photos pass through lossy JPEG before they reach a print, so the tests compare these colours
// with a tolerance and not for equality.
const QColor kEdited(40, 70, 220);
const QColor kGreyPhoto(128, 128, 128);
// The middle of the first and the second photo on the two-photo page.
const QPoint kFirstPhoto(450, 600);
// The second photo starts at x = 900 and is 900 wide, so its middle is 900 + 450 = 1350; both
// photos are 1200 high, hence y = 600. These points must follow any change of twoPhotoAiLayout().
const QPoint kSecondPhoto(1350, 600);

// A core reply that carries bytes: a 32-bit count first, then that many bytes. The count is taken
// from the same array, so the two cannot disagree.
QByteArray bytesReply(const QByteArray& bytes) {
    return Bytes().u32(std::uint32_t(bytes.size())).append(bytes).data();
}

// The reply carries no field names, so the order and the types of these five values are its
// format: a boolean, then four texts of which the last two are empty.
QByteArray printJobReply() {
    return Bytes()
        .boolean(true)
        .text("DP-DS620")
        .text("printer.submitted")
        .text("")
        .text("")
        .data();
}

// Two photos side by side, both restyled (listed out of order: the cloud gets them sorted).
design::NamedPrintLayout twoPhotoAiLayout() {
    // Starts from the default photo element and replaces only what is named here. photo(2, 900)
    // becomes "photo-2" and covers x from 900 to 1800, the right half of the page.
    const auto photo = [](std::int64_t number, double x) {
        return design::PrintLayout::defaultPhotoElement().copyWith(
            {.id = QStringLiteral("photo-%1").arg(number),
             .x = x,
             .width = 900,
             .height = 1200,
             .photoNumber = number});
    };
    return design::NamedPrintLayout(
        {.id = QStringLiteral("ai-pair"),
         .name = QStringLiteral("AI pair"),
         .layout = design::PrintLayout({.width = 1800,
                                        .height = 1200,
                                        .elements = {photo(1, 0), photo(2, 900)},
                                        .aiPhotoNumbers = {2, 1}})});
}

// Prints are PNG while the photos in them are JPEG. The format is named, so bytes that are not a
// PNG give a null image and an invalid colour instead of being read as something else.
QColor pixelOf(const QByteArray& png, QPoint point) {
    return QImage::fromData(png, "PNG").pixelColor(point);
}

// devcloud reporting every edit done at once, the original photos as the edited ones.
devcloud::TestCloud::Options simulatedAi() {
    devcloud::TestCloud::Options options;
    options.simulateAi = true;
    return options;
}

// Prepares a cloud and a core with which the AI step succeeds without further setup; a test
// injects only the deviation it is about. The usual order is aiState(), then finish(), then
// settled(). A test that must decide the first status answer calls captured() itself, injects the
// answer and only then finishes the session.
class GuestAiTest : public GuestResultScreenTest {
  protected:
    // The core answers with the same blue picture for whatever was downloaded. Blue in a print
    // therefore proves that the photo went through download and normalising, and grey that it went
    // through the black-and-white conversion.
    GuestAiTest() : GuestResultScreenTest(simulatedAi()) {
        core_.ok(kNormalizeOp, bytesReply(jpegOf(kEdited)));
        core_.ok(kPrintPhotoOp, printJobReply());
        core_.ok(kBlackAndWhiteOp, bytesReply(jpegOf(kGreyPhoto)));
    }

    std::unique_ptr<GuestBoothScreenState>
    aiState(const std::function<void(storage::EventSettingsUpdate&)>& edit = {}) {
        // The event has to be stored before the state starts, because the state loads it then; a
        // session can begin once that snapshot is there. The wait is checked with EXPECT because
        // ASSERT cannot be used in a function that returns a value.
        createEvent(edit);
        auto state = std::make_unique<GuestBoothScreenState>(environment(true));
        state->start();
        EXPECT_TRUE(waitFor([&] { return state->snapshotLoaded(); }));
        return state;
    }
    // The session finished on the layout; its package, upload and AI step run on.
    storage::LayoutCapturePlan finish(GuestBoothScreenState& state,
                                      const design::NamedPrintLayout& layout = twoPhotoAiLayout()) {
        const storage::LayoutCapturePlan plan = captured(state, layout);
        runTask(state.finishLayoutSession(plan));
        // Taken at once, before the test waits for the upload and the AI step, which later
        // replaces the picture in the result.
        firstPrint_ = state.resultPhoto()->bytes();
        return plan;
    }
    // The package, its upload, the AI step and the AI package have all ended.
    bool settled() {
        // The count belongs to the class and not to one screen, so a test that builds several
        // states in a loop has to settle each before the next, or it would wait for the steps of
        // both.
        return waitFor([] { return GuestSessionUpload::runningSteps() == 0; });
    }
    // True once a timer of exactly this interval runs. Tests wait for it before they fire the
    // timer by hand: fired before the step has reached its pause, the timer would not be there yet
    // and the step would go on waiting.
    bool pausing(std::chrono::milliseconds interval = GuestAiProcessing::kPollPause) {
        return waitFor([&] {
            const auto running = timers_->runningIntervals();
            return std::find(running.begin(), running.end(), interval) != running.end();
        });
    }

    // The upload function's JSON calls of an action that it took, oldest first.
    std::vector<devcloud::Json> calls(const std::string& action) {
        std::vector<devcloud::Json> found;
        for (const devcloud::Json& entry : requestsTo("uploadBoothPhoto")) {
            // Calls the cloud refused are left out, such as a 401 before a token refresh or an
            // injected 500, so an action repeated after a refusal counts once. An entry without a
            // status reads as 0 and is left out too.
            if (entry.value("status", 0) != 200) {
                continue;
            }
            // Parsed with exceptions off: a body that is not JSON becomes a discarded value, fails
            // is_object() and is skipped, where a throwing parse would end the test.
            const auto body =
                devcloud::Json::parse(entry["body"].get<std::string>(), nullptr, false);
            if (body.is_object() && body.value("action", "") == action) {
                found.push_back(body);
            }
        }
        return found;
    }
    std::vector<devcloud::Json> aiPackageUploads() {
        // Counts the accepted "begin" calls, so an entry says that the upload of an AI package was
        // started, not that it was completed.
        std::vector<devcloud::Json> found;
        for (const devcloud::Json& begin : calls("begin")) {
            if (begin.value("uploadKind", "") == "aiPackage") {
                found.push_back(begin);
            }
        }
        return found;
    }
    // Counts answered and injected polls alike, from the last clearJournal() on.
    std::size_t statusPolls() { return requestsTo("status=1").size(); }
    std::size_t printJobs() const {
        const auto ops = coreOps();
        return std::size_t(std::count(ops.begin(), ops.end(), kPrintPhotoOp));
    }
    std::string handledErrors() const { return logs_.text(devices::kHandledErrorLog); }
    static QString aiPhoto(const storage::LayoutCapturePlan& plan, int number) {
        // Goes two folders up from the print and down into "ai", with the number padded to two
        // digits: for a print at s/final/print.png, photo 2 is s/ai/photo-02.jpg.
        return QFileInfo(QFileInfo(plan.layoutPath).path()).path() +
               QStringLiteral("/ai/photo-%1.jpg").arg(number, 2, 10, QLatin1Char('0'));
    }
    void injectStatus(const std::string& ai, int times = 1) {
        // The argument is JSON text and is put into the body unquoted. Once the injected answers
        // are used up, the cloud's simulated edit answers again and reports "done", so a single
        // "processing" delays the result by one poll.
        cloud_.inject({{"method", "GET"},
                       {"targetContains", "status=1"},
                       {"status", 200},
                       {"body", R"({"ai":)" + ai + "}"},
                       {"times", times}});
    }
    // The step ended in the fallback with the first print kept and no AI package.
    void expectFallbackWithFirstPrint(const GuestBoothScreenState& state,
                                      const storage::LayoutCapturePlan& plan) {
        // Needs firstPrint_ to be set. The print is compared twice, as shown and as stored,
        // because the AI step replaces both when it succeeds. The log is checked as well, since
        // the guest sees only the neutral fallback text and not the reason.
        const QString fallback = state.strings().guestAiFallback();
        EXPECT_EQ(state.downloadMessage(), fallback);
        // ASSERT leaves only this helper, not the test that called it; it protects the two reads
        // of the status below.
        ASSERT_TRUE(state.status());
        EXPECT_EQ(state.status()->text, fallback);
        EXPECT_EQ(state.status()->tone, GuestStatusTone::neutral);
        EXPECT_EQ(state.resultPhoto()->bytes(), firstPrint_);
        EXPECT_EQ(readFile(plan.layoutPath), firstPrint_);
        EXPECT_FALSE(state.session().aiProcessing);
        EXPECT_TRUE(aiPackageUploads().empty());
        EXPECT_NE(handledErrors().find("AI layout processing"), std::string::npos);
    }

    // The print as the result showed it right after the session finished. finish() sets it; a test
    // that calls finishLayoutSession() itself has to set it before expectFallbackWithFirstPrint().
    QByteArray firstPrint_;
};

TEST_F(GuestAiTest, TheEditedPhotosBecomeTheAiPrintAndItsPackageUnderTheSessionsCode) {
    struct Row {
        const char* name;
        bool partial;
    };
    for (const Row row : {Row{"all edited", false}, Row{"one left as it was", true}}) {
        SCOPED_TRACE(row.name);
        // The journal outlives a row. Without this, the second row would also find the AI package
        // of the first and count two where it expects one.
        cloud_.clearJournal();
        auto state = aiState();
        const storage::LayoutCapturePlan plan = finish(*state);
        const QString code = *state->session().downloadCode;
        EXPECT_TRUE(state->session().aiProcessing);
        if (row.partial) {
            // The cloud edited only photo 2; its address is any page that answers.
            injectStatus(R"({"status":"done","editedPhotos":[{"photoNumber":2,"url":")" +
                         cloud_.publicSiteUrl() + "/f/" + code.toStdString() + R"("}]})");
        }
        ASSERT_TRUE(settled());

        // The edited photos, normalised by the native core, in the session's "ai" folder.
        EXPECT_EQ(QFile::exists(aiPhoto(plan, 1)), !row.partial);
        EXPECT_EQ(readFile(aiPhoto(plan, 2)), jpegOf(kEdited));
        // The AI print overwrote the final print and is what the result shows.
        const QByteArray print = readFile(plan.layoutPath);
        EXPECT_EQ(state->resultPhoto()->bytes(), print);
        EXPECT_NE(print, firstPrint_);
        EXPECT_TRUE(sameColour(pixelOf(print, kSecondPhoto), kEdited, 24));
        // In the partial row photo 1 was not among the edited ones, so the new print takes its
        // captured picture: the left half keeps the camera's colour while the right half turns
        // blue.
        EXPECT_TRUE(
            sameColour(pixelOf(print, kFirstPhoto), row.partial ? kPhotoColour : kEdited, 24));
        ASSERT_TRUE(state->status());
        EXPECT_EQ(state->status()->text, row.partial ? state->strings().guestAiReadyPartial()
                                                     : state->strings().guestAiReady());
        EXPECT_EQ(state->status()->tone, GuestStatusTone::success);
        EXPECT_FALSE(state->session().aiProcessing);
        EXPECT_FALSE(state->session().uploading);
        // The stage is not reset when the step ends, so it tells nothing by itself; aiProcessing
        // says whether a step is running.
        EXPECT_EQ(state->session().aiStage, AiProcessingStage::finishing);

        // The AI package went up under the session's code; the line says the AI photos wait.
        const auto packages = aiPackageUploads();
        ASSERT_EQ(packages.size(), 1U);
        EXPECT_EQ(packages[0].value("downloadCode", ""), code.toStdString());
        // The edited photos go up with the AI switch off, so this upload does not ask for another
        // edit. The flags are sent as texts, and value() would throw on a JSON boolean here.
        EXPECT_EQ(packages[0].value("aiEnabled", ""), "false");
        EXPECT_EQ(packages[0].value("uploadKind", ""), "aiPackage");
        const QString packagePath = state->session().packagePath.value_or(QString());
        EXPECT_TRUE(QFileInfo(packagePath).fileName().startsWith(QStringLiteral("ai-package-")));
        // The AI package gets a name of its own in the folder of the session's first package, so
        // it does not overwrite that one.
        EXPECT_EQ(QFileInfo(packagePath).path(), QFileInfo(plan.packagePath).path());
        EXPECT_TRUE(QFile::exists(packagePath));
        EXPECT_EQ(state->downloadMessage(), state->strings().guestAiPhotosReadyToDownload());
        EXPECT_TRUE(cloud_.storedFields("photoDownloads/" + code.toStdString())
                        ->dump()
                        .find("aiPackageUrl") != std::string::npos);
    }
}

TEST_F(GuestAiTest, TheSessionsPromptIsTheChosenStylesElseTheLayoutsOrTheEventsOwn) {
    // The last argument is the style's simple-prompt flag. It differs between "comic" and "oil
    // paint", so the rows below show that text and flag are taken from the same style.
    const QString comic = repository_->promptLibrary()
                              .createPrompt(QStringLiteral("Comic"), QStringLiteral("comic"), false)
                              .id;
    const QString oil = repository_->promptLibrary()
                            .createPrompt(QStringLiteral("Oil"), QStringLiteral("oil paint"), true)
                            .id;
    const QString blank = repository_->promptLibrary()
                              .createPrompt(QStringLiteral("Blank"), QStringLiteral("  "), false)
                              .id;
    storage::BoothEventConfig event;
    event.aiPrompt = QStringLiteral("event prompt");
    event.aiPromptIds = {oil};
    // Without a list the layout offers no styles of its own, and the event's list decides; with a
    // list, the layout's own prompt stands behind its styles.
    const auto named = [](std::optional<QStringList> ids) {
        return design::NamedPrintLayout({.id = QStringLiteral("n"),
                                         .name = QStringLiteral("n"),
                                         .aiPromptIds = std::move(ids),
                                         .aiPrompt = QStringLiteral("layout prompt")});
    };
    struct Row {
        const char* name;
        AiPromptChoice choice;
        QString text;
        bool simple;
    };
    // Once a style is picked, one without a usable text does not lead on to the next style but to
    // the single prompts. In the last row the event offers "oil paint", yet the missing style
    // "gone" ends in "event prompt". Both single prompts go with simplePrompt true, its default.
    for (const Row& row : {
             Row{"the guest's style", {named(QStringList{oil}), comic}, "comic", false},
             Row{"the layout's first style", {named(QStringList{comic, oil}), {}}, "comic", false},
             Row{"the event's first style", {named(std::nullopt), {}}, "oil paint", true},
             Row{"a blank style: the layout's prompt",
                 {named(QStringList{blank}), {}},
                 "layout prompt",
                 true},
             Row{"a style gone: the event's prompt",
                 {std::nullopt, QStringLiteral("gone")},
                 "event prompt",
                 true},
         }) {
        SCOPED_TRACE(row.name);
        const AiPrompt prompt =
            resolveLayoutAiPrompt(repository_->promptLibrary(), event, row.choice);
        EXPECT_EQ(prompt.text, row.text);
        EXPECT_EQ(prompt.simplePrompt, row.simple);
    }

    // The session package carries the guest's style to the cloud with the sorted photo numbers.
    auto state = aiState([&](storage::EventSettingsUpdate& update) { update.aiPromptIds = {oil}; });
    const storage::LayoutCapturePlan plan = captured(*state, twoPhotoAiLayout());
    // Set before the session finishes, as the choice is fixed then. The event offers only the oil
    // style, so "comic" in the upload can come only from the guest's choice.
    state->sessionData().selectedPromptId = comic;
    runTask(state->finishLayoutSession(plan));
    ASSERT_TRUE(settled());
    const auto begins = calls("begin");
    // ASSERT, because the lines below read the first element, which an empty list does not have.
    ASSERT_FALSE(begins.empty());
    EXPECT_EQ(begins[0].value("uploadKind", ""), "original");
    EXPECT_EQ(begins[0].value("aiEnabled", ""), "true");
    EXPECT_EQ(begins[0].value("aiPrompt", ""), "comic");
    EXPECT_EQ(begins[0].value("aiUseSimplePrompt", ""), "false");
    EXPECT_EQ(begins[0]["aiPhotoNumbers"], devcloud::Json::parse("[1,2]"));
}

TEST_F(GuestAiTest, BlackAndWhiteOfAnAiLayoutComesAfterTheEditAndAFailedOneKeepsTheFallback) {
    struct Row {
        const char* name;
        bool failed;
    };
    for (const Row row : {Row{"done", false}, Row{"failed", true}}) {
        SCOPED_TRACE(row.name);
        cloud_.clearJournal();
        auto state = aiState([](storage::EventSettingsUpdate& update) { update.bwEnabled = true; });
        const storage::LayoutCapturePlan plan = finish(*state);
        // The first print in colour: the AI step converts after the edit.
        EXPECT_TRUE(sameColour(pixelOf(firstPrint_, kFirstPhoto), kPhotoColour, 24));
        if (row.failed) {
            injectStatus(R"({"status":"failed"})");
        }
        // The core's calls are kept in order, so this index splits them: what the first print
        // needed lies before it, and the AI step's conversions are searched from here on.
        const std::size_t before = coreOps().size();
        ASSERT_TRUE(settled());

        const QByteArray print = readFile(plan.layoutPath);
        EXPECT_EQ(state->resultPhoto()->bytes(), print);
        // Grey is expected in both rows, as the setting holds whether or not the edit succeeded.
        // The arguments below tell which pictures were converted.
        EXPECT_TRUE(sameColour(pixelOf(print, kFirstPhoto), kGreyPhoto, 24));
        EXPECT_TRUE(sameColour(pixelOf(print, kSecondPhoto), kGreyPhoto, 24));
        // What was turned grey: the edited photos, or after a failed edit the captured ones.
        const auto ops = coreOps();
        std::vector<QByteArray> converted;
        for (std::size_t index = before; index < ops.size(); ++index) {
            if (ops[index] == kBlackAndWhiteOp) {
                converted.push_back(core_.args(index));
            }
        }
        ASSERT_EQ(converted.size(), 2U);
        // A conversion call carries the path of its photo, so the path shows the source: the "ai"
        // folder after a finished edit, the captured file after a failed one.
        EXPECT_EQ(converted[0].contains(aiPhoto(plan, 1).toUtf8()), !row.failed);
        EXPECT_EQ(converted[0].contains(plan.photos[0].finalPath.toUtf8()), row.failed);

        // A package goes up after the failed edit too, because the conversion made a new print.
        // This differs from a plain fallback, which keeps the first print and uploads none.
        ASSERT_EQ(aiPackageUploads().size(), 1U);
        const QString expected = row.failed ? state->strings().guestAiFallback()
                                            : state->strings().guestAiPhotosReadyToDownload();
        EXPECT_EQ(state->downloadMessage(), expected);
        EXPECT_EQ(state->status()->text, row.failed ? state->strings().guestAiFallback()
                                                    : state->strings().guestAiReady());
    }
}

TEST_F(GuestAiTest, AStatusThatStaysProcessingEndsInTheFallbackAfterSixtyPollsAndTheirPauses) {
    auto state = aiState();
    const storage::LayoutCapturePlan plan = captured(*state, twoPhotoAiLayout());
    // Injected before the finish so that the first poll meets it, and exactly as often as polls
    // are allowed: a 61st poll would get "done" from the simulated edit and the step would not end
    // in the fallback.
    injectStatus(R"({"status":"processing"})", GuestAiProcessing::kMaxPolls);
    runTask(state->finishLayoutSession(plan));
    firstPrint_ = state->resultPhoto()->bytes();

    // One round is one poll and one pause, in that order. The sixtieth pause is fired as well,
    // because the wait gives up only after its last pause; left out, the step would not settle.
    for (int poll = 1; poll <= GuestAiProcessing::kMaxPolls; ++poll) {
        ASSERT_TRUE(waitFor([&] { return statusPolls() == std::size_t(poll); })) << poll;
        ASSERT_TRUE(pausing()) << poll;
        // Still waiting, the guest sees the AI progress of the transforming stage.
        ASSERT_TRUE(state->session().aiProcessing) << poll;
        EXPECT_EQ(state->session().aiStage, AiProcessingStage::transforming);
        timers_->fire(GuestAiProcessing::kPollPause);
    }
    ASSERT_TRUE(settled());

    EXPECT_EQ(statusPolls(), std::size_t(GuestAiProcessing::kMaxPolls));
    expectFallbackWithFirstPrint(*state, plan);
    // The text of the exception, found in the log; the guest is shown the fallback text instead.
    EXPECT_NE(handledErrors().find("AI zpracování trvalo příliš dlouho."), std::string::npos);
    // The folder is made with the first edited photo, so a step that timed out leaves none behind.
    EXPECT_FALSE(QDir(QFileInfo(aiPhoto(plan, 1)).path()).exists());
}

TEST_F(GuestAiTest, AnEditedPhotoThatFailsToComeEndsTheStepInTheFallback) {
    struct Row {
        const char* name;
        // None: the photo answers 404; else no data comes and this limit ends the download.
        std::optional<std::chrono::milliseconds> limit;
    };
    for (const Row row :
         {Row{"404", std::nullopt}, Row{"no data for 20 s", GuestAiProcessing::kDownloadStall},
          Row{"120 s in all", GuestAiProcessing::kDownloadLimit}}) {
        SCOPED_TRACE(row.name);
        cloud_.clearJournal();
        auto state = aiState();
        const storage::LayoutCapturePlan plan = captured(*state, twoPhotoAiLayout());
        if (row.limit) {
            // Long enough that only the limit can end the download first.
            cloud_.delayNext("GET", "photo-01.jpg", 3000ms);
        } else {
            cloud_.failNext("GET", "photo-01.jpg", 404);
        }
        runTask(state->finishLayoutSession(plan));
        firstPrint_ = state->resultPhoto()->bytes();
        if (row.limit) {
            // The request has to have reached the cloud before the limit is fired; otherwise the
            // download might not have started yet. Each row names its own interval, so it ends the
            // download by that limit and not by the other.
            ASSERT_TRUE(waitFor([&] { return !requestsTo("photo-01.jpg").empty(); }));
            ASSERT_TRUE(pausing(*row.limit));
            timers_->fire(*row.limit);
        }
        ASSERT_TRUE(settled());

        expectFallbackWithFirstPrint(*state, plan);
        if (!row.limit) {
            EXPECT_NE(handledErrors().find("Stažení AI fotky selhalo (404)."), std::string::npos);
        }
        // The step stopped at the first photo.
        EXPECT_TRUE(requestsTo("photo-02.jpg").empty());
    }
}

TEST_F(GuestAiTest, AnEditedPhotoAddressThatIsNoWebAddressIsNeverRead) {
    const QString secret = QDir(QString::fromStdString(store_.supportFolder().string()))
                               .filePath(QStringLiteral("secret.jpg"));
    // The file exists and holds a valid picture, so the step cannot fail merely because there was
    // nothing to read. What ends it is the file address itself.
    writeFile(secret, jpegOf(Qt::yellow));
    auto state = aiState();
    const storage::LayoutCapturePlan plan = captured(*state, twoPhotoAiLayout());
    injectStatus(R"({"status":"done","editedPhotos":[{"photoNumber":1,"url":")" +
                 QUrl::fromLocalFile(secret).toString().toStdString() + R"("}]})");
    runTask(state->finishLayoutSession(plan));
    firstPrint_ = state->resultPhoto()->bytes();
    ASSERT_TRUE(settled());

    expectFallbackWithFirstPrint(*state, plan);
    EXPECT_FALSE(QFile::exists(aiPhoto(plan, 1)));
    const auto ops = coreOps();
    // No call to normalise at all: the address is refused before the core is asked for anything.
    EXPECT_EQ(std::count(ops.begin(), ops.end(), kNormalizeOp), 0);
}

TEST_F(GuestAiTest, AScreenDisposedDuringTheWaitDownloadsAndUploadsNothingAfterwards) {
    auto state = aiState();
    const storage::LayoutCapturePlan plan = captured(*state, twoPhotoAiLayout());
    // Only the first poll says "processing". A step that went on after the pause would be told
    // "done" and would download, so the missing requests below show that it stopped.
    injectStatus(R"({"status":"processing"})");
    runTask(state->finishLayoutSession(plan));
    ASSERT_TRUE(waitFor([&] { return statusPolls() == 1; }));
    ASSERT_TRUE(pausing());
    state->dispose();
    // The pause is not cut short by dispose(); the step notices that the screen has closed when
    // the pause ends. Without this the step would still be waiting and settled() would fail.
    timers_->fire(GuestAiProcessing::kPollPause);
    ASSERT_TRUE(settled());

    EXPECT_EQ(statusPolls(), 1U);
    EXPECT_TRUE(requestsTo("photo-01.jpg").empty());
    EXPECT_TRUE(aiPackageUploads().empty());
    EXPECT_FALSE(QFile::exists(aiPhoto(plan, 1)));
}

TEST_F(GuestAiTest, ANewAttemptAsksTheCloudAgainAndReplacesThePrintAndThePackage) {
    auto state = aiState();
    const storage::LayoutCapturePlan plan = finish(*state);
    ASSERT_TRUE(settled());
    ASSERT_EQ(aiPackageUploads().size(), 1U);
    // Copies of what the first run left, taken before the new attempt replaces the package path
    // and the picture.
    const QString firstPackage = *state->session().packagePath;
    const QByteArray firstAiPrint = state->resultPhoto()->bytes();
    const QString code = *state->session().downloadCode;

    // Without an ID token: only the status says why nothing happens.
    tokens_->current.reset();
    tokens_->refreshed.reset();
    state->regenerateAi();
    ASSERT_TRUE(waitFor([&] {
        return state->status() &&
               state->status()->text == state->strings().guestAiNeedsConnection();
    }));
    EXPECT_FALSE(state->session().aiProcessing);
    EXPECT_EQ(state->downloadMessage(), state->strings().guestAiPhotosReadyToDownload());
    EXPECT_EQ(state->resultPhoto()->bytes(), firstAiPrint);
    EXPECT_TRUE(calls("regenerateAi").empty());

    // With one: the cloud is asked once, however often the guest taps.
    tokens_->current = qs(cloud_.account().idToken);
    tokens_->refreshed = tokens_->current;
    // The second edit comes back green where the first was blue, so the print shows which run it
    // was made from.
    core_.ok(kNormalizeOp, bytesReply(jpegOf(Qt::green)));
    state->regenerateAi();
    // The second tap comes before the first has shown anything in the session, so aiProcessing
    // cannot be what holds it back; the attempt is marked as running from the tap on. The third
    // tap, further down, meets an attempt that is already shown.
    state->regenerateAi();
    ASSERT_TRUE(waitFor([&] { return state->session().aiProcessing; }));
    EXPECT_EQ(state->status()->text, state->strings().guestAiEditingAgain());
    EXPECT_EQ(state->downloadMessage(), state->strings().guestAiVersionPreparingAgain());
    EXPECT_TRUE(state->session().uploading);
    state->regenerateAi();
    ASSERT_TRUE(settled());

    const auto asked = calls("regenerateAi");
    ASSERT_EQ(asked.size(), 1U);
    EXPECT_EQ(asked[0].value("downloadCode", ""), code.toStdString());
    EXPECT_EQ(asked[0]["aiPhotoNumbers"], devcloud::Json::parse("[1,2]"));
    EXPECT_TRUE(asked[0].contains("aiPrompt"));
    EXPECT_TRUE(asked[0].contains("aiUseSimplePrompt"));

    const QByteArray print = readFile(plan.layoutPath);
    EXPECT_EQ(state->resultPhoto()->bytes(), print);
    EXPECT_TRUE(sameColour(pixelOf(print, kFirstPhoto), Qt::green, 24));
    const auto packages = aiPackageUploads();
    // Both runs are counted, as the journal was not cleared: entry 0 is the session's own AI
    // package and entry 1 that of the new attempt, under the same code.
    ASSERT_EQ(packages.size(), 2U);
    EXPECT_EQ(packages[1].value("downloadCode", ""), code.toStdString());
    EXPECT_NE(*state->session().packagePath, firstPackage);
    EXPECT_EQ(state->downloadMessage(), state->strings().guestAiPhotosReadyToDownload());
    EXPECT_EQ(state->status()->text, state->strings().guestAiReady());
    EXPECT_FALSE(state->session().aiProcessing);
    EXPECT_FALSE(state->session().uploading);
    // The result may return to the start by itself again once the attempt has ended.
    EXPECT_TRUE(state->resultIdle().idleTimerArmed());
}

TEST_F(GuestAiTest, AnAttemptTheConsoleAbandonedTakesItsOverlayOffAndLetsTheResultReturn) {
    createEvent();
    GuestBoothScreenEnvironment env = environment(true);
    env.openedFromAdmin = false;
    auto* screen = new GuestBoothScreen(std::move(env));
    navigator_ = std::make_unique<shell::Navigator>(screen);
    navigator_->resize(kScreen);
    navigator_->show();
    GuestBoothScreenState& state = screen->state();
    ASSERT_TRUE(waitFor([&] { return state.snapshotLoaded(); }));
    finish(state);
    ASSERT_TRUE(settled());
    // A missing button leaves only this lambda with a failure; the test goes on to the next wait.
    const auto tapNamed = [&](const char* name) {
        auto* button = mivo::testing::shownChild<QAbstractButton>(*navigator_, QLatin1String(name));
        ASSERT_NE(button, nullptr) << name;
        QTest::mouseClick(button, Qt::LeftButton);
    };

    // The cloud keeps the new attempt waiting while the operator goes to the console and back.
    cloud_.holdNext("POST", "uploadBoothPhoto");
    state.regenerateAi();
    ASSERT_TRUE(waitFor([&] { return state.session().aiProcessing && state.session().uploading; }));
    tapNamed("guest-operator-menu");
    ASSERT_TRUE(waitFor([&] { return !navigator_->dialogs().empty(); }));
    tapNamed("guestOperatorOpenAdmin");
    ASSERT_TRUE(waitFor([&] {
        return qobject_cast<admin::AdminServiceScreen*>(navigator_->currentPage()) != nullptr;
    }));
    navigator_->pop();
    // The same screen object comes back, not a new one, so the session and its running attempt are
    // still there.
    ASSERT_TRUE(waitFor([&] { return navigator_->currentPage() == screen; }));
    ASSERT_TRUE(waitFor([&] { return state.printerWatch().pollingActive(); }));
    EXPECT_EQ(state.phase(), GuestBoothPhase::result);
    EXPECT_TRUE(state.session().aiProcessing) << "the attempt still runs";
    // The idle timer stays off while the attempt runs, even though the screen is shown again;
    // otherwise the result could leave under the running attempt.
    EXPECT_FALSE(state.resultIdle().idleTimerArmed());

    cloud_.releaseHeld();
    ASSERT_TRUE(settled());
    // The attempt is no longer current after the visit, yet it still has to clear its own progress
    // flags. If it left them set, the result would stay without its buttons and its idle timer.
    ASSERT_TRUE(waitFor([&] { return !state.session().aiProcessing; }));
    EXPECT_FALSE(state.session().uploading);
    EXPECT_EQ(state.phase(), GuestBoothPhase::result);
    EXPECT_TRUE(state.resultIdle().idleTimerArmed()) << "the result returns to the start";
    // The one package is from the first run, before the operator left.
    EXPECT_EQ(aiPackageUploads().size(), 1U) << "the abandoned attempt publishes nothing";
    navigator_.reset();
}

TEST_F(GuestAiTest, AnEmptyTokenAtTheFinishPrintsOnceEvenWhenTheAiStepRunsLater) {
    auto state = aiState([](storage::EventSettingsUpdate& update) {
        update.printEnabled = true;
        update.autoPrintEnabled = true;
    });
    // Signed in, but the token is gone at the finish; the upload's 401 refreshes it.
    tokens_->current.reset();
    // Without a token at this moment the session counts as one without AI: the fallback shows at
    // once and the first print goes to the printer. The upload runs on regardless and starts the
    // AI step after its token refresh.
    finish(*state);
    tokens_->current = tokens_->refreshed;
    EXPECT_EQ(state->status()->text, state->strings().guestAiFallback());
    EXPECT_FALSE(state->session().aiProcessing);
    ASSERT_TRUE(waitFor([&] { return printJobs() == 1; }));
    ASSERT_TRUE(settled());

    // The AI step ran after all: its print is shown, and nothing printed it again.
    ASSERT_EQ(aiPackageUploads().size(), 1U);
    EXPECT_EQ(state->status()->text, state->strings().guestAiReady());
    // A second job would be started from the event loop, so its absence can be checked only after
    // giving it time to appear.
    QTest::qWait(100);
    EXPECT_FALSE(state->printing());
    EXPECT_EQ(printJobs(), 1U);
}

TEST_F(GuestAiTest, APackageUploadThatFailsEndsLikeASessionWithoutAi) {
    auto state = aiState([](storage::EventSettingsUpdate& update) {
        update.printEnabled = true;
        update.autoPrintEnabled = true;
    });
    // Every attempt of the session and of the offline queue's pass it asks for.
    cloud_.failNext("POST", "uploadBoothPhoto", 500, "", 5);
    const storage::LayoutCapturePlan plan = finish(*state);
    // Nothing is printed while the AI result may still come, or the guest would get the first
    // print and then the AI one. The job follows once the upload has failed.
    EXPECT_EQ(printJobs(), 0U);
    ASSERT_TRUE(settled());

    ASSERT_TRUE(state->status());
    EXPECT_EQ(state->status()->text, state->strings().guestAiFallback());
    EXPECT_EQ(state->status()->tone, GuestStatusTone::neutral);
    EXPECT_FALSE(state->session().aiProcessing);
    // The first print, printed automatically once.
    ASSERT_TRUE(waitFor([&] { return printJobs() == 1 && !state->printing(); }));
    const auto ops = coreOps();
    const auto print = std::find(ops.begin(), ops.end(), kPrintPhotoOp);
    // The job names the file it prints, the path of the session's print, and the result still
    // shows the first print unchanged.
    EXPECT_TRUE(core_.args(std::size_t(print - ops.begin())).contains(plan.layoutPath.toUtf8()));
    EXPECT_EQ(state->resultPhoto()->bytes(), firstPrint_);

    // The idle period runs: the still-here countdown and then the start.
    ASSERT_TRUE(state->resultIdle().idleTimerArmed());
    // Two timers in turn: the idle period opens the countdown, and then one tick for each of its
    // seconds leads to the start.
    timers_->fire(state->resultIdle().idlePeriod());
    ASSERT_TRUE(state->resultIdle().stillHereVisible());
    for (int second = 0; second < GuestResultIdle::kStillHereSeconds; ++second) {
        timers_->fire(GuestResultIdle::kTick);
    }
    EXPECT_EQ(state->phase(), GuestBoothPhase::start);
}

TEST_F(GuestAiTest, TheResultKeepsItsButtonsHiddenUntilTheAiPrintIsShownWithItsStatus) {
    createEvent();
    auto* screen = new GuestBoothScreen(environment(true));
    navigator_ = std::make_unique<shell::Navigator>(screen);
    navigator_->resize(kScreen);
    navigator_->show();
    ASSERT_TRUE(waitFor([&] { return screen->state().snapshotLoaded(); }));
    GuestBoothScreenState& state = screen->state();
    const storage::LayoutCapturePlan plan = captured(state, twoPhotoAiLayout());
    // One "processing" answer parks the step in its first pause, so the waiting screen can be
    // looked at for as long as the test needs; the poll after the pause gets "done".
    injectStatus(R"({"status":"processing"})");
    runTask(state.finishLayoutSession(plan));

    // While the cloud edits: the print, no button, no status bar.
    ASSERT_TRUE(waitFor([&] { return statusPolls() == 1; }));
    ASSERT_TRUE(pausing());
    EXPECT_TRUE(state.session().aiProcessing);
    EXPECT_EQ(resultButton(*screen, QStringLiteral("done")), nullptr);
    EXPECT_EQ(resultButton(*screen, QStringLiteral("regenerate_ai")), nullptr);
    timers_->fire(GuestAiProcessing::kPollPause);
    ASSERT_TRUE(settled());

    // The AI print wiped in over the first one, and the wipe over.
    ASSERT_TRUE(waitFor([&] {
        // The new picture counts as shown once the old one is gone, the wipe has stopped and the
        // colour is right. A quarter of the width and half the height is the middle of the first
        // photo at any scale: on the full 1800 x 1200 page that is (450, 600).
        auto* preview = resultPreview(*screen);
        return preview && !preview->shownImage().isNull() && !preview->previousPhoto() &&
               preview->revealAnimation().state() == QAbstractAnimation::Stopped &&
               sameColour(
                   preview->shownImage().pixelColor(QPoint(preview->shownImage().width() / 4,
                                                           preview->shownImage().height() / 2)),
                   kEdited, 24);
    }));
    EXPECT_NE(resultButton(*screen, QStringLiteral("done")), nullptr);
    EXPECT_NE(resultButton(*screen, QStringLiteral("regenerate_ai")), nullptr);
    auto* status = screen->findChild<GuestStatusBar*>(QStringLiteral("guest-status-bar"));
    ASSERT_NE(status, nullptr);
    EXPECT_TRUE(status->isVisible());
    EXPECT_EQ(status->text(), state.strings().guestAiReady());
    EXPECT_EQ(status->tone(), GuestStatusTone::success);

    const QImage image = grabScreenshot(*navigator_, kScreen, QStringLiteral("guest"),
                                        QStringLiteral("result-ai-ready"));
    // Four pixels in from the left edge and at half height, a spot meant to show the bar's
    // background and not its text.
    const QPoint inside = status->mapTo(navigator_.get(), QPoint(4, status->height() / 2));
    EXPECT_TRUE(sameColour(image.pixelColor(inside),
                           GuestStatusBar::colorsFor(GuestStatusTone::success).background, 16));

    // The guest asks for a new attempt: the buttons go while it runs and come back after it.
    tap(*screen, QStringLiteral("regenerate_ai"));
    ASSERT_TRUE(waitFor([&] { return state.session().aiProcessing; }));
    EXPECT_EQ(resultButton(*screen, QStringLiteral("regenerate_ai")), nullptr);
    ASSERT_TRUE(settled());
    EXPECT_EQ(calls("regenerateAi").size(), 1U);
    // Waited for, because the buttons are rebuilt after the state has changed and may come a
    // moment after the step has ended.
    ASSERT_TRUE(waitFor([&] { return resultButton(*screen, QStringLiteral("done")) != nullptr; }));
    EXPECT_EQ(status->text(), state.strings().guestAiReady());
}

} // namespace
} // namespace mivo::guest
