// Many guest sessions in a row on the booth among its real peers (the end-to-end booth: the real
// native core with the fake camera, the private cupsd's DS620 queue, the devcloud program, the
// card terminal simulator and the fake background worker), driven as guests drive the screen of a
// signed-in operator: sessions printed automatically and uploaded, every tenth paid at the card
// terminal (the event charges there for the session's QR order: the guest orders the prints on
// the result and pays at the reader, which prints them with the download page's code), every
// twentieth with the camera's USB connection lost once during the countdown, and devcloud stopped
// for two sessions in the middle, whose packages the console's upload queue sends once it is back.
// At the end the payment journal holds each paid session's payment, completed once.
//
// After every session the process's open files, lasting threads, child processes and the live
// objects under the screen's root are back at their count after the first session. Every 50
// sessions, and at the end, a whole sample (with memory, the store's rows and the files of the
// event folders) goes to the build's soak folder as a CSV and a plot. MIVO_SOAK_SESSIONS sets the
// number of sessions (1000 unless told).
#include "app/admin/print_copies_dialog.h"
#include "app/cloud/cloud_upload_auth.h"
#include "app/cloud/offline_upload_sync_controller.h"
#include "app/design/print_layout_set.h"
#include "app/guest/guest_e2e_booth.h"
#include "app/guest/guest_session_upload.h"
#include "app/guest/stage/designed_screen_stage.h"
#include "app/l10n/app_localizations.h"
#include "app/payments/screens/terminal_payment_dialog.h"
#include "app/shell/live_preview.h"
#include "core/hardware/print_log.h"
#include "testing/qr_reader.h"
#include "testing/run_task.h"
#include "testing/soak/soak_record.h"
#include "testing/soak/soak_sample.h"

#include <QAbstractButton>
#include <QDialog>
#include <QGraphicsProxyWidget>
#include <QImage>
#include <QLabel>
#include <QTest>
#include <SQLiteCpp/SQLiteCpp.h>
#include <chrono>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <nlohmann/json.hpp>
#include <set>

namespace mivo::guest {
namespace {

namespace fs = std::filesystem;
using testing::GuestE2eBooth;
using Clock = std::chrono::steady_clock;

constexpr int kStepTimeoutMs = 60000;
constexpr int kSampleEvery = 50;
constexpr int kCameraDropEvery = 20;
constexpr int kPaidEvery = 10;
// A print's price at the terminal: "150.00" in the vend request.
constexpr std::int64_t kPaidPriceMinor = 15000;
// The fake camera's reply to the next shot once the trigger file appears: gphoto2 loses the
// device and ends, as it does when the cable is pulled.
constexpr char kCableTrigger[] = "usb-cable-pulled";

int sessionsToRun() {
    const QByteArray given = qgetenv("MIVO_SOAK_SESSIONS");
    bool ok = false;
    const int sessions = given.toInt(&ok);
    return ok && sessions > 0 ? sessions : 1000;
}

std::string readWhole(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

// Two photos, the second with the background picture put in by the worker, and the download
// code's QR element, on a cut page.
design::NamedPrintLayout soakLayout(const QString& background) {
    std::vector<design::PrintLayoutElement> elements;
    for (const std::int64_t number : {1, 2}) {
        elements.push_back(design::PrintLayout::defaultPhotoElement().copyWith(
            {.id = QStringLiteral("photo-%1").arg(number),
             .x = 60,
             .y = number == 1 ? 60.0 : 620.0,
             .width = 960,
             .height = 520,
             .photoNumber = number}));
    }
    elements.push_back(design::PrintLayoutElement({.id = QStringLiteral("qr"),
                                                   .type = design::PrintLayoutElementType::qr,
                                                   .x = 1200,
                                                   .y = 350,
                                                   .width = 500,
                                                   .height = 500}));
    return design::NamedPrintLayout(
        {.id = QStringLiteral("soak-pair"),
         .name = QStringLiteral("Pair"),
         .layout =
             design::PrintLayout({.width = 1800,
                                  .height = 1200,
                                  .elements = elements,
                                  .photoStyles = design::PhotoStyleMap().with(
                                      2, design::PhotoStyle({.backgroundPath = background}))}),
         .cutPaper = true});
}

// What the checks after each session compare: the counts that must not creep.
struct SteadyCounts {
    int openFiles = 0;
    int lastingThreads = 0;
    int children = 0;
    int liveObjects = 0;
    std::map<std::string, int> threadNames;
    std::map<std::string, int> childNames;

    bool operator==(const SteadyCounts& other) const {
        return openFiles == other.openFiles && lastingThreads == other.lastingThreads &&
               children == other.children && liveObjects == other.liveObjects;
    }
};

std::string describe(const SteadyCounts& counts) {
    std::string text = "files=" + std::to_string(counts.openFiles) +
                       " threads=" + std::to_string(counts.lastingThreads) +
                       " children=" + std::to_string(counts.children) +
                       " objects=" + std::to_string(counts.liveObjects) + " [";
    for (const auto& [name, count] : counts.threadNames) {
        text += name + ":" + std::to_string(count) + " ";
    }
    text += "] children [";
    for (const auto& [name, count] : counts.childNames) {
        text += name + ":" + std::to_string(count) + " ";
    }
    return text + "]";
}

struct Session {
    int number = 0;
    bool paid = false;
    bool cameraDrop = false;
    bool offline = false;
    std::string code;
    // The photos' paths go to a file beside the CSV (a thousand sessions' records would sit in
    // the process whose memory the run measures).
};

class GuestSoak : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!booth_.unavailable().empty()) {
            GTEST_SKIP() << booth_.unavailable();
        }
    }
    void TearDown() override {
        if (HasFailure() && booth_.unavailable().empty()) {
            std::cout << "---- guest-flow log (last 200 lines)\n"
                      << lastLines(booth_.guestFlowLog(), 200) << "---- cupsd error log\n"
                      << booth_.cupsErrorLog() << "----\n";
        }
    }

    static std::string lastLines(const std::string& text, int count) {
        std::string::size_type at = text.size();
        for (int line = 0; line <= count && at != std::string::npos && at > 0; ++line) {
            at = text.rfind('\n', at - 1);
        }
        return at == std::string::npos ? text : text.substr(at + 1);
    }

    static bool waitFor(const std::function<bool()>& condition, int timeoutMs = kStepTimeoutMs) {
        return QTest::qWaitFor(condition, timeoutMs);
    }

    // The print jobs the core's print log tells from the given length of it on (the log is the
    // process's and only grows).
    static std::size_t printLogLength() {
        std::error_code error;
        const std::uintmax_t size = fs::file_size(nativecore::hardware::printLogPath(), error);
        return error ? 0 : std::size_t(size);
    }
    static std::size_t printJobsSince(std::size_t length) {
        const std::string log = readWhole(nativecore::hardware::printLogPath());
        std::size_t jobs = 0;
        for (std::size_t at = log.find("Print submitted", std::min(length, log.size()));
             at != std::string::npos; at = log.find("Print submitted", at + 1)) {
            ++jobs;
        }
        return jobs;
    }

    // The event of every session: automatic printing of one copy, QR download, a one-second
    // countdown.
    void createEvent() {
        storage::LocalBoothRepository& store = booth_.repository();
        store.events().createAndSelectEvent({QStringLiteral("Soak"), QStringLiteral("en"), true});
        saveEvent(false);
        const design::NamedPrintLayout layout = soakLayout(booth_.backgroundPicture());
        store.events().updateCurrentLayoutSet(design::PrintLayoutSet({layout}, layout.id()));
    }
    // Charged: the event takes the price of each print of the session's QR order at the card
    // terminal.
    void saveEvent(bool charged) {
        storage::EventSettingsUpdate event;
        event.name = QStringLiteral("Soak");
        event.language = QStringLiteral("en");
        event.autoPrintEnabled = true;
        event.autoPrintCopies = 1;
        event.qrEnabled = true;
        event.countdownSeconds = 1;
        if (charged) {
            event.qrPayment =
                payments::EventQrPayment({.mode = payments::EventPaymentMode::paid,
                                          .priceMinor = kPaidPriceMinor,
                                          .method = payments::EventPaymentMethod::terminal});
        }
        booth_.repository().events().updateCurrentEvent(event);
    }
    // The operator changes the event between sessions; the start view takes the settings as it
    // does when the operator menu closes.
    void chargeEvent(bool charged) {
        saveEvent(charged);
        GuestBoothScreenState& state = screen_->state();
        ASSERT_TRUE(mivo::testing::runTask(state.loadAdminSnapshot()).has_value());
        // A charged event's start view prices its layouts.
        ASSERT_EQ(state.showsLayoutPrices(), charged);
    }

    template <typename Dialog>
    Dialog* openDialog() {
        for (QDialog* dialog : booth_.navigator().dialogs()) {
            if (auto* found = qobject_cast<Dialog*>(dialog)) {
                return found;
            }
        }
        return nullptr;
    }
    // What the booth sent the terminal since the given count of its lines, that start so.
    std::vector<std::string> terminalLinesSince(std::size_t heard, std::string_view start) {
        const std::vector<std::string> lines = booth_.terminal().received();
        std::vector<std::string> found;
        for (std::size_t at = heard; at < lines.size(); ++at) {
            if (lines[at].starts_with(start)) {
                found.push_back(lines[at]);
            }
        }
        return found;
    }
    // The journal's payments by id: every stage each went through, in order.
    std::map<std::string, std::vector<payments::PaymentTransaction>> paymentsById() {
        std::map<std::string, std::vector<payments::PaymentTransaction>> byId;
        for (const payments::PaymentTransaction& line : booth_.payments().store().loadJournal()) {
            byId[line.id].push_back(line);
        }
        return byId;
    }

    // The fake camera loses its USB connection at its next shot once the trigger file is there
    // (the capture then recovers the camera for that photo); the reply is part of its scenario
    // from the first gphoto2 run on.
    static fs::path cameraFolder() {
        return fs::path(qgetenv("TARNWELL_GPHOTO_DIR").toStdString()) / "bin";
    }
    static void armCableTrigger() {
        const fs::path scenarioFile = cameraFolder() / "fake-gphoto2.json";
        nlohmann::json scenario = nlohmann::json::parse(readWhole(scenarioFile));
        scenario["shell"]["replies"] = nlohmann::json::array({{
            {"command", "capture-image-and-download"},
            {"stderr", "*** Error (-52: 'Could not find the requested device on the USB port') "
                       "***\n"},
            {"exit", 1},
            {"trigger_file", kCableTrigger},
        }});
        std::ofstream(scenarioFile, std::ios::trunc) << scenario.dump(2);
    }
    static void pullCable() { std::ofstream(cameraFolder() / kCableTrigger) << "pulled"; }

    static shell::LivePreview* livePreview(GuestBoothScreen& screen) {
        auto* proxy = qobject_cast<QGraphicsProxyWidget*>(
            screen.stage().element(QStringLiteral("live-preview")));
        return proxy ? qobject_cast<shell::LivePreview*>(proxy->widget()) : nullptr;
    }
    bool ready() {
        GuestBoothScreenState& state = screen_->state();
        shell::LivePreview* preview = livePreview(*screen_);
        return state.phase() == GuestBoothPhase::start && state.startEnabled() &&
               state.statusText() == state.strings().guestReady() && preview &&
               !preview->state().image().isNull();
    }
    // What the screen shows, for a failure.
    std::string shown() {
        const GuestBoothScreenState& state = screen_->state();
        shell::LivePreview* preview = livePreview(*screen_);
        return "phase " + guestBoothPhaseText(state.phase()).toStdString() + ", status \"" +
               state.statusText().toStdString() + "\", start " +
               (state.startEnabled() ? "enabled" : "disabled") + ", live view " +
               (preview && !preview->state().image().isNull() ? "shown" : "empty");
    }
    void tapElement(const QString& name) {
        QGraphicsObject* element = screen_->stage().element(name);
        ASSERT_NE(element, nullptr) << name.toStdString();
        QTest::mouseClick(screen_->stage().viewport(), Qt::LeftButton, {},
                          screen_->stage().viewCentre(element));
    }
    // Nothing of the last session runs on: its upload and print are done.
    bool settled() {
        const GuestBoothScreenState& state = screen_->state();
        return GuestSessionUpload::runningSteps() == 0 && !state.printing() && !state.busy() &&
               !state.session().uploading;
    }
    SteadyCounts steadyCounts() {
        const soak::ProcessSample process = soak::sampleProcess(::getpid());
        SteadyCounts counts;
        counts.children = process.children;
        counts.threadNames = process.threadNames;
        counts.childNames = process.childNames;
        // Qt's pools start threads as the work needs them and let idle ones go after half a
        // minute; those come and go with the work and are not the booth's to keep, nor is the
        // eventfd of the event dispatcher each of them holds.
        const auto found = process.threadNames.find("Thread (pooled)");
        const int pooled = found == process.threadNames.end() ? 0 : found->second;
        counts.lastingThreads = process.threads - pooled;
        counts.openFiles = process.openFiles - pooled;
        counts.liveObjects = soak::liveObjectsUnder(booth_.navigator());
        return counts;
    }

    // The counts once they have stayed the same for two seconds: the kept-alive connections of
    // the last uploads (devcloud closes them after one idle second here) are gone by then.
    SteadyCounts quietCounts() {
        SteadyCounts last = steadyCounts();
        Clock::time_point since = Clock::now();
        const Clock::time_point deadline = since + std::chrono::seconds(30);
        while (Clock::now() - since < std::chrono::seconds(2) && Clock::now() < deadline) {
            QTest::qWait(200);
            const SteadyCounts now = steadyCounts();
            if (!(now == last)) {
                last = now;
                since = Clock::now();
            }
        }
        return last;
    }

    soak::SoakTargets targets() {
        soak::SoakTargets targets;
        targets.root = &booth_.navigator();
        targets.database = booth_.store().databasePath();
        targets.folders = {{"events", booth_.repository().eventsRoot()},
                           {"payments", booth_.paymentsFolder()}};
        return targets;
    }
    void sample(int sessions) {
        const double elapsed = std::chrono::duration<double>(Clock::now() - started_).count();
        record_.add(soak::takeSample(sessions, elapsed, targets()));
        record_.writeCsv(csvFile());
    }
    fs::path csvFile() const {
        return soak::soakOutputFolder() / ("guest-sessions-" + std::to_string(total_) + ".csv");
    }
    // Every photo the sessions took, a line each: the session's number, a tab, the path.
    fs::path photoListFile() const {
        return soak::soakOutputFolder() /
               ("guest-sessions-" + std::to_string(total_) + "-photos.txt");
    }

    // The uploads devcloud received since the last look: the successful ones per download code.
    void collectUploads() {
        const devcloud::Json journal = booth_.control("GET", "journal");
        for (const devcloud::Json& entry : journal.value("entries", devcloud::Json::array())) {
            if (entry.value("method", "") != "POST" ||
                entry.value("target", "").find("/uploadBoothPhoto") == std::string::npos ||
                entry.value("status", 0) != 200) {
                continue;
            }
            // The package's call is JSON (the zip went to the object storage before it); a
            // photo's is a multipart form.
            // A package's "begin" only books the object path; its "finalize" delivers it.
            const devcloud::Json body =
                devcloud::Json::parse(entry.value("body", ""), nullptr, false);
            if (body.is_object() && body.value("action", "") == "begin") {
                continue;
            }
            std::string code;
            for (const devcloud::Json& part : entry.value("parts", devcloud::Json::array())) {
                if (part.value("name", "") == "downloadCode") {
                    code = part.value("value", "");
                }
            }
            if (code.empty() && body.is_object()) {
                code = body.value("downloadCode", "");
            }
            if (!code.empty()) {
                ++uploadsByCode_[code];
            }
        }
        booth_.control("DELETE", "journal");
    }

    // One guest from the start view back to it. Failures name the session and the step.
    void runSession(Session& session) {
        GuestBoothScreenState& state = screen_->state();
        const std::string page = booth_.publicSite() + "/f/";
        SCOPED_TRACE("session " + std::to_string(session.number) + (session.paid ? " (paid)" : "") +
                     (session.cameraDrop ? " (camera drop)" : "") +
                     (session.offline ? " (devcloud down)" : ""));
        ASSERT_TRUE(waitFor([&] { return ready(); })) << "step: start view; " << shown();
        const std::size_t printLogStart = printLogLength();
        tapElement(QStringLiteral("guest-start-button"));
        // Now and then a tap on start is not taken; the guest taps again. What lay under the tap
        // is told, and the count of such taps is part of the run's summary.
        if (!waitFor([&] { return state.phase() != GuestBoothPhase::start; }, 3000)) {
            QGraphicsObject* start = screen_->stage().element(QStringLiteral("guest-start-button"));
            QGraphicsItem* under =
                start ? screen_->stage().itemAt(screen_->stage().viewCentre(start)) : nullptr;
            QGraphicsObject* object = under ? under->toGraphicsObject() : nullptr;
            std::cout << "soak: session " << session.number
                      << ": the tap on start was not taken (under it: "
                      << (object ? object->objectName().toStdString() : std::string("-"))
                      << (under == start ? ", the button itself" : "") << "; " << shown()
                      << "); tapped again\n";
            ++lostStartTaps_;
            tapElement(QStringLiteral("guest-start-button"));
        }
        ASSERT_TRUE(waitFor([&] { return state.phase() == GuestBoothPhase::countdown; }))
            << "step: countdown; " << guestBoothPhaseText(state.phase()).toStdString();
        if (session.cameraDrop) {
            pullCable();
        }
        ASSERT_TRUE(waitFor([&] {
            if (state.phase() == GuestBoothPhase::captureError) {
                return true;
            }
            return state.phase() == GuestBoothPhase::result && !state.busy();
        })) << "step: captures; "
            << guestBoothPhaseText(state.phase()).toStdString();
        ASSERT_EQ(state.phase(), GuestBoothPhase::result)
            << "step: captures ended in the capture failure view";
        ASSERT_EQ(state.session().capturedPhotos.size(), 2U);
        ASSERT_TRUE(state.session().downloadCode.has_value());
        session.code = state.session().downloadCode->toStdString();
        {
            std::ofstream photos(photoListFile(), std::ios::app);
            for (const auto& [number, photo] : state.session().capturedPhotos) {
                photos << session.number << '\t' << photo.path().toStdString() << '\n';
            }
            ASSERT_TRUE(photos.good()) << "cannot write " << photoListFile();
        }
        if (session.paid) {
            payAtTerminal();
            if (HasFatalFailure()) {
                return;
            }
        }

        // The print of this session, told by its download code on the sheet.
        const fs::path output = booth_.cupsd().outputFile("DP-DS620");
        const std::vector<std::string> expected{page + session.code};
        ASSERT_TRUE(waitFor(
            [&] {
                if (state.printing() || !fs::exists(output)) {
                    return false;
                }
                const QImage sheet(QString::fromStdString(output.string()), "PNG");
                return !sheet.isNull() && mivo::testing::readQrCodes(sheet) == expected;
            },
            kStepTimeoutMs))
            << "step: the print in the DS620 queue";
        EXPECT_FALSE(state.session().printFailed);

        ASSERT_TRUE(waitFor([&] { return !state.session().uploading; })) << "step: upload";
        ASSERT_NE(screen_->stage().element(QStringLiteral("result-button-done")), nullptr);
        tapElement(QStringLiteral("result-button-done"));
        ASSERT_TRUE(waitFor([&] { return ready(); })) << "step: back to start; " << shown();
        // One job: the automatic print, or the paid order's two prints on its cut sheet.
        EXPECT_EQ(printJobsSince(printLogStart), 1U) << "print jobs of the session";
    }

    // The guest of a paid session orders the prints on the result, and pays them at the reader.
    void payAtTerminal() {
        GuestBoothScreenState& state = screen_->state();
        DesignedScreenStage& stage = screen_->stage();
        // Due: the result offers the payment, no way out, and no code a phone could read.
        ASSERT_TRUE(waitFor([&] { return stage.element(QStringLiteral("result-button-pay")); }))
            << "step: the result's pay button";
        EXPECT_EQ(stage.element(QStringLiteral("result-button-done")), nullptr);
        ASSERT_TRUE(state.shownResultPhoto().has_value());
        EXPECT_TRUE(
            mivo::testing::readQrCodes(QImage::fromData(state.shownResultPhoto()->bytes())).empty())
            << "the unpaid print carries a code";
        const std::size_t heard = booth_.terminal().received().size();
        const std::size_t paidBefore = paymentsById().size();
        tapElement(QStringLiteral("result-button-pay"));

        // The cut sheet's two prints, the first step of the copies.
        admin::PrintCopiesDialog* copies = nullptr;
        ASSERT_TRUE(waitFor([&] { return (copies = openDialog<admin::PrintCopiesDialog>()); }))
            << "step: the copies dialog";
        EXPECT_EQ(copies->findChild<QLabel*>(QStringLiteral("printCopiesCount"))->text(),
                  QStringLiteral("2"));
        QTest::mouseClick(copies->findChild<QAbstractButton*>(QStringLiteral("printCopiesConfirm")),
                          Qt::LeftButton);

        // The reader asks for the sheet's price; the guest's card pays it.
        std::vector<std::string> requests;
        ASSERT_TRUE(waitFor([&] {
            requests = terminalLinesSince(heard, "D,REQ,");
            return openDialog<payments::TerminalPaymentDialog>() && !requests.empty();
        })) << "step: the terminal payment";
        ASSERT_EQ(requests.size(), 1U);
        const std::string& request = requests.front();
        EXPECT_TRUE(request.starts_with("D,REQ,150.00,")) << request;
        const std::string amount = request.substr(6, request.rfind(',') - 6);
        booth_.terminal().sendLine("d,STATUS,RESULT,1," + amount);

        ASSERT_TRUE(waitFor([&] { return state.charge().qr.delivered; }))
            << "step: the paid order's delivery; " << shown();
        EXPECT_EQ(openDialog<payments::TerminalPaymentDialog>(), nullptr);
        EXPECT_EQ(state.charge().qr.order->printCopies(), 2);
        ASSERT_TRUE(waitFor([&] { return terminalLinesSince(heard, "D,END").size() == 1; }))
            << "step: the vend's completion at the terminal";
        // The terminal's idle line after the completion closes the payment.
        ASSERT_TRUE(waitFor([&] {
            const auto journal = paymentsById();
            return journal.size() == paidBefore + 1 &&
                   std::all_of(journal.begin(), journal.end(), [](const auto& payment) {
                       return payment.second.back().isClosed();
                   });
        })) << "step: the payment closed in the journal";
        ASSERT_TRUE(waitFor([&] { return stage.element(QStringLiteral("result-button-done")); }))
            << "step: the paid result's done button";
    }

    // The queue holds nothing more: every session's print page was uploaded.
    std::int64_t notUploaded() {
        SQLite::Database database = booth_.store().inspect();
        return database
            .execAndGet("select count(*) from photos where kind = 'print_layout' and "
                        "upload_status != 'uploaded'")
            .getInt64();
    }

    // The admin console's upload queue, which runs beside the guest screen it opened: the
    // console retries what the guest screen could not send.
    void startConsoleUploadQueue() {
        auto auth = std::make_shared<const cloud::CloudUploadAuth>(cloud::CloudUploadAuth{
            .endpoint = QString::fromStdString(booth_.publicSite()) + "/functions/uploadBoothPhoto",
            .currentIdToken = booth_.currentIdToken(),
            .forceRefreshIdToken = booth_.forceRefreshIdToken(),
            .hasSession = {},
            .uid = QString::fromStdString(booth_.uid()),
        });
        consoleQueue_ = std::make_unique<cloud::OfflineUploadSyncController>(
            [](const cloud::OfflineUploadSyncSnapshot&) {}, booth_.repository().sessionPhotos(),
            booth_.uploadClient(), std::move(auth));
        consoleQueue_->start();
    }

    Clock::time_point started_ = Clock::now();
    // Devcloud closes idle connections after a second instead of five, so that the wait after
    // each session for the booth's open files to be back at their count stays short.
    GuestE2eBooth booth_{{.cloudIdleConnectionSeconds = 1}};
    GuestBoothScreen* screen_ = nullptr;
    std::unique_ptr<cloud::OfflineUploadSyncController> consoleQueue_;
    soak::SoakRecord record_;
    int total_ = sessionsToRun();
    std::map<std::string, int> uploadsByCode_;
    int lostStartTaps_ = 0;
};

TEST_F(GuestSoak, SessionsInARow) {
    createEvent();
    armCableTrigger();
    // The reader waits for the card that the guest presents.
    booth_.terminal().setScenario(mivo::testing::TerminalSimulator::Scenario::waitForCard);
    screen_ = &booth_.openGuestScreen();
    startConsoleUploadQueue();
    const int offlineFrom = total_ / 2 + 1;
    const int offlineTo = offlineFrom + 1;

    std::vector<Session> sessions;
    std::optional<SteadyCounts> baseline;
    int creeping = 0;
    started_ = Clock::now();
    sample(0);
    std::ofstream(photoListFile(), std::ios::trunc).close();
    for (int number = 1; number <= total_; ++number) {
        Session& session = sessions.emplace_back();
        session.number = number;
        session.paid = number % kPaidEvery == 0;
        session.cameraDrop = number % kCameraDropEvery == 0;
        session.offline = number >= offlineFrom && number <= offlineTo;
        if (number == offlineFrom) {
            collectUploads();
            booth_.cloud().stop();
        }
        if (session.paid) {
            chargeEvent(true);
        }
        if (!HasFatalFailure()) {
            runSession(session);
        }
        if (!HasFatalFailure() && session.paid) {
            chargeEvent(false);
        }
        if (HasFatalFailure()) {
            break;
        }
        if (number == offlineTo) {
            booth_.cloud().startAgain();
        }

        // Every count back where it was after the first session (the first one starts what
        // stays: the camera's gphoto2, the worker, the pools).
        const bool quiet = waitFor([&] { return settled(); });
        EXPECT_TRUE(quiet) << "session " << number << " left work running";
        // While devcloud is down its process and pipe are missing from the counts, and until the
        // queue has sent what it missed the screens may say so; the counts are compared again
        // once both are over.
        const bool comparable = booth_.cloud().running() && notUploaded() == 0;
        if (!baseline) {
            baseline = quietCounts();
        } else if (comparable && !waitFor([&] { return steadyCounts() == *baseline; }, 15000)) {
            ++creeping;
            ADD_FAILURE() << "after session " << number << ": " << describe(steadyCounts())
                          << "; after the first: " << describe(*baseline);
        }
        if (number % 10 == 0 && booth_.cloud().running()) {
            collectUploads();
        }
        if (number % kSampleEvery == 0 || number == total_) {
            sample(number);
        }
    }
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(creeping, 0);

    // The offline queue sends what devcloud missed (one pass every 45 seconds).
    EXPECT_TRUE(waitFor([&] { return notUploaded() == 0 && settled(); }, 180000))
        << notUploaded() << " print pages still not uploaded";
    collectUploads();

    // Every photo in its event folder, every package at devcloud once.
    std::map<int, int> photosOf;
    std::ifstream photos(photoListFile());
    for (std::string line; std::getline(photos, line);) {
        const std::size_t tab = line.find('\t');
        ASSERT_NE(tab, std::string::npos) << line;
        const int number = std::stoi(line.substr(0, tab));
        const std::string photo = line.substr(tab + 1);
        ++photosOf[number];
        EXPECT_TRUE(fs::exists(photo)) << "session " << number << ": " << photo;
        EXPECT_EQ(photo.rfind(booth_.repository().eventsRoot().string(), 0), 0U) << photo;
    }
    std::set<std::string> codes;
    for (const Session& session : sessions) {
        codes.insert(session.code);
        EXPECT_EQ(photosOf[session.number], 2) << "photos of session " << session.number;
        EXPECT_EQ(uploadsByCode_[session.code], 1)
            << "session " << session.number << " (" << session.code << ") uploaded "
            << uploadsByCode_[session.code] << " times";
        const devcloud::Json document =
            booth_.control("GET", "document?path=photoDownloads/" + session.code);
        EXPECT_TRUE(document.contains("fields"))
            << "session " << session.number << ": " << document.dump();
    }
    EXPECT_EQ(codes.size(), sessions.size()) << "a download code came twice";

    // Every paid session's payment once in the journal, completed once, and no other.
    const auto paid = std::count_if(sessions.begin(), sessions.end(),
                                    [](const Session& session) { return session.paid; });
    const auto journal = paymentsById();
    EXPECT_EQ(std::ptrdiff_t(journal.size()), paid);
    for (const auto& [id, stages] : journal) {
        const auto closed =
            std::count_if(stages.begin(), stages.end(),
                          [](const payments::PaymentTransaction& t) { return t.isClosed(); });
        EXPECT_EQ(closed, 1) << "payment " << id;
        EXPECT_EQ(stages.back().stage, payments::PaymentJournalStage::completed)
            << "payment " << id << ": " << payments::memberName(stages.back().stage);
        EXPECT_EQ(stages.back().printCopies, 2) << "payment " << id;
        EXPECT_EQ(stages.back().priceMinor, kPaidPriceMinor) << "payment " << id;
    }

    // Memory after the last session against after the hundredth, where there is one.
    const auto& samples = record_.samples();
    const auto hundredth =
        std::find_if(samples.begin(), samples.end(),
                     [](const soak::SoakSample& s) { return s.sessions == 100; });
    if (hundredth != samples.end() && samples.back().sessions > 100) {
        const double ratio =
            double(samples.back().process.residentBytes) / double(hundredth->process.residentBytes);
#if defined(__SANITIZE_ADDRESS__)
        // The address sanitizer holds freed blocks back and keeps its own records of every
        // allocation: what it adds is not the booth's. The release build checks it.
        std::cout << "soak: resident memory changed by " << (ratio - 1) * 100
                  << " % from session 100 to " << samples.back().sessions
                  << " under the address sanitizer (not checked)\n";
#else
        EXPECT_LE(ratio, 1.05) << "resident memory grew by " << (ratio - 1) * 100
                               << " % from session 100 to " << samples.back().sessions;
#endif
    }
    for (const soak::SoakSample& s : samples) {
        if (s.sessions > 0) {
            EXPECT_EQ(s.process.zombieChildren, 0) << "after session " << s.sessions;
        }
    }

    const fs::path png = fs::path(csvFile()).replace_extension(".png");
    const std::string plotted = soak::plotSoak(csvFile(), png);
    EXPECT_EQ(plotted, "") << "the plot of " << csvFile();
    std::cout << "soak: " << lostStartTaps_ << " taps on start not taken at the first touch\n";
    std::cout << "soak: " << total_ << " sessions in "
              << std::chrono::duration<double>(Clock::now() - started_).count() << " s; "
              << csvFile().string() << ", " << png.string() << "\n";
}

} // namespace
} // namespace mivo::guest
