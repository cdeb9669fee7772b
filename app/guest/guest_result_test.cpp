// The session's finish and the result view among the screen's real peers: the store, the fake
// native core and devcloud. The capture is played by writing the photos it would leave where its
// plan names them; the rules of the result view are tables of its values.
#include "app/devices/boundary_bytes_for_test.h"
#include "app/guest/guest_download_code.h"
#include "app/guest/guest_qr_dialog.h"
#include "app/guest/guest_result_fixture_for_test.h"
#include "app/guest/guest_result_view.h"
#include "app/guest/guest_screen_fixture.h"
#include "app/guest/guest_session_finish.h"
#include "app/guest/stage/designed_button.h"
#include "app/guest/stage/designed_screen_stage.h"
#include "app/l10n/localizations.h"
#include "app/shell/captured_photo_preview.h"
#include "app/shell/navigator.h"
#include "app/shell/theme.h"
#include "testing/qr_reader.h"
#include "testing/run_task.h"
#include "testing/screenshots.h"

#include <QBuffer>
#include <QFile>
#include <QGraphicsProxyWidget>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <gtest/gtest.h>

namespace mivo::guest {
namespace {

using namespace testing;
using devices::testing::Bytes;
using mivo::testing::grabScreenshot;
using mivo::testing::readQrCodes;
using mivo::testing::runTask;
using mivo::testing::startTask;

// Checks the finish and the result at three levels. The first group runs whole sessions on the
// screen state and looks for their traces in files, database rows and the flow log. The rules
// group builds the view's inputs by hand and changes them row by row, so no session runs there.
// The last group shows real widgets, clicks them and reads colours and QR codes back from grabbed
// images. Session tests create an event first, because a finish without a current event goes back
// to the start.
TEST_F(GuestResultTest, ABoothThatIsNotSignedInMakesNoCodeAndShowsThePrintItWrote) {
    createEvent();
    auto state = finishedState(false, qrLayout());
    const GuestSessionData& session = state->session();

    EXPECT_EQ(state->phase(), GuestBoothPhase::result);
    EXPECT_FALSE(session.downloadCode.has_value());
    EXPECT_FALSE(session.downloadUrl.has_value());
    EXPECT_FALSE(state->resultDownloadUrl().has_value());
    EXPECT_FALSE(state->canSendResultEmail());
    ASSERT_TRUE(state->resultPhoto().has_value());
    ASSERT_TRUE(session.resultRecord.has_value());
    // The result is the print as written: the same bytes, no second rendering or reading.
    const QString printPath = session.capturePlan->layoutPath;
    EXPECT_EQ(state->resultPhoto()->path(), printPath);
    EXPECT_EQ(state->resultPhoto()->mimeType(), QStringLiteral("image/png"));
    EXPECT_EQ(readFile(printPath), state->resultPhoto()->bytes());
    const QImage print = QImage::fromData(state->resultPhoto()->bytes(), "PNG");
    EXPECT_EQ(print.size(), QSize(1800, 1200));
    // The layout has a place for a QR code, but without a download code there is no page to
    // encode, so the print must hold none.
    EXPECT_TRUE(readQrCodes(print).empty());
    EXPECT_EQ(rowsOfKind(*session.capturePlan, "print_layout"), 1);
    EXPECT_EQ(rowsOfKind(*session.capturePlan, "final"), 1);
    EXPECT_EQ(session.resultRecord->layoutPath, printPath);

    const std::string log = guestFlowLog();
    // Entries that end in an equals sign stop before a value that varies, such as the byte count
    // or the photo id. The zero elapsed times hold as long as the test's clock stands still during
    // the finish.
    for (const char* line :
         {"finish_layout start", "finish_layout admin_snapshot_loaded elapsed_ms=0",
          "finish_layout cloud_config_loaded elapsed_ms=0",
          "finish_layout render_start elapsed_ms=0 qr=false photos=1",
          "finish_layout render_done elapsed_ms=0 bytes=", "finish_layout final_png_written",
          "finish_layout photo_recorded elapsed_ms=0 photo_id=",
          "finish_layout finish elapsed_ms=0 upload=false auto_print=false filters=false"}) {
        EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
    }
}

TEST_F(GuestResultTest, ASignedInQrSessionCarriesTheCodesPageOnThePrintAndInTheDialog) {
    createEvent();
    auto state = finishedState(true, qrLayout());
    const GuestSessionData& session = state->session();

    ASSERT_TRUE(session.downloadCode.has_value());
    const QString code = *session.downloadCode;
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9a-z]+$")).match(code).hasMatch())
        << code.toStdString();
    const QString millis = QString::number(qlonglong(1'700'000'000'000), 36);
    // The code opens with the clock's milliseconds written in base 36. The expected prefix is
    // computed from the same instant, and the length check below shows that a random part follows
    // it.
    EXPECT_TRUE(code.startsWith(millis)) << code.toStdString();
    EXPECT_GT(code.size(), millis.size());
    const QString page = publicSite() + QStringLiteral("/f/") + code;
    EXPECT_EQ(session.downloadUrl, page);
    EXPECT_EQ(state->resultDownloadUrl(), page);
    EXPECT_TRUE(state->canSendResultEmail());

    // Before any upload: the print and the dialog's panel both carry the page.
    const QImage print = QImage::fromData(state->resultPhoto()->bytes(), "PNG");
    EXPECT_EQ(readQrCodes(print), std::vector<std::string>({page.toStdString()}));
    const ResultViewInputs inputs = state->resultViewInputs();
    // The dialog gets the same three values the result view was given, so the panel is tested with
    // what a guest would see at this moment.
    GuestQrDialog dialog({inputs.downloadUrl, inputs.downloadMessage, inputs.uploading},
                         l10n::lookupAppLocalizations(u"en"), &tour_);
    auto* panel = dialog.findChild<QrCodePanel*>(QStringLiteral("guestQrCode"));
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->size(), QSize(260, 260));
    EXPECT_EQ(readQrCodes(panel->grab().toImage()), std::vector<std::string>({page.toStdString()}));
    EXPECT_NE(guestFlowLog().find("render_start elapsed_ms=0 qr=true photos=1"), std::string::npos);
    EXPECT_NE(guestFlowLog().find("upload=true"), std::string::npos);
}

TEST_F(GuestResultTest, DownloadCodesAreTheMillisecondsThenTheRandomPartInBaseThirtySix) {
    support::ManualClock clock(support::ManualClock::TimePoint{std::chrono::microseconds{36'999}});
    std::uint64_t asked = 0;
    // Stands in for the random source: it notes the bound it was asked for and answers with a
    // fixed 35, which makes the whole code predictable.
    const auto random = [&](std::uint64_t bound) {
        asked = bound;
        return std::uint64_t{35};
    };
    // 36 ms ("10"), the fraction rounded down; then 35 ("z").
    EXPECT_EQ(newDownloadCode(clock, random), QStringLiteral("10z"));
    // The bound is 2 to the power of 31, less 1. As 36 to the power of 6 is 2176782336, the random
    // part takes at most six base 36 digits.
    EXPECT_EQ(asked, 2147483647u);
    EXPECT_EQ(downloadUrlForCode(QStringLiteral("https://mivobox.example"), QStringLiteral("10z")),
              QStringLiteral("https://mivobox.example/f/10z"));
    // Two codes of the same millisecond differ by their random part.
    EXPECT_NE(newDownloadCode(clock), newDownloadCode(clock));
}

TEST_F(GuestResultTest, ASessionWithoutALayoutIsComposedOnTheSinglePhotoPage) {
    createEvent();
    auto state = finishedState(true, std::nullopt);
    const QImage print = QImage::fromData(state->resultPhoto()->bytes(), "PNG");
    ASSERT_EQ(print.size(), QSize(1800, 1200));
    // The one photo covers the whole page.
    for (const QPoint point : {QPoint(10, 10), QPoint(900, 600), QPoint(1790, 1190)}) {
        // Two opposite corners, 10 pixels in from the edges, and the centre are sampled, so a
        // margin or a photo fitted too small would show. The tolerance of 16 allows for slight
        // colour shifts from encoding and scaling.
        EXPECT_TRUE(mivo::testing::sameColour(print.pixelColor(point), kPhotoColour, 16));
    }
    EXPECT_EQ(state->phase(), GuestBoothPhase::result);
}

TEST_F(GuestResultTest, NoCurrentEventAtTheFinishReturnsToStartWithTheBoothProblem) {
    createEvent();
    auto state = startedState(true);
    ASSERT_TRUE(waitFor([&] { return state->snapshotLoaded(); }));
    const storage::LayoutCapturePlan plan = captured(*state, qrLayout());
    // The event is taken away behind the screen's back, after its snapshot has loaded. The finish
    // must therefore ask the store again; relying on the loaded snapshot would let it carry on
    // with an event that is no longer current.
    store_.inspect().exec("update events set is_current = 0");
    runTask(state->finishLayoutSession(plan));

    EXPECT_EQ(state->phase(), GuestBoothPhase::start);
    ASSERT_TRUE(state->status());
    EXPECT_EQ(state->status()->text, state->strings().guestBoothProblem());
    EXPECT_EQ(state->status()->tone, GuestStatusTone::error);
    EXPECT_FALSE(state->resultPhoto().has_value());
    // The abort comes before anything is rendered or recorded: there is neither a row nor a file
    // for the print.
    EXPECT_EQ(rowsOfKind(plan, "print_layout"), 0);
    EXPECT_FALSE(QFile::exists(plan.layoutPath));
    EXPECT_NE(guestFlowLog().find("finish_layout aborted no_current_event"), std::string::npos);
}

TEST_F(GuestResultTest, AScreenDisposedWhileTheFinishRunsKeepsTheRecordAndDoesNothingMore) {
    createEvent();
    auto state = startedState(true);
    ASSERT_TRUE(waitFor([&] { return state->snapshotLoaded(); }));
    const storage::LayoutCapturePlan plan = captured(*state, qrLayout());
    auto finishing = startTask(state->finishLayoutSession(plan));
    // Proves that the finish is suspended part way. Had it already ended, disposing the screen now
    // would test nothing.
    ASSERT_FALSE(finishing.done());
    state->dispose();
    finishing.finish();

    // The guest's photos outlast the screen: the print is still written and recorded after the
    // disposal. What must not happen is a change to the disposed state, which the checks on phase,
    // photo and result record cover.
    EXPECT_EQ(rowsOfKind(plan, "print_layout"), 1);
    EXPECT_EQ(rowsOfKind(plan, "original"), 1);
    EXPECT_TRUE(QFile::exists(plan.layoutPath));
    EXPECT_NE(state->phase(), GuestBoothPhase::result);
    EXPECT_FALSE(state->resultPhoto().has_value());
    EXPECT_FALSE(state->session().resultRecord.has_value());
    // The closing log line belongs to the part that is skipped once the screen is disposed.
    EXPECT_EQ(guestFlowLog().find("finish_layout finish"), std::string::npos);
}

TEST_F(GuestResultTest, AnAiLayoutWithoutATokenInBlackAndWhiteIsComposedFromItsGreyCopies) {
    createEvent([](storage::EventSettingsUpdate& update) { update.bwEnabled = true; });
    const QByteArray grey = jpegOf(kGrey);
    // The fake core's reply is the length of the JPEG as a 32-bit number, followed by the JPEG
    // itself.
    core_.ok(kBlackAndWhiteOp, Bytes().u32(std::uint32_t(grey.size())).append(grey).data());
    GuestBoothScreenEnvironment environment = this->environment(true);
    // Signed in, but the token is gone (expired and not yet refreshed).
    cloud::CloudUploadAuth auth = *environment.cloudAuth;
    // The shared sign-in values are const, so a copy is changed and put in their place. The booth
    // still counts as signed in, but asking for a token yields none.
    auth.currentIdToken = []() -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; };
    environment.cloudAuth = std::make_shared<const cloud::CloudUploadAuth>(auth);
    auto state = std::make_unique<GuestBoothScreenState>(std::move(environment));
    state->start();
    ASSERT_TRUE(waitFor([&] { return state->snapshotLoaded(); }));

    const storage::LayoutCapturePlan plan = captured(*state, qrLayout(true));
    runTask(state->finishLayoutSession(plan));

    // Goes up two levels from the print: a/b/print.png gives a/b, then a. The grey copies lie in a
    // folder of their own beside the print's folder.
    const QString folder = QFileInfo(QFileInfo(plan.layoutPath).path()).path();
    const QString copy = folder + QStringLiteral("/final-sources/photo-01.jpg");
    EXPECT_EQ(readFile(copy), grey);
    const QImage print = QImage::fromData(state->resultPhoto()->bytes(), "PNG");
    // The point lies inside the photo on the print. Grey there, and not the colour of the captured
    // photo, shows that the copy was used for composing.
    EXPECT_TRUE(mivo::testing::sameColour(print.pixelColor(550, 600), kGrey, 16))
        << print.pixelColor(550, 600).name().toStdString();
    // The missing token must not leave the session waiting for AI. Processing is over, the print
    // exists, and the status tells the guest that the fallback was used.
    EXPECT_FALSE(state->session().aiProcessing);
    ASSERT_TRUE(state->status());
    EXPECT_EQ(state->status()->text, state->strings().guestAiFallback());
    // The record names the grey copy as the session's final photo.
    SQLite::Database database = store_.inspect();
    // Read from the database itself, because the screen's state would not show which path was
    // stored.
    SQLite::Statement query(database,
                            "select path from photos where session_id = ? and kind = 'final'");
    query.bind(1, plan.sessionId.toStdString());
    ASSERT_TRUE(query.executeStep());
    EXPECT_EQ(QString::fromStdString(query.getColumn(0).getString()), copy);
}

// The result view's rules, from its values alone.
class ResultViewRules : public ::testing::Test {
  protected:
    // Id and action are the same here, so a rule keyed on either would pass. The tests with
    // designed screens use ids that differ from their actions.
    static design::ScreenButtonDesign button(const QString& action,
                                             const QString& text = QStringLiteral("Label")) {
        design::ScreenButtonDesign design;
        design.id = action;
        design.action = action;
        design.text = text;
        return design;
    }
    // The common starting point: a free session whose event allows printing, QR and e-mail. Each
    // table row changes just what its rule needs, so a difference in the outcome comes from that
    // change.
    static ResultViewInputs freeResult() {
        ResultViewInputs inputs;
        storage::BoothEventConfig event;
        event.printEnabled = true;
        event.qrEnabled = true;
        event.emailEnabled = true;
        inputs.event = event;
        inputs.canSendEmail = true;
        inputs.canRegenerateAi = true;
        inputs.orderMaximum = 1;
        inputs.photo = devices::CapturedPhoto(QStringLiteral("/p/print.png"), {}, {});
        // The same photo in both places means the session's own result is on show. A row turns it
        // into a recent photo by giving the shown one another path.
        inputs.sessionPhoto = inputs.photo;
        inputs.shownPhotoPath = QStringLiteral("/p/print.png");
        return inputs;
    }
    const l10n::AppLocalizations& english = l10n::lookupAppLocalizations(u"en");
    support::ManualClock clock;
    GuestViewContext context{english, QStringLiteral("en"), clock};
};

TEST_F(ResultViewRules, EachHideRuleDecidesForItsButtons) {
    using Edit = std::function<void(ResultViewInputs&)>;
    // The last entry is an action the view does not know. It must stay visible in every row but
    // the AI one, so a designer's unknown button is not lost.
    const QStringList all = {"print",        "pay",           "retake",     "done", "show_qr",
                             "retry_upload", "regenerate_ai", "send_email", "dance"};
    // The hidden list is exact: an action missing from it must be visible, so a rule that hides
    // too much fails as well as one that hides too little.
    struct Row {
        const char* name;
        Edit edit;
        QStringList hidden;
    };
    // Pay appears in each list except that of the QR payment due, since it has no purpose without
    // a price to pay. A missing event hides e-mail but leaves print and show_qr.
    const std::vector<Row> rows = {
        {"a free result", [](ResultViewInputs&) {}, {"pay"}},
        {"AI processing hides every button", [](ResultViewInputs& in) { in.aiProcessing = true; },
         all},
        {"no retake", [](ResultViewInputs& in) { in.retakeEnabled = false; }, {"pay", "retake"}},
        {"done not allowed", [](ResultViewInputs& in) { in.doneAllowed = false; }, {"pay", "done"}},
        {"a QR order pending",
         [](ResultViewInputs& in) { in.qrOrderPending = true; },
         {"pay", "print", "show_qr", "retry_upload", "regenerate_ai", "send_email"}},
        {"a QR order pending whose print failed",
         [](ResultViewInputs& in) {
             // A pending order normally hides print, as its copies come from the delivery. A
             // failed print brings the button back, because it is then the guest's way to retry.
             in.qrOrderPending = true;
             in.printerProblem = true;
         },
         {"pay", "show_qr", "retry_upload", "regenerate_ai", "send_email"}},
        {"prepaid attempts",
         [](ResultViewInputs& in) { in.attemptsLeft = 2; },
         {"pay", "show_qr", "retry_upload", "regenerate_ai", "send_email"}},
        {"a QR payment due", [](ResultViewInputs& in) { in.qrUnitPriceMinor = 15000; }, {}},
        {"no AI redo",
         [](ResultViewInputs& in) { in.canRegenerateAi = false; },
         {"pay", "regenerate_ai"}},
        {"printing not allowed",
         [](ResultViewInputs& in) { in.printAllowed = false; },
         {"pay", "print"}},
        {"an event that does not print",
         [](ResultViewInputs& in) { in.event->printEnabled = false; },
         {"pay", "print"}},
        {"QR off", [](ResultViewInputs& in) { in.event->qrEnabled = false; }, {"pay", "show_qr"}},
        {"e-mail off",
         [](ResultViewInputs& in) { in.event->emailEnabled = false; },
         {"pay", "send_email"}},
        {"nothing to e-mail",
         [](ResultViewInputs& in) { in.canSendEmail = false; },
         {"pay", "send_email"}},
        {"no event", [](ResultViewInputs& in) { in.event.reset(); }, {"pay", "send_email"}},
        {"a recent photo shown",
         [](ResultViewInputs& in) {
             // The session's photo stays as it was, so the different path marks the shown one as
             // recent. Retrying the upload would concern the session's photo and not this one, so
             // that button goes.
             in.photo = devices::CapturedPhoto(QStringLiteral("/p/recent.png"), {}, {});
         },
         {"pay", "retry_upload"}},
        {"no session photo", [](ResultViewInputs& in) { in.sessionPhoto.reset(); }, {"pay"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ResultViewInputs inputs = freeResult();
        row.edit(inputs);
        const ResultView view(inputs);
        for (const QString& action : all) {
            EXPECT_EQ(view.hideButton(button(action)), row.hidden.contains(action))
                << action.toStdString();
        }
    }
    design::ScreenButtonDesign hidden = button(QStringLiteral("done"));
    // The design's own flag is enough to hide a button. Done is used because no rule hides it in a
    // free result.
    hidden.hidden = true;
    EXPECT_TRUE(ResultView(freeResult()).hideButton(hidden));
}

TEST_F(ResultViewRules, EnableRulesFollowRetakePrintingTheOrderAndTheDownloadLine) {
    using Edit = std::function<void(ResultViewInputs&)>;
    struct Row {
        const char* action;
        Edit edit;
        bool enabled;
    };
    const auto none = [](ResultViewInputs&) {};
    // Enabling is judged apart from hiding: pay counts as enabled in the free result although it
    // is hidden there. Done stays enabled during printing, so a running print does not hold the
    // guest.
    const std::vector<Row> rows = {
        {"retake", none, true},
        {"retake", [](ResultViewInputs& in) { in.retakeEnabled = false; }, false},
        {"print", none, true},
        {"print", [](ResultViewInputs& in) { in.printing = true; }, false},
        {"pay", none, true},
        {"pay", [](ResultViewInputs& in) { in.orderMaximum = 0; }, false},
        {"retry_upload", none, false},
        {"retry_upload", [](ResultViewInputs& in) { in.downloadMessage = QStringLiteral("x"); },
         true},
        {"retry_upload",
         [](ResultViewInputs& in) {
             // A retry needs a download message, no link and no upload under way. Here the message
             // is present, but the running upload still blocks it, which prevents a second upload
             // beside the first.
             in.downloadMessage = QStringLiteral("x");
             in.uploading = true;
         },
         false},
        {"retry_upload",
         [](ResultViewInputs& in) {
             // With a link already there, the message no longer stands for a failure to repair, so
             // there is nothing to retry.
             in.downloadMessage = QStringLiteral("x");
             in.downloadUrl = QStringLiteral("https://x/f/1");
         },
         false},
        {"done", [](ResultViewInputs& in) { in.printing = true; }, true},
        {"dance", none, true},
    };
    for (const Row& row : rows) {
        ResultViewInputs inputs = freeResult();
        row.edit(inputs);
        EXPECT_EQ(ResultView(inputs).buttonEnabled(button(QString::fromUtf8(row.action))),
                  row.enabled)
            << row.action;
    }
}

TEST_F(ResultViewRules, LabelsCarryTheAttemptsTheSessionPriceAndTheUnitPrice) {
    // Prices join currency and amount with a non-breaking space, which keeps them on one line. An
    // ordinary space in the expected label would make the comparison fail.
    const QString nbsp = QStringLiteral("\u00A0");
    struct Row {
        const char* action;
        const char* text;
        std::function<void(ResultViewInputs&)> edit;
        QString label;
    };
    // Prices arrive in hundredths: 15000 reads as 150 and 5000 as 50. A session price replaces the
    // retake label outright, while the attempts left are added to it. The print label takes no
    // price even when one is set.
    const std::vector<Row> rows = {
        {"retake", "Retake", [](ResultViewInputs& in) { in.attemptsLeft = 2; },
         QStringLiteral("Retake (2 left)")},
        {"retake", "Retake", [](ResultViewInputs& in) { in.newSessionPriceMinor = 5000; },
         QStringLiteral("New paid session • CZK") + nbsp + QStringLiteral("50")},
        {"pay", "Pay", [](ResultViewInputs& in) { in.qrUnitPriceMinor = 15000; },
         QStringLiteral("Pay · CZK") + nbsp + QStringLiteral("150 each")},
        {"pay", "Pay",
         [](ResultViewInputs& in) {
             in.qrUnitPriceMinor = 15000;
             // On cut paper one priced unit yields two prints, so the label says per 2 instead of
             // each. The amount itself is unchanged.
             in.cutPaper = true;
         },
         QStringLiteral("Pay · CZK") + nbsp + QStringLiteral("150 per 2")},
        {"retake", "Retake", [](ResultViewInputs&) {}, QStringLiteral("Retake")},
        {"print", "Print", [](ResultViewInputs& in) { in.qrUnitPriceMinor = 15000; },
         QStringLiteral("Print")},
    };
    for (const Row& row : rows) {
        ResultViewInputs inputs = freeResult();
        row.edit(inputs);
        EXPECT_EQ(ResultView(inputs).buttonLabel(
                      button(QString::fromUtf8(row.action), QString::fromUtf8(row.text)), context),
                  row.label);
    }
}

TEST_F(ResultViewRules, ActionsCallTheirOperationsAndAnUnknownOneNothing) {
    QStringList calls;
    // Builds a callback that adds its name to the shared list. The list is captured by reference,
    // so it must outlive the actions, and the order of the calls can be compared as well as their
    // number.
    const auto note = [&](const char* name) { return [&calls, name] { calls << name; }; };
    const ResultActions actions{
        .onPrintOrPay = note("printOrPay"),
        .onRetake = note("retake"),
        .onDone = note("done"),
        .onRetryUpload = note("retryUpload"),
        .onRegenerateAi = note("regenerateAi"),
        .onShowQr = note("qrDialog"),
        .onShowEmail = note("emailDialog"),
        .onActivity = note("activity"),
    };
    // Print and pay share one callback, as the screen state decides which of the two is meant.
    // Opening either dialog reports activity first, and the comparison checks that order too.
    const std::vector<std::pair<const char*, QStringList>> rows = {
        {"print", {"printOrPay"}},
        {"pay", {"printOrPay"}},
        {"retake", {"retake"}},
        {"done", {"done"}},
        {"show_qr", {"activity", "qrDialog"}},
        {"retry_upload", {"retryUpload"}},
        {"regenerate_ai", {"regenerateAi"}},
        {"send_email", {"activity", "emailDialog"}},
        {"dance", {}},
    };
    for (const auto& [action, expected] : rows) {
        // The list is shared by all rows, so without this a row would also see the calls of the
        // rows before it.
        calls.clear();
        handleResultAction(QString::fromUtf8(action), actions);
        EXPECT_EQ(calls, expected) << action;
    }
}

TEST_F(ResultViewRules, AQrPaymentDueDrawsThePaymentScreenAndAnUnknownButtonIsDrawn) {
    design::Json document = design::ScreenDesignConfig::defaults(u"en").json();
    // A colour set on the payment screen alone, so that the background tells which of the two
    // designs the view picked.
    document["payment"]["background"] = {{"type", "color"}, {"color", "#123456"}};
    document["sharing"]["buttons"].push_back(
        {{"id", "dance"},
         {"text", "Dance"},
         {"action", "dance"},
         {"box", {{"x", 10}, {"y", 10}, {"w", 100}, {"h", 50}}}});
    ResultViewInputs inputs = freeResult();
    inputs.design = design::ScreenDesignConfig::fromJson(document, u"en");
    // With no unit price the sharing design is used, although the document also describes a
    // payment screen.
    EXPECT_EQ(ResultView(inputs).designParts().background.color,
              inputs.design.sharing().background.color);
    const DesignedScreen sharing = ResultView(inputs).build(context);
    EXPECT_TRUE(std::any_of(sharing.elements.begin(), sharing.elements.end(),
                            [](const DesignedPositioned& element) {
                                return element.objectName == QStringLiteral("result-button-dance");
                            }));

    // The unit price by itself switches the view from the sharing design to the payment design.
    // The inputs are otherwise those used above.
    inputs.qrUnitPriceMinor = 15000;
    const ResultDesignParts paying = ResultView(inputs).designParts();
    EXPECT_EQ(paying.background.color, QStringLiteral("#123456"));
    EXPECT_TRUE(std::any_of(paying.buttons.begin(), paying.buttons.end(),
                            [](const design::ScreenButtonDesign& b) { return b.action == "pay"; }));
}

TEST_F(GuestResultScreenTest, TheSharingScreenShowsThePrintAndItsButtons) {
    // The view hides the e-mail button unless the event has e-mail on, so the event is created
    // with it.
    createEvent([](storage::EventSettingsUpdate& update) { update.emailEnabled = true; });
    GuestBoothScreen& screen = showFinished();
    EXPECT_EQ(screen.state().phaseView(), GuestPhaseView::result);
    // These are the ids of the designed buttons and not their actions: the button with id qr
    // carries the action show_qr.
    for (const char* id : {"print", "qr", "send_email", "retake", "done"}) {
        EXPECT_NE(resultButton(screen, QString::fromUtf8(id)), nullptr) << id;
    }
    // Not an AI layout: no AI redo.
    EXPECT_EQ(resultButton(screen, QStringLiteral("regenerate_ai")), nullptr);
    EXPECT_EQ(screen.stage().element(QStringLiteral("result-printer-problem")), nullptr);

    const QImage image = grabScreenshot(*navigator_, kScreen, QStringLiteral("guest"),
                                        QStringLiteral("result-sharing"));
    // The print's red photo fills the left of the preview box, contained in it.
    const QPoint inPhoto = screen.stage().viewPoint(
        screen.stage().element(QStringLiteral("result-preview")), QPointF(250, 460));
    EXPECT_TRUE(
        mivo::testing::sameColour(mivo::testing::colourAt(image, inPhoto), kPhotoColour, 24))
        << mivo::testing::colourAt(image, inPhoto).name().toStdString();
    EXPECT_FALSE(readQrCodes(image).empty());
}

TEST_F(GuestResultScreenTest, TheQrButtonOpensTheDialogWithTheCodesPage) {
    createEvent();
    GuestBoothScreen& screen = showFinished();
    // Taken before the dialog opens, so the code read from the screen is compared with the
    // session's own page.
    const QString page = *screen.state().session().downloadUrl;
    // The package's upload has ended (the code's page then works).
    ASSERT_TRUE(waitFor([&] { return !screen.state().session().uploading; }));
    tap(screen, QStringLiteral("qr"));
    ASSERT_TRUE(waitFor([&] { return qrDialog() != nullptr; }));
    GuestQrDialog* dialog = qrDialog();
    EXPECT_EQ(dialog->width(), GuestQrDialog::kWidth);
    // A session that has its link has nothing to retry, so the button is not created at all,
    // rather than created and disabled.
    EXPECT_EQ(dialog->findChild<QPushButton*>(QStringLiteral("guestQrRetry")), nullptr);
    EXPECT_EQ(dialog->findChild<QLabel*>(QStringLiteral("guestQrMessage"))->text(),
              screen.state().strings().guestPhotosReadyToDownload());

    const QImage image = grabScreenshot(*navigator_, kScreen, QStringLiteral("guest"),
                                        QStringLiteral("result-qr-dialog"));
    // The panel's place is translated into the navigator's coordinates, because the screenshot is
    // of the navigator. Reading that part alone keeps a code shown behind the dialog out of the
    // result, which must be exactly one.
    const QRect panel(dialog->findChild<QrCodePanel*>(QStringLiteral("guestQrCode"))
                          ->mapTo(navigator_.get(), QPoint(0, 0)),
                      QSize(260, 260));
    EXPECT_EQ(readQrCodes(image.copy(panel)), std::vector<std::string>({page.toStdString()}));

    QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("guestQrClose")),
                      Qt::LeftButton);
    EXPECT_TRUE(waitFor([&] { return qrDialog() == nullptr; }));
}

TEST_F(GuestResultScreenTest, DoneReturnsToTheStart) {
    createEvent();
    GuestBoothScreen& screen = showFinished();
    // The session is free and owes nothing, so done passes each check and goes back to the start,
    // which also clears the result photo.
    tap(screen, QStringLiteral("done"));
    ASSERT_TRUE(waitFor([&] { return screen.state().phase() == GuestBoothPhase::start; }));
    EXPECT_FALSE(screen.state().resultPhoto().has_value());
}

TEST_F(GuestResultScreenTest, TheQrDialogOffersARetryOnlyAfterAFailedUploadAndRunsIt) {
    // A plain widget serves as the home page: the dialog is tested on its own, with values that a
    // real session would pass through too quickly to catch.
    auto* home = new QWidget;
    navigator_ = std::make_unique<shell::Navigator>(home);
    navigator_->resize(kScreen);
    navigator_->show();
    const l10n::AppLocalizations& english = l10n::lookupAppLocalizations(u"en");
    struct Row {
        GuestQrDialogValues values;
        bool offersRetry;
    };
    const QString failed = english.guestDownloadUnavailable();
    // The rows differ from the first by one thing or two: an upload running, a link present, or no
    // message. Only a failure with none of these in its way offers the retry.
    for (const Row& row :
         {Row{{std::nullopt, failed, false}, true}, Row{{std::nullopt, failed, true}, false},
          Row{{QStringLiteral("https://x/f/1"), failed, false}, false},
          Row{{std::nullopt, std::nullopt, false}, false}}) {
        int retries = 0;
        auto shown = startTask(showGuestQrDialog(home, english, row.values, [&] { ++retries; }));
        ASSERT_TRUE(waitFor([&] { return qrDialog() != nullptr; }));
        GuestQrDialog* dialog = qrDialog();
        // Without a message the dialog falls back to its general subtitle, so the line is not left
        // blank.
        EXPECT_EQ(dialog->findChild<QLabel*>(QStringLiteral("guestQrMessage"))->text(),
                  row.values.downloadMessage.value_or(english.guestQrSubtitle()));
        auto* retry = dialog->findChild<QPushButton*>(QStringLiteral("guestQrRetry"));
        ASSERT_EQ(retry != nullptr, row.offersRetry);
        // Either button closes the dialog, and the task that shows it ends with it. A row without
        // a retry therefore has to click close, or waiting for the task below would not end.
        QTest::mouseClick(retry ? retry
                                : dialog->findChild<QPushButton*>(QStringLiteral("guestQrClose")),
                          Qt::LeftButton);
        shown.finish();
        // Closing must not count as a retry, so the rows without the button expect zero calls.
        EXPECT_EQ(retries, row.offersRetry ? 1 : 0);
    }
}

TEST_F(GuestResultScreenTest, TheQrPanelDrawsTheCodeOnWhiteElseTheSpinnerOrTheIcon) {
    const QString url = QStringLiteral("https://mivobox.example/f/abc123");
    // The second argument asks for the spinner, but a link takes precedence: the code is drawn
    // even while loading is set.
    QrCodePanel code(url, true, 260);
    EXPECT_EQ(readQrCodes(code.grab().toImage()), std::vector<std::string>({url.toStdString()}));
    // A pixel near the corner lies in the margin around the code. It has to be white, as scanners
    // need a light border to find the code.
    EXPECT_TRUE(mivo::testing::sameColour(code.grab().toImage().pixelColor(4, 4), Qt::white));

    // The spinner is the theme's red; the icon the dark of secondary text.
    const QImage loading = QrCodePanel(QString(), true, 260).grab().toImage();
    const QImage icon = QrCodePanel(QString(), false, 260).grab().toImage();
    icon.save(QString::fromStdString(
        mivo::testing::screenshotPath(QStringLiteral("guest"), QStringLiteral("qr-panel-icon"))
            .string()));
    const QColor red = shell::themeColors().primary;
    const QColor dark = shell::themeColors().onSurfaceVariant;
    // Of a 260 by 260 image, 67600 pixels, the spinner must colour more than about 67 and the icon
    // more than 3380. The thin spinner gets the lower limit. The zero checks show that the two are
    // not drawn together.
    EXPECT_GT(mivo::testing::shareOfColour(loading, loading.rect(), red, 40), 0.001);
    EXPECT_EQ(mivo::testing::shareOfColour(loading, loading.rect(), dark, 8), 0);
    EXPECT_GT(mivo::testing::shareOfColour(icon, icon.rect(), dark, 8), 0.05);
    EXPECT_EQ(mivo::testing::shareOfColour(icon, icon.rect(), red, 40), 0);
    EXPECT_TRUE(readQrCodes(icon).empty());
}

TEST_F(GuestResultScreenTest, AFailedPrintShowsTheMessageInItsFixedBox) {
    createEvent();
    GuestBoothScreen& screen = showFinished();
    // The flag is set straight on the session data, so the change has to be announced by hand. The
    // message is then looked up without waiting, which means the stage updates during the signal.
    screen.state().sessionData().printFailed = true;
    emit screen.state().changed();
    QGraphicsObject* message = screen.stage().element(QStringLiteral("result-printer-problem"));
    ASSERT_NE(message, nullptr);
    // 1280, 900 of the 1920 by 1080 canvas, which fills the stage (the whole 1280 by 720 screen
    // at two thirds, or less where the stage stands clear of the operator's button above the
    // recent strip).
    DesignedScreenStage& stage = screen.stage();
    // The canvas keeps its proportions, so the tighter side decides. A viewport of 1280 by 720
    // gives two thirds both ways; one of 1280 by 648 gives 0.6 from its height, although the width
    // would allow more.
    const double scale =
        std::min(stage.viewport()->width() / 1920.0, stage.viewport()->height() / 1080.0);
    EXPECT_NEAR(stage.scale(), scale, 0.01);
    const QPoint canvasLeft = stage.viewPoint(message, QPointF(-1280, -900));
    const QPoint topLeft =
        stage.viewport()->mapTo(navigator_.get(), stage.viewPoint(message, QPointF(0, 0)));
    const QPoint bottomRight =
        stage.viewport()->mapTo(navigator_.get(), stage.viewPoint(message, QPointF(420, 86)));
    const QPoint origin = stage.viewport()->mapTo(navigator_.get(), canvasLeft);
    EXPECT_NEAR(topLeft.x() - origin.x(), 1280 * scale, 2);
    EXPECT_NEAR(topLeft.y() - origin.y(), 900 * scale, 2);
    EXPECT_NEAR(bottomRight.x() - topLeft.x(), 420 * scale, 2);
    EXPECT_NEAR(bottomRight.y() - topLeft.y(), 86 * scale, 2);

    const QImage image = grabScreenshot(*navigator_, kScreen, QStringLiteral("guest"),
                                        QStringLiteral("result-printer-problem"));
    // Its white text stands inside the box, and nowhere below the buttons otherwise.
    const QRect box(topLeft, bottomRight);
    // At a scale of two thirds the box is about 280 by 57 pixels, so 2 percent is some 320 white
    // pixels. That is enough to show that text was drawn and not just an empty box.
    EXPECT_GT(mivo::testing::shareOfColour(image, box, Qt::white, 40), 0.02);
}

} // namespace
} // namespace mivo::guest
