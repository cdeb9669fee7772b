// Whole guest sessions through the booth's real peers, driven as a guest drives them: the start
// view, the countdowns and captures, the result, the print that lands in the DS620 queue, the
// package that devcloud serves under the download code, and the way back to start.
#include "app/design/print_layout_set.h"
#include "app/guest/ai_result_preview.h"
#include "app/guest/guest_e2e_booth.h"
#include "app/guest/stage/designed_button.h"
#include "app/guest/stage/designed_screen_stage.h"
#include "app/l10n/app_localizations.h"
#include "app/payments/screens/guest_order_dialog.h"
#include "app/shell/live_preview.h"
#include "core/hardware/print_log.h"
#include "devcloud/stored_zip.h"
#include "testing/qr_reader.h"
#include "testing/screenshots.h"

#include <QAbstractButton>
#include <QElapsedTimer>
#include <QFile>
#include <QGraphicsProxyWidget>
#include <QImage>
#include <QLabel>
#include <QTest>
#include <SQLiteCpp/Statement.h>
#include <algorithm>
#include <fstream>
#include <gtest/gtest.h>
#include <httplib.h>

namespace mivo::guest {
namespace {

namespace fs = std::filesystem;
using testing::GuestE2eBooth;

// Waits long enough for a loaded CI machine; a session itself takes a few seconds.
constexpr int kStepTimeoutMs = 30000;

std::string readWhole(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

// The page's two photos and the download code's QR element; its prints are cut.
design::NamedPrintLayout cutPairWithQr(const QString& background) {
    const auto photo = [](std::int64_t number, double y) {
        return design::PrintLayout::defaultPhotoElement().copyWith(
            {.id = QStringLiteral("photo-%1").arg(number),
             .x = 60,
             .y = y,
             .width = 960,
             .height = 520,
             .photoNumber = number});
    };
    const design::PrintLayoutElement qr({.id = QStringLiteral("qr"),
                                         .type = design::PrintLayoutElementType::qr,
                                         .x = 1200,
                                         .y = 350,
                                         .width = 500,
                                         .height = 500});
    const design::PhotoStyleMap styles =
        design::PhotoStyleMap().with(2, design::PhotoStyle({.backgroundPath = background}));
    return design::NamedPrintLayout(
        {.id = QStringLiteral("pair-qr"),
         .name = QStringLiteral("Pair"),
         .layout = design::PrintLayout({.width = 1800,
                                        .height = 1200,
                                        .elements = {photo(1, 60), photo(2, 620), qr},
                                        .photoStyles = styles}),
         .cutPaper = true});
}

class GuestSessionE2e : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!booth_.unavailable().empty()) {
            GTEST_SKIP() << booth_.unavailable();
        }
    }

    // A failure names the step it happened in (each step's trace) and keeps what the peers
    // saw.
    void TearDown() override {
        if (HasFailure() && booth_.unavailable().empty()) {
            std::cout << "---- guest-flow log\n"
                      << booth_.guestFlowLog() << "---- devcloud journal\n"
                      << booth_.cloudJournal() << "---- cupsd error log\n"
                      << booth_.cupsErrorLog() << "----\n";
        }
    }

    void step(const std::string& name) {
        trace_.reset();
        trace_.emplace(__FILE__, __LINE__, "step: " + name);
    }

    // Runs the event loop until the condition holds.
    static bool waitFor(const std::function<bool()>& condition, int timeoutMs = kStepTimeoutMs) {
        return QTest::qWaitFor(condition, timeoutMs);
    }

    // The screen has not changed for a moment.
    static bool settled(GuestBoothScreenState& state) {
        QElapsedTimer quiet;
        quiet.start();
        const QMetaObject::Connection changes = QObject::connect(
            &state, &GuestBoothScreenState::changed, &state, [&quiet] { quiet.restart(); });
        const bool calm = waitFor([&] { return quiet.elapsed() >= 300; });
        QObject::disconnect(changes);
        return calm;
    }

    // The event of both sessions: the layout, automatic printing of one copy, QR download, a
    // one-second countdown; edit changes it further.
    void createEvent(const std::function<void(storage::EventSettingsUpdate&)>& edit = {}) {
        storage::LocalBoothRepository& store = booth_.repository();
        store.events().createAndSelectEvent(
            {QStringLiteral("Wedding"), QStringLiteral("en"), true});
        storage::EventSettingsUpdate update;
        update.name = QStringLiteral("Wedding");
        update.language = QStringLiteral("en");
        update.autoPrintEnabled = true;
        update.autoPrintCopies = 1;
        update.qrEnabled = true;
        update.countdownSeconds = 1;
        if (edit) {
            edit(update);
        }
        store.events().updateCurrentEvent(update);
        const design::NamedPrintLayout layout = cutPairWithQr(booth_.backgroundPicture());
        store.events().updateCurrentLayoutSet(design::PrintLayoutSet({layout}, layout.id()));
    }

    // The start view once the booth is ready: the status line and the camera's frames.
    GuestBoothScreen& openReady(bool signedIn = true) {
        GuestBoothScreen& screen = booth_.openGuestScreen(signedIn);
        GuestBoothScreenState& state = screen.state();
        EXPECT_TRUE(waitFor([&] {
            return state.startEnabled() && state.statusText() == state.strings().guestReady() &&
                   livePreviewShows(screen);
        })) << state.statusText().toStdString();
        return screen;
    }

    static shell::LivePreview* livePreview(GuestBoothScreen& screen) {
        auto* proxy = qobject_cast<QGraphicsProxyWidget*>(
            screen.stage().element(QStringLiteral("live-preview")));
        return proxy ? qobject_cast<shell::LivePreview*>(proxy->widget()) : nullptr;
    }
    static bool livePreviewShows(GuestBoothScreen& screen) {
        shell::LivePreview* preview = livePreview(screen);
        return preview && !preview->state().image().isNull();
    }
    static AiResultPreview* resultPreview(GuestBoothScreen& screen) {
        auto* proxy = qobject_cast<QGraphicsProxyWidget*>(
            screen.stage().element(QStringLiteral("result-preview")));
        return proxy ? qobject_cast<AiResultPreview*>(proxy->widget()) : nullptr;
    }

    // Where a stage element stands in a grab of the navigator.
    QRect boxOf(GuestBoothScreen& screen, QGraphicsObject* item) {
        DesignedScreenStage& stage = screen.stage();
        const QRect inView = stage.mapFromScene(item->sceneBoundingRect()).boundingRect();
        return inView.translated(stage.viewport()->mapTo(&booth_.navigator(), QPoint(0, 0)));
    }

    QImage screenshot(const char* name) {
        return mivo::testing::grabScreenshot(booth_.navigator(), GuestE2eBooth::kScreen,
                                             QStringLiteral("guest"), QString::fromLatin1(name));
    }

    void tapElement(GuestBoothScreen& screen, const QString& name) {
        QGraphicsObject* element = screen.stage().element(name);
        ASSERT_NE(element, nullptr) << name.toStdString();
        QTest::mouseClick(screen.stage().viewport(), Qt::LeftButton, {},
                          screen.stage().viewCentre(element));
    }

    // The live view shows the camera's scene: its upper band (clear of the countdown in the
    // middle) is the camera's colour.
    void expectCameraColourIn(const QImage& image, const QRect& box) {
        const QPoint upper(box.left() + box.width() / 8, box.top() + box.height() / 8);
        const QColor shown = image.pixelColor(upper);
        EXPECT_TRUE(mivo::testing::sameColour(shown, GuestE2eBooth::kCameraColour, 16))
            << shown.name().toStdString();
    }

    std::string storedColumn(const QString& photoId, const char* column) {
        SQLite::Database database = booth_.store().inspect();
        SQLite::Statement query(database,
                                std::string("select ") + column + " from photos where id = ?");
        query.bind(1, photoId.toStdString());
        return query.executeStep() ? query.getColumn(0).getString() : std::string();
    }

    // The package devcloud keeps under the code: its entries by name.
    std::map<std::string, std::string> packageOf(const std::string& code) {
        const devcloud::Json document =
            booth_.control("GET", "document?path=photoDownloads/" + code);
        const std::string url = document.value("fields", devcloud::Json::object())
                                    .value("downloadUrl", devcloud::Json::object())
                                    .value("stringValue", "");
        EXPECT_TRUE(url.rfind(booth_.publicSite(), 0) == 0) << document.dump();
        httplib::Client client(booth_.publicSite());
        const auto answer =
            client.Get(url.substr(std::min(url.size(), booth_.publicSite().size())));
        std::map<std::string, std::string> entries;
        if (!answer || answer->status != 200) {
            ADD_FAILURE() << "the package did not download from " << url;
            return entries;
        }
        const auto zip = devcloud::readStoredZip(answer->body);
        EXPECT_TRUE(zip.has_value()) << "the package is no zip";
        for (const devcloud::ZipEntry& entry : zip.value_or(std::vector<devcloud::ZipEntry>{})) {
            entries[entry.name] = entry.content;
        }
        return entries;
    }

    GuestE2eBooth booth_;
    std::optional<::testing::ScopedTrace> trace_;
};

TEST_F(GuestSessionE2e, FreeSession) {
    step("start view");
    createEvent();
    GuestBoothScreen& screen = openReady();
    GuestBoothScreenState& state = screen.state();
    const l10n::AppLocalizations& texts = state.strings();
    ASSERT_EQ(state.statusText(), texts.guestReady());
    ASSERT_EQ(texts.guestReady(), QStringLiteral("Booth is ready"));
    QTest::qWait(200);
    const QImage start = screenshot("e2e-start");
    expectCameraColourIn(start,
                         boxOf(screen, screen.stage().element(QStringLiteral("live-preview"))));

    step("start and countdown");
    std::vector<GuestBoothPhase> phases;
    QObject::connect(&state, &GuestBoothScreenState::changed, &state, [&] {
        if (phases.empty() || phases.back() != state.phase()) {
            phases.push_back(state.phase());
        }
    });
    tapElement(screen, QStringLiteral("guest-start-button"));
    ASSERT_TRUE(waitFor([&] { return state.phase() == GuestBoothPhase::countdown; }))
        << guestBoothPhaseText(state.phase()).toStdString();
    const QImage countdown = screenshot("e2e-countdown");
    // The shutter comes half a second into the countdown; a grab that a loaded machine made after
    // it shows the capture instead, whose view is not the countdown's.
    if (state.phase() == GuestBoothPhase::countdown) {
        QGraphicsObject* view = screen.stage().element(QStringLiteral("live-preview"));
        ASSERT_NE(view, nullptr);
        expectCameraColourIn(countdown, boxOf(screen, view));
    }

    step("captures to the result");
    ASSERT_TRUE(waitFor([&] { return state.phase() == GuestBoothPhase::result && !state.busy(); }))
        << guestBoothPhaseText(state.phase()).toStdString();
    const std::vector<GuestBoothPhase> road{GuestBoothPhase::countdown,  GuestBoothPhase::capturing,
                                            GuestBoothPhase::countdown,  GuestBoothPhase::capturing,
                                            GuestBoothPhase::processing, GuestBoothPhase::result};
    EXPECT_NE(std::search(phases.begin(), phases.end(), road.begin(), road.end()), phases.end());
    ASSERT_EQ(state.session().capturedPhotos.size(), 2U);
    ASSERT_TRUE(state.session().downloadCode.has_value());
    ASSERT_TRUE(state.session().resultRecord.has_value());
    const std::string code = state.session().downloadCode->toStdString();
    const std::string page = booth_.publicSite() + "/f/" + code;
    EXPECT_EQ(state.session().downloadUrl, QString::fromStdString(page));
    ASSERT_TRUE(waitFor([&] {
        AiResultPreview* preview = resultPreview(screen);
        return preview && !preview->shownImage().isNull();
    }));

    step("automatic print in the DS620 queue");
    const fs::path output = booth_.cupsd().outputFile("DP-DS620");
    ASSERT_TRUE(waitFor(
        [&] { return fs::exists(output) && fs::file_size(output) > 8 && !state.printing(); }));
    EXPECT_FALSE(state.session().printFailed);
    const std::string printed = readWhole(output);
    ASSERT_EQ(printed.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
    const QImage sheet = QImage::fromData(reinterpret_cast<const uchar*>(printed.data()),
                                          int(printed.size()), "PNG");
    ASSERT_FALSE(sheet.isNull());
    const std::vector<std::string> codes = mivo::testing::readQrCodes(sheet);
    ASSERT_FALSE(codes.empty()) << "no QR code on the printed sheet";
    for (const std::string& text : codes) {
        EXPECT_EQ(text, page);
    }

    step("result");
    const QImage result = screenshot("e2e-result");
    // The result shows the composed print, whose QR code leads to the same page.
    const QRect shown = boxOf(screen, screen.stage().element(QStringLiteral("result-preview")));
    EXPECT_EQ(mivo::testing::readQrCodes(result.copy(shown)), std::vector<std::string>{page});

    step("upload to devcloud");
    ASSERT_TRUE(waitFor([&] { return !state.session().uploading; }));
    const QString photoId = state.session().resultRecord->photoId;
    EXPECT_EQ(storedColumn(photoId, "kind"), "print_layout");
    EXPECT_EQ(storedColumn(photoId, "upload_status"), "uploaded");
    EXPECT_EQ(storedColumn(photoId, "download_url"), page);
    httplib::Client client(booth_.publicSite());
    const auto served = client.Get("/f/" + code);
    ASSERT_TRUE(served);
    EXPECT_EQ(served->status, 200) << served->body;
    const std::map<std::string, std::string> package = packageOf(code);
    for (const char* name :
         {"photos/photo-01.jpg", "photos/photo-02.jpg", "final-print-layout.png"}) {
        EXPECT_TRUE(package.count(name)) << name;
    }
    if (package.count("photos/photo-02.jpg") && package.count("photos/photo-01.jpg")) {
        // Photo 2 is the worker's, which put the background picture in; photo 1 is the camera's.
        const std::string background = readWhole(booth_.backgroundPicture().toStdString());
        EXPECT_EQ(package.at("photos/photo-02.jpg"), background);
        const std::string& first = package.at("photos/photo-01.jpg");
        const QImage camera = QImage::fromData(reinterpret_cast<const uchar*>(first.data()),
                                               int(first.size()), "JPEG");
        ASSERT_FALSE(camera.isNull());
        EXPECT_TRUE(
            mivo::testing::sameColour(camera.pixelColor(10, 10), GuestE2eBooth::kCameraColour, 16))
            << camera.pixelColor(10, 10).name().toStdString();
    }

    step("done");
    ASSERT_TRUE(settled(state));
    tapElement(screen, QStringLiteral("result-button-done"));
    ASSERT_TRUE(waitFor([&] {
        return state.phase() == GuestBoothPhase::start && state.statusText() == texts.guestReady();
    })) << state.statusText().toStdString();
}

TEST_F(GuestSessionE2e, TerminalPaidSession) {
    step("start view of a terminal-charged event");
    const std::string printLog = nativecore::hardware::printLogPath().string();
    // The core's print log is the process's: this session's lines come after its start.
    const std::size_t logStart = readWhole(printLog).size();
    const auto printLogOfSession = [&] {
        const std::string log = readWhole(printLog);
        return log.size() > logStart ? log.substr(logStart) : std::string();
    };
    createEvent([](storage::EventSettingsUpdate& update) {
        update.qrPayment =
            payments::EventQrPayment({.mode = payments::EventPaymentMode::paid,
                                      .method = payments::EventPaymentMethod::terminal});
        // Two sheets, were the event's own copies printed instead of the order's.
        update.autoPrintCopies = 4;
    });
    // The reader waits for the guest's card until the screenshot of the payment phase is taken.
    booth_.terminal().setScenario(mivo::testing::TerminalSimulator::Scenario::waitForCard);
    // On a signed-in booth a terminal-charged event is a QR order paid at the terminal on the
    // result; the order before the session is the booth's without a sign-in.
    GuestBoothScreen& screen = openReady(false);
    GuestBoothScreenState& state = screen.state();
    ASSERT_TRUE(state.startPriceMinor().has_value());

    step("order of 2 prints");
    tapElement(screen, QStringLiteral("guest-start-button"));
    payments::GuestOrderDialog* order = nullptr;
    ASSERT_TRUE(waitFor([&] {
        for (QDialog* dialog : booth_.navigator().dialogs()) {
            order = order ? order : qobject_cast<payments::GuestOrderDialog*>(dialog);
        }
        return order != nullptr;
    })) << guestBoothPhaseText(state.phase()).toStdString()
        << " " << state.statusText().toStdString();
    // Cut sheets come in pairs: the first step of the order is already 2 prints.
    EXPECT_TRUE(order->state().cutPaper());
    EXPECT_EQ(order->findChild<QLabel*>(QStringLiteral("order-copies"))->text(),
              QStringLiteral("2"));
    const QString total = order->findChild<QLabel*>(QStringLiteral("order-total"))->text();
    EXPECT_FALSE(total.isEmpty());
    QTest::mouseClick(order->findChild<QAbstractButton*>(QStringLiteral("order-pay")),
                      Qt::LeftButton);

    step("payment phase");
    ASSERT_TRUE(waitFor([&] { return state.phase() == GuestBoothPhase::payment; }))
        << guestBoothPhaseText(state.phase()).toStdString();
    std::string request;
    ASSERT_TRUE(waitFor([&] {
        for (const std::string& line : booth_.terminal().received()) {
            request = line.starts_with("D,REQ,") ? line : request;
        }
        return !request.empty();
    }));
    screenshot("e2e-payment");
    QWidget* view = booth_.navigator().findChild<QWidget*>(QStringLiteral("guestPaymentView"));
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(view->isVisible());
    // The payment view asks for the order's total.
    EXPECT_EQ(view->findChild<QLabel*>(QStringLiteral("payment-view-price"))->text(), total);

    step("termsim approves");
    // The guest's card: the asked amount approved.
    const std::string amount = request.substr(6, request.rfind(',') - 6);
    booth_.terminal().sendLine("d,STATUS,RESULT,1," + amount);
    ASSERT_TRUE(waitFor([&] { return state.phase() == GuestBoothPhase::countdown; }))
        << guestBoothPhaseText(state.phase()).toStdString() << " "
        << state.statusText().toStdString();

    step("captures to the result");
    ASSERT_TRUE(waitFor([&] { return state.phase() == GuestBoothPhase::result && !state.busy(); }))
        << guestBoothPhaseText(state.phase()).toStdString();
    EXPECT_EQ(state.charge().mode, ChargeMode::terminal);

    step("the order's prints in the queue, then the vend's completion");
    const fs::path output = booth_.cupsd().outputFile("DP-DS620");
    const auto submitted = [&] {
        return printLogOfSession().find("Print submitted for printer 'DP-DS620'") !=
               std::string::npos;
    };
    const auto completionSent = [&] {
        const std::vector<std::string> lines = booth_.terminal().received();
        return std::find(lines.begin(), lines.end(), "D,END") != lines.end();
    };
    bool submittedBeforeCompletion = false;
    ASSERT_TRUE(waitFor([&] {
        if (!completionSent()) {
            return false;
        }
        // Seen at the first sight of the completion: the printer had accepted the job.
        submittedBeforeCompletion = submitted();
        return true;
    })) << "no completion reached the terminal";
    EXPECT_TRUE(submittedBeforeCompletion);
    ASSERT_TRUE(waitFor([&] { return fs::exists(output) && fs::file_size(output) > 8; }));
    EXPECT_EQ(readWhole(output).substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
    // One cut sheet carries the order's two prints: one job.
    const std::string log = printLogOfSession();
    std::size_t jobs = 0;
    for (std::size_t at = log.find("Print submitted"); at != std::string::npos;
         at = log.find("Print submitted", at + 1)) {
        ++jobs;
    }
    EXPECT_EQ(jobs, 1U) << log;

    step("payment journal");
    ASSERT_TRUE(waitFor([&] { return !state.awaitingDelivery(); }));
    // The terminal's idle line after the completion closes the payment.
    std::vector<payments::PaymentTransaction> journal;
    ASSERT_TRUE(waitFor([&] {
        journal = booth_.payments().store().loadJournal();
        return !journal.empty() && payments::isClosed(journal.back().stage);
    })) << (journal.empty() ? "no journal" : payments::memberName(journal.back().stage));
    EXPECT_EQ(journal.back().stage, payments::PaymentJournalStage::completed)
        << payments::memberName(journal.back().stage);
    EXPECT_EQ(journal.back().printCopies, 2);
    EXPECT_TRUE(journal.back().cutPaper);

    step("a new paid session offered again");
    // The result offers the next paid session once the terminal can take a payment again.
    ASSERT_TRUE(waitFor([&] {
        QGraphicsObject* retake = screen.stage().element(QStringLiteral("result-button-retake"));
        return retake && retake->acceptedMouseButtons() == Qt::LeftButton;
    }));

    step("done");
    // The completion's answer rebuilds the result once more, and a tap on a button that a rebuild
    // replaces before the tap runs is dropped: the guest taps the settled screen.
    ASSERT_TRUE(settled(state));
    tapElement(screen, QStringLiteral("result-button-done"));
    ASSERT_TRUE(waitFor([&] { return state.phase() == GuestBoothPhase::start; }))
        << state.statusText().toStdString();
}

} // namespace
} // namespace mivo::guest
