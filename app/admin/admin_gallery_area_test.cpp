// The gallery tab driven like an operator over a real store in a per-test folder, the device
// client over the fake native core (its record of the print call) and a loopback host for the
// cloud photos' full-size files: the merged list and its reload after a sync result, the print
// refusals and the copies dialog's limits, printing a cloud photo from its downloaded original,
// the download's failures, the missing file, cut paper, the unsafe download code, the whole file
// while a second download runs, the planted link, and the tab's screenshot.
#include "app/admin/admin_gallery_area.h"
#include "app/admin/admin_gallery_screen.h"
#include "app/admin/admin_hardware_screen.h"
#include "app/admin/admin_security_fixture.h"
#include "app/admin/admin_service_screen.h"
#include "app/admin/gallery_grid.h"
#include "app/admin/gallery_photo_card.h"
#include "app/admin/gallery_test_support.h"
#include "app/admin/highlight_transition.h"
#include "app/devices/boundary_bytes_for_test.h"
#include "app/devices/boundary_reader.h"
#include "app/devices/device_flags.h"
#include "app/devices/fake_core_control_for_test.h"
#include "app/devices/hardware_messages.h"
#include "app/devices/native_core_library.h"
#include "app/devices/native_hardware_client.h"
#include "app/l10n/app_localizations.h"
#include "app/shell/navigator.h"
#include "app/shell/theme.h"
#include "app/storage/local_booth_repository.h"
#include "app/storage/sql.h"
#include "testing/screenshots.h"
#include "testing/shown_widget.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QTest>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <httplib.h>
#include <map>
#include <mutex>
#include <thread>

namespace mivo::admin {
namespace {

using devices::testing::Bytes;
using mivo::testing::runTask;
using mivo::testing::startTask;
using storage::GalleryPhotoRecord;

// The system temporary folder of this program is a private folder of its own, so that the fixed
// folders the console keeps there (the full-size downloads; the thumbnail cache, which fixes its
// folder at first use) never touch the machine's.
class ProgramTemporaryFolder final : public ::testing::Environment {
  public:
    // TMPDIR is read before it is overwritten, since afterwards it would name the private folder.
    // Whether it was set at all is kept as well, because an empty value and a missing variable
    // both read back as empty bytes.
    void SetUp() override {
        hadTmp_ = qEnvironmentVariableIsSet("TMPDIR");
        previousTmp_ = qgetenv("TMPDIR");
        folder_ = std::make_unique<platform::ScopedTempFolder>("mivo-gallery-area-tmp");
        qputenv("TMPDIR", QByteArray::fromStdString(folder_->path().string()));
    }
    void TearDown() override {
        if (hadTmp_) {
            qputenv("TMPDIR", previousTmp_);
        } else {
            qunsetenv("TMPDIR");
        }
        // The folder goes last, so TMPDIR does not name a folder that has just been deleted.
        folder_.reset();
    }

  private:
    bool hadTmp_ = false;
    QByteArray previousTmp_;
    std::unique_ptr<platform::ScopedTempFolder> folder_;
};

// Registration happens during static initialisation, so SetUp() runs before the first test, and
// googletest owns and deletes the object. The pointer exists only to trigger the call, hence
// maybe_unused.
[[maybe_unused]] ::testing::Environment* const programTemporaryFolder =
    ::testing::AddGlobalTestEnvironment(new ProgramTemporaryFolder);

constexpr std::uint32_t kHardwareSnapshotOp = 8;
// printCalls() picks the recorded operations by this number, and the constructor registers the
// print reply under it, so it must equal the number the client sends.
constexpr std::uint32_t kPrintPhotoOp = 19;

// The cloud's full-size files: each code's body, answered at once or after a delay; every other
// path is 404. Requests are counted per code.
class PhotoHost {
  public:
    PhotoHost() {
        // The port is bound before the serving thread starts, so url() has its real number from
        // construction on.
        port_ = server_.bind_to_any_port("127.0.0.1");
        server_.Get(R"(/full/([^/]+))",
                    [this](const httplib::Request& request, httplib::Response& response) {
                        // The pattern takes a single path segment. A path with another slash in it
                        // does not reach this handler and is not counted.
                        const std::string code = request.matches[1];
                        std::chrono::milliseconds delay{0};
                        std::optional<std::string> body;
                        {
                            // The lock covers only the lookups, and the body is copied out. The
                            // sleep below runs without it, so a slow answer blocks neither other
                            // requests nor the test thread in serve() or requests().
                            std::lock_guard lock(mutex_);
                            const int count = ++requests_[code];
                            if (const auto found = bodies_.find(code); found != bodies_.end()) {
                                body = found->second;
                            }
                            // The delay depends on the number of this request. After
                            // slowFrom(code, 2, 400 ms), request 1 has count 1 and is answered at
                            // once, while request 2 and later ones wait 400 ms.
                            if (const auto slow = delays_.find(code);
                                slow != delays_.end() && count >= slow->second.first) {
                                delay = slow->second.second;
                            }
                        }
                        std::this_thread::sleep_for(delay);
                        // A code without a body has already been counted above, so a test can
                        // still see how often a missing file was asked for.
                        if (!body) {
                            response.status = 404;
                            return;
                        }
                        response.set_content(*body, "image/jpeg");
                    });
        serving_ = std::thread([this] { server_.listen_after_bind(); });
        // Construction ends only when the server runs, so neither a test's first request nor the
        // stop() in the destructor can come before it.
        while (!server_.is_running()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    // stop() makes listen_after_bind() return, which lets the join end. The thread must be joined
    // before the members go, since the handler uses the maps and the mutex.
    ~PhotoHost() {
        server_.stop();
        serving_.join();
    }

    QString url(const QString& code) const {
        return QStringLiteral("http://127.0.0.1:%1/full/%2").arg(port_).arg(code);
    }
    void serve(const QString& code, const QByteArray& body) {
        std::lock_guard lock(mutex_);
        bodies_[code.toStdString()] = body.toStdString();
    }
    // From the request with this number on (1 = the first), answers come after the delay.
    void slowFrom(const QString& code, int request, std::chrono::milliseconds delay) {
        std::lock_guard lock(mutex_);
        delays_[code.toStdString()] = {request, delay};
    }
    int requests(const QString& code) {
        std::lock_guard lock(mutex_);
        // A code that was not requested is inserted with 0, so the answer is then 0 and not an
        // error.
        return requests_[code.toStdString()];
    }

  private:
    httplib::Server server_;
    int port_ = 0;
    std::thread serving_;
    std::mutex mutex_;
    std::map<std::string, std::string> bodies_;
    std::map<std::string, std::pair<int, std::chrono::milliseconds>> delays_;
    std::map<std::string, int> requests_;
};

// A hardware snapshot reply of the fake core: no camera, one selected printer that cuts or not.
QByteArray snapshotReply(bool printerCuts) {
    // The values carry no names, so their order and types are the format. The ninth is the
    // printer's name and the tenth tells whether it cuts; a value added or moved here would shift
    // what the client reads after it.
    return Bytes()
        .boolean(false)
        .boolean(false)
        .boolean(false)
        .text("")
        .text("camera.not_found")
        .text("")
        .text("")
        .u32(0)
        .text("DNP DS620")
        .boolean(printerCuts)
        .text("/opt/gphoto")
        .text("")
        .boolean(false)
        .boolean(false)
        .data();
}

// The leading true stays the same for "printer.submitted" and "printer.paper_out", so the tests
// tell the two outcomes apart by the code alone.
QByteArray printReply(const char* code) {
    return Bytes().boolean(true).text("DNP DS620").text(code).text("").text("sent").data();
}

// The arguments of one recorded print operation, filled by printCalls(). The count is in sheets,
// not finished copies: 4 copies on cut paper arrive as 2.
struct PrintCall {
    QString path;
    std::uint32_t sheets = 0;
    bool cut = false;
};

class GalleryAreaTest : public testsupport::SecurityConsoleTest {
  protected:
    // The shared temporary folder is cleared first, because it outlives each test and a download
    // left there could be taken for a new one. The fake core is emptied before its two standard
    // replies are set. The event is created here, and its id goes into the rows that addLocal()
    // and addRemote() write.
    GalleryAreaTest() {
        clearSharedTemporaryFiles();
        QDir().mkpath(photosFolder());
        core_.reset();
        core_.ok(kHardwareSnapshotOp, snapshotReply(true));
        core_.ok(kPrintPhotoOp, printReply("printer.submitted"));
        devices::boothPrinterTestMode().set(false);
        repo_->events().createAndSelectEvent({.name = QStringLiteral("Ples"), .language = "en"});
        eventId_ = repo_->events().loadAdminSnapshot().currentEvent->id;
    }
    // No event is the current one any more.
    void leaveEvent() {
        // This writes straight to the database, past the repository, so a test drops its console
        // and opens a new one afterwards to see the change.
        SQLite::Database db = store_.inspect();
        storage::sql::run(db, "update events set is_current = 0");
    }
    // navigator_ belongs to the base class and would outlive this class's members. The console it
    // shows refers to coreHardware_ and scope_, so it is destroyed here while they still exist.
    ~GalleryAreaTest() override {
        navigator_.reset();
        settle();
        core_.reset();
        clearSharedTemporaryFiles();
    }

    // The program's temporary folder, which every test of it shares.
    static std::filesystem::path temporaryFolder() { return QDir::tempPath().toStdString(); }
    // The path is worked out on each call and not kept in a constant, because TMPDIR gets its
    // private value only in SetUp(), after static initialisation.
    static QString remoteFolder() {
        return QString::fromStdString((temporaryFolder() / "mivobox-remote").string());
    }
    // What a test leaves beside its own folder: the downloads' folder (or a link planted in its
    // place) and what an unsafe download code would have written.
    static void clearSharedTemporaryFiles() {
        // remove_all() on a symbolic link removes the link and not what it points to, so the
        // link's target is cleared separately. Paths that do not exist are no error here, which
        // lets the constructor and the destructor both call this.
        std::filesystem::remove_all(temporaryFolder() / "mivobox-remote");
        std::filesystem::remove_all(temporaryFolder() / "elsewhere");
        std::filesystem::remove(temporaryFolder() / "escaped.jpg");
    }
    QString photosFolder() const { return QString::fromStdString((tmp_.path() / "p").string()); }

    // A local photo of the current event's session, made with the layout.
    QString addLocal(const QString& id, const QString& createdAt, const QString& layoutId = {}) {
        const QString path = mivo::admin::testing::writeSamplePhoto(
            photosFolder() + QLatin1Char('/') + id + QStringLiteral(".jpg"), QSize(900, 1300), 1);
        SQLite::Database db = store_.inspect();
        // The session row comes first because the photo row names it. Each photo gets a session of
        // its own, for example "s-p1" for "p1".
        storage::sql::run(db,
                          "insert or ignore into sessions values (?, ?, 'guest', 'completed', 'x')",
                          QStringLiteral("s-") + id, eventId_);
        storage::sql::run(db,
                          "insert into photos (id, event_id, session_id, kind, path, mime_type, "
                          "created_at, layout_id) values (?, ?, ?, 'print_layout', ?, "
                          "'image/jpeg', ?, ?)",
                          id, eventId_, QStringLiteral("s-") + id, path, createdAt, layoutId);
        return path;
    }
    // A cloud photo row with its thumbnail on disk (when withThumb) and its full file on the host.
    void addRemote(const QString& code, const QString& createdAt, bool withThumb = true,
                   std::optional<QString> fullUrl = std::nullopt) {
        // Without a thumbnail the path stays empty and the record points to no local picture.
        QString thumb;
        if (withThumb) {
            thumb = mivo::admin::testing::writeSamplePhoto(
                photosFolder() + QStringLiteral("/thumb-") + code + QStringLiteral(".jpg"),
                QSize(200, 290), 2);
        }
        // An absent fullUrl means the host's address for this code. A given one is stored as it
        // is, even if blank, which is how the failure test makes a photo without a usable address.
        repo_->galleries().upsertRemotePhoto({.downloadCode = code,
                                              .eventId = eventId_,
                                              .photoId = QString(),
                                              .sessionId = QString(),
                                              .thumbUrl = QString(),
                                              .thumbPath = thumb,
                                              .fullUrl = fullUrl.value_or(host_.url(code)),
                                              .contentType = QStringLiteral("image/jpeg"),
                                              .createdAt = createdAt});
        const QString original = photosFolder() + QStringLiteral("/full-") + code + ".jpg";
        // The original has another size and pattern number than the thumbnail, so the two files
        // differ and a comparison of bytes tells which was used.
        mivo::admin::testing::writeSamplePhoto(original, QSize(1200, 1800), 3);
        QFile file(original);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        originals_[code] = file.readAll();
        // The body is served under the photo's own code even when fullUrl points elsewhere. A test
        // that wants a 404 must therefore use the address of some other code.
        host_.serve(code, originals_[code]);
    }
    // The settings go through the repository and are not pushed to an open console, so tests call
    // this before open().
    void setEvent(bool print, bool manual, int defaultCopies = 1, int maxCopies = 5) {
        storage::EventSettingsUpdate update;
        update.name = QStringLiteral("Ples");
        update.language = QStringLiteral("en");
        update.printEnabled = print;
        update.manualPrintEnabled = manual;
        update.manualPrintDefaultCopies = defaultCopies;
        update.manualPrintMaxCopies = maxCopies;
        repo_->events().updateCurrentEvent(update);
    }
    // The current event's layout set with one cut-paper layout "cut".
    void addCutLayout() {
        // The new layout is a copy of the first one with its own id, name and the cut flag, so the
        // set must hold at least one layout. Photos choose it by passing "cut" as their layout id.
        const design::PrintLayoutSet set = repo_->events().loadCurrentLayoutSet();
        std::vector<design::NamedPrintLayout> layouts = set.layouts();
        layouts.push_back(layouts.front().copyWith(
            {.id = QStringLiteral("cut"), .name = QStringLiteral("Strips"), .cutPaper = true}));
        repo_->events().updateCurrentLayoutSet(set.copyWith({.layouts = layouts}));
    }

    // The console in a navigator on the gallery tab, with the device client's snapshot.
    void open() {
        // The console gets the test's own store, clocks and monitored client. To call this twice
        // in one test, reset navigator_ first; area_ and any grid or card pointer from the
        // previous console are then invalid.
        AdminConsoleInputs in{repo_->settings(),
                              repo_->events(),
                              repo_->promptLibrary(),
                              repo_->sessionPhotos(),
                              repo_->galleries(),
                              *coreHardware_,
                              upload_,
                              nullptr,
                              *payments_,
                              QStringLiteral("Jana"),
                              QStringLiteral("jana@example.com"),
                              AdminInitialView::eventDetail,
                              {},
                              {}};
        AdminServiceScreenEnvironment environment;
        environment.syncScope = &scope_;
        environment.localeController = &locale_;
        environment.tutorial = &tour_;
        environment.timers = timers_;
        environment.clock = frames_;
        console_ = new AdminServiceScreen(std::move(in), std::move(environment));
        // The hardware area is installed before the console is shown, because the wait below polls
        // the snapshot reading it provides.
        console_->setContentBuilder(AdminArea::hardware,
                                    installHardwareArea(*console_, {}, &tour_));
        navigator_ = std::make_unique<shell::Navigator>(console_);
        ASSERT_TRUE(mivo::testing::showExposed(*navigator_, QSize(1600, 1000)));
        waitFor([this] { return state().loadedOnce() && !state().loading(); });
        // The printer's cut support comes from the hardware area's reading beside the load.
        ASSERT_TRUE(waitFor([this] {
            const auto read = state().parts().hardwareSnapshot;
            return read && read().has_value();
        }));
        // The gallery is opened only after the printer's snapshot is there, so the cut support is
        // known before a test prints.
        runTask(state().goToArea(AdminArea::gallery));
        settle();
        // The highlight runs on frames_, the clock handed to the console above, so it is brought
        // to its end here and does not overlap the test's taps.
        finishHighlights(*frames_);
        settle();
        // installGalleryArea() makes the area a child of the console, which is why it can be found
        // this way.
        area_ = console_->findChild<AdminGalleryArea*>();
        ASSERT_NE(area_, nullptr);
    }
    GalleryGrid* grid() const { return navigator_->findChild<GalleryGrid*>(); }
    // Codes come in the grid's own order, so a comparison checks the sorting too. A cloud photo is
    // named by its download code and a local one by its id.
    std::vector<QString> shownCodes() const {
        std::vector<QString> codes;
        for (const GalleryPhotoRecord& photo : grid()->inputs().photos) {
            codes.push_back(photo.isRemote ? photo.downloadCode : photo.id);
        }
        return codes;
    }
    // Returns a copy, which stays valid when the grid reloads. An unknown key marks the test as
    // failed and gives an empty record, so the test runs on.
    GalleryPhotoRecord photo(const QString& key) const {
        for (const GalleryPhotoRecord& photo : grid()->inputs().photos) {
            if (photo.id == key || (photo.isRemote && photo.downloadCode == key)) {
                return photo;
            }
        }
        ADD_FAILURE() << "no photo " << key.toStdString();
        return {};
    }

    bool copiesDialogOpen() const { return find(QStringLiteral("printCopiesConfirm")) != nullptr; }
    // Prints through the area and confirms the copies dialog (after plus taps).
    void printAndConfirm(const GalleryPhotoRecord& record, int plusTaps = 0) {
        // Printing waits for the dialog, so it is only started here. Running it to its end at once
        // would leave no chance to tap the confirm button.
        auto printing = startTask(area_->printGalleryPhoto(record));
        ASSERT_TRUE(waitFor([this] { return copiesDialogOpen(); }));
        for (int i = 0; i < plusTaps; ++i) {
            // A tap is one step of the dialog, which is not always one copy: on cut paper it adds
            // two.
            tap(QStringLiteral("printCopiesPlus"));
        }
        tap(QStringLiteral("printCopiesConfirm"));
        printing.finish();
        settle();
    }
    std::vector<PrintCall> printCalls() const {
        std::vector<PrintCall> calls;
        const std::vector<std::uint32_t> ops = core_.ops();
        for (std::size_t index = 0; index < ops.size(); ++index) {
            // Other operations, such as the snapshot, are skipped, but index still counts them
            // because args() uses the same numbering as ops().
            if (ops[index] != kPrintPhotoOp) {
                continue;
            }
            // The bytes are held in a local so that they live as long as the reader. The three
            // reads below must keep the order path, sheets, cut.
            const QByteArray arguments = core_.args(index);
            devices::BoundaryReader reader(arguments);
            PrintCall call;
            call.path = reader.readText();
            call.sheets = reader.readU32();
            call.cut = reader.readBool();
            calls.push_back(call);
        }
        return calls;
    }
    // An unreadable file gives empty bytes, so comparing it with a non-empty original fails
    // instead of passing.
    static QByteArray fileBytes(const QString& path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    platform::ScopedTempFolder tmp_{"mivo-gallery-area"};
    QString eventId_;
    PhotoHost host_;
    std::map<QString, QByteArray> originals_;
    devices::testing::FakeCoreControl core_;
    std::shared_ptr<devices::NativeCoreLibrary> coreLibrary_ =
        devices::NativeCoreLibrary::load(FAKE_NATIVECORE_LIBRARY);
    devices::BoothOperationRegistry coreOperations_{clock_};
    // Members are built in the order of their declaration and destroyed in reverse. The client
    // uses the library and the operation registry, so it must stay below both.
    std::unique_ptr<devices::MonitoredHardwareClient> coreHardware_ =
        std::make_unique<devices::MonitoredHardwareClient>(
            std::make_shared<devices::NativeHardwareClient>(coreLibrary_), coreOperations_,
            printers_);
    testsupport::FakeSyncScope scope_;
    AdminGalleryArea* area_ = nullptr;
};

TEST_F(GalleryAreaTest, ANewerCloudPhotoComesFirstAndASyncResultReloadsAfterTheAction) {
    // The rows are added oldest first, so the expected newest-first list can come only from
    // sorting local and cloud photos together by time.
    addLocal(QStringLiteral("local-old"), QStringLiteral("2024-05-01T10:00:00.000Z"));
    addLocal(QStringLiteral("local-new"), QStringLiteral("2024-05-01T11:00:00.000Z"));
    addRemote(QStringLiteral("cloudNewest"), QStringLiteral("2024-05-01T12:00:00.000Z"));
    open();
    ASSERT_NE(grid(), nullptr);
    EXPECT_FALSE(grid()->inputs().loading);
    EXPECT_EQ(shownCodes(),
              (std::vector<QString>{QStringLiteral("cloudNewest"), QStringLiteral("local-new"),
                                    QStringLiteral("local-old")}));

    // A photo arrives while an action runs: the result waits for the action's end.
    addRemote(QStringLiteral("cloudLater"), QStringLiteral("2024-05-01T13:00:00.000Z"));
    // The action stays unfinished until action.complete() below, which keeps the state busy for as
    // long as the test needs.
    support::PendingCompletion<bool> action;
    auto running = startTask(state().run(
        [&]() -> QCoro::Task<> { co_await action.wait(std::chrono::milliseconds(-1)); }));
    settle();
    ASSERT_TRUE(state().busy());
    EXPECT_TRUE(grid()->inputs().busy);
    cloud::EventSyncResult result;
    // The result carries no photo, only the news of a change. The row is already in the store, so
    // a fourth card can appear only through a fresh read.
    result.galleryChanged = true;
    scope_.publish(result);
    settle();
    EXPECT_EQ(shownCodes().size(), 3u) << "no reload while busy";
    action.complete(true);
    running.finish();
    ASSERT_TRUE(waitFor([this] { return shownCodes().size() == 4u; }));
    EXPECT_EQ(shownCodes().front(), QStringLiteral("cloudLater"));
    EXPECT_FALSE(grid()->inputs().loading);
}

TEST_F(GalleryAreaTest, SwitchedOffPrintingRefusesAndNoEventOffersOneToTwenty) {
    const QString path = addLocal(QStringLiteral("p1"), QStringLiteral("2024-05-01T10:00:00.000Z"));
    struct Row {
        const char* name;
        bool print;
        bool manual;
        QString status;
    };
    const Row rows[] = {
        {"printing off", false, true, en().adminStatusPrintDisabled()},
        {"extra copies off", true, false, en().adminStatusExtraCopiesDisabled()},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The settings are written before the console is rebuilt, so each row's console loads them
        // from the start.
        setEvent(row.print, row.manual);
        navigator_.reset();
        open();
        EXPECT_FALSE(grid()->inputs().printAllowed);
        // This calls the area directly, past the grid whose printing is switched off, so it checks
        // the area's own refusal. The task ends by itself because no dialog opens.
        runTask(area_->printGalleryPhoto(photo(QStringLiteral("p1"))));
        EXPECT_EQ(state().status(), row.status);
        EXPECT_FALSE(copiesDialogOpen());
    }
    EXPECT_TRUE(printCalls().empty());

    // Without an event the grid prints, and the dialog starts at 1 and stops at 20.
    leaveEvent();
    navigator_.reset();
    open();
    ASSERT_FALSE(state().snapshot()->currentEvent.has_value());
    EXPECT_TRUE(grid()->inputs().printAllowed);
    // The record is built by hand from the file's path, so the check does not depend on what the
    // grid lists without an event.
    GalleryPhotoRecord record = mivo::admin::testing::localPhoto(QStringLiteral("p1"), path);
    auto printing = startTask(area_->printGalleryPhoto(record));
    ASSERT_TRUE(waitFor([this] { return copiesDialogOpen(); }));
    EXPECT_EQ(text(QStringLiteral("printCopiesCount")), QStringLiteral("1"));
    // The loop stops when the plus button switches itself off. From 1 that takes 19 taps, and the
    // count must then read 20.
    while (find<QAbstractButton>(QStringLiteral("printCopiesPlus"))->isEnabled()) {
        tap(QStringLiteral("printCopiesPlus"));
    }
    EXPECT_EQ(text(QStringLiteral("printCopiesCount")), QStringLiteral("20"));
    // The cancel tap has to come before finish(), because the task is waiting for the dialog's
    // answer.
    tap(QStringLiteral("printCopiesCancel"));
    printing.finish();
    EXPECT_TRUE(printCalls().empty()) << "a cancelled dialog prints nothing";
}

TEST_F(GalleryAreaTest, ACloudPhotoPrintsFromItsDownloadedOriginalWhichIsReused) {
    const QString code = QStringLiteral("cloudA");
    addRemote(code, QStringLiteral("2024-05-01T12:00:00.000Z"));
    open();
    const GalleryPhotoRecord record = photo(code);
    // The thumbnail would be a printable file as well. With it in place, the path check below
    // proves that the download was chosen over it.
    ASSERT_TRUE(QFileInfo(record.path).isFile()) << "its thumbnail is on disk";

    printAndConfirm(record);
    const QString original = remoteFolder() + QStringLiteral("/cloudA.jpg");
    ASSERT_EQ(printCalls().size(), 1u);
    EXPECT_EQ(printCalls()[0].path, original);
    EXPECT_EQ(fileBytes(original), originals_[code]);
    EXPECT_EQ(host_.requests(code), 1);
    // The comparison is exact: the owner has all rights, and any bit for the group or others would
    // fail it.
    EXPECT_EQ(std::filesystem::status(remoteFolder().toStdString()).permissions(),
              std::filesystem::perms::owner_all);

    // A second print and an open reuse the file.
    printAndConfirm(record);
    // Opening ends only when the preview is closed, so it is started, closed with a tap and then
    // finished.
    auto opening = startTask(area_->openGalleryPhoto(record));
    ASSERT_TRUE(waitFor([this] { return find(QStringLiteral("galleryPreviewClose")) != nullptr; }));
    tap(QStringLiteral("galleryPreviewClose"));
    opening.finish();
    EXPECT_EQ(host_.requests(code), 1);
    ASSERT_EQ(printCalls().size(), 2u);
    EXPECT_EQ(printCalls()[1].path, original);

    // A deleted file is fetched again.
    QFile::remove(original);
    // The path from the first download is still known, but the file is gone. The request count
    // rising from 1 to 2 shows that the file itself is checked.
    printAndConfirm(record);
    EXPECT_EQ(host_.requests(code), 2);
    EXPECT_EQ(fileBytes(original), originals_[code]);
    // The expected text is built from the same code and message that printReply() puts in the fake
    // core's answer.
    EXPECT_EQ(
        state().status(),
        devices::hardwareMessage(
            en(), devices::PrintJobStatus(
                      {.ok = true, .code = "printer.submitted", .detail = {}, .message = "sent"})));
}

TEST_F(GalleryAreaTest, DownloadFailuresShowTheirStatusAndOpenNothing) {
    addRemote(QStringLiteral("noUrl"), QStringLiteral("2024-05-01T12:00:00.000Z"), true,
              QStringLiteral("  "));
    // The host serves a body for "gone", but this address asks for "missing", which has none, so
    // the answer is a 404.
    addRemote(QStringLiteral("gone"), QStringLiteral("2024-05-01T12:00:01.000Z"), true,
              host_.url(QStringLiteral("missing")));
    addRemote(QStringLiteral("slow"), QStringLiteral("2024-05-01T12:00:02.000Z"));
    // The delay holds from request 1 on, so both the open and the print below run into it. At 1500
    // ms it is far above the 300 ms limit set after open(), when the area exists.
    host_.slowFrom(QStringLiteral("slow"), 1, std::chrono::milliseconds(1500));
    open();
    area_->setDownloadTimeout(std::chrono::milliseconds(300));
    struct Row {
        const char* code;
        QString status;
    };
    const Row rows[] = {
        {"noUrl", en().adminStatusCloudPhotoNoUrl()},
        {"gone", en().adminStatusCloudPhotoDownloadFailed()},
        {"slow", en().adminStatusCloudPhotoDownloadFailed()},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.code);
        runTask(area_->openGalleryPhoto(photo(QString::fromUtf8(row.code))));
        EXPECT_EQ(state().status(), row.status);
        EXPECT_EQ(find(QStringLiteral("galleryPreviewClose")), nullptr) << "no preview";
        // Printing fetches the original before it asks for copies, so a failed download ends the
        // task with no dialog to answer.
        runTask(area_->printGalleryPhoto(photo(QString::fromUtf8(row.code))));
        EXPECT_EQ(state().status(), row.status);
        EXPECT_FALSE(copiesDialogOpen());
    }
    // Opening and printing each asked once, so a failure is not remembered and the next try goes
    // to the host again.
    EXPECT_EQ(host_.requests(QStringLiteral("missing")), 2);
    EXPECT_TRUE(printCalls().empty());
    EXPECT_TRUE(area_->remoteOriginalPaths().empty());
}

TEST_F(GalleryAreaTest, ADeletedPhotoPrintsNothingAndCutPaperHalvesTheSheets) {
    // The layout must be in the event before the console loads it, since the "strips" photo refers
    // to it by id.
    addCutLayout();
    const QString gone =
        addLocal(QStringLiteral("gone"), QStringLiteral("2024-05-01T10:00:00.000Z"));
    const QString strips =
        addLocal(QStringLiteral("strips"), QStringLiteral("2024-05-01T11:00:00.000Z"), "cut");
    setEvent(true, true, 1, 10);
    open();

    // Deleted after the dialog was confirmed.
    auto printing = startTask(area_->printGalleryPhoto(photo(QStringLiteral("gone"))));
    ASSERT_TRUE(waitFor([this] { return copiesDialogOpen(); }));
    // The file disappears while the dialog is open. It was there when printing started, so only a
    // check made after the confirmation can notice this.
    ASSERT_TRUE(QFile::remove(gone));
    tap(QStringLiteral("printCopiesConfirm"));
    printing.finish();
    EXPECT_EQ(state().status(), en().adminStatusPhotoFileMissing());
    EXPECT_TRUE(printCalls().empty());

    // 4 finished copies on cut paper: the card's Print, the dialog starting at 2, one step up.
    core_.ok(kPrintPhotoOp, printReply("printer.paper_out"));
    GalleryPhotoCard* card = nullptr;
    // Cards become ready some time after the grid shows them, so the search is repeated until the
    // right one is.
    ASSERT_TRUE(waitFor([&] {
        for (GalleryPhotoCard* candidate : grid()->cards()) {
            if (candidate->photo().id == QStringLiteral("strips") && candidate->isReady()) {
                card = candidate;
            }
        }
        return card != nullptr;
    }));
    // The button is looked up inside the card, because other cards have a button with the same
    // name.
    auto* print = card->findChild<QAbstractButton*>(QStringLiteral("galleryPhotoPrint"));
    ASSERT_TRUE(print && print->isEnabled());
    QTest::mouseClick(print, Qt::LeftButton);
    ASSERT_TRUE(waitFor([this] { return copiesDialogOpen(); }));
    EXPECT_EQ(text(QStringLiteral("printCopiesCount")), QStringLiteral("2"));
    tap(QStringLiteral("printCopiesPlus"));
    EXPECT_EQ(text(QStringLiteral("printCopiesCount")), QStringLiteral("4"));
    tap(QStringLiteral("printCopiesConfirm"));
    // The click goes through the grid's callback, which gives the test no task to finish. It waits
    // for the recorded call and for the busy state to end, since the status is read next.
    ASSERT_TRUE(waitFor([this] { return printCalls().size() == 1u && !state().busy(); }));
    EXPECT_EQ(printCalls()[0].path, strips);
    // One sheet is cut into 2 finished prints, so 4 copies need 4 / 2 = 2 sheets, sent with the
    // cut flag on.
    EXPECT_EQ(printCalls()[0].sheets, 2u);
    EXPECT_TRUE(printCalls()[0].cut);
    EXPECT_EQ(state().status(), en().hwPrinterPaperOut());
}

TEST_F(GalleryAreaTest, UnsafeCodesAndPlantedLinksWriteNothing) {
    open();
    // The address really has a body, so a fetch that went ahead would succeed. The zero requests
    // below then show that the codes are refused before anything is sent.
    host_.serve(QStringLiteral("anything"), QByteArray("photo bytes"));
    // Joined to the downloads' folder with ".jpg", "../escaped" would land one level up as
    // escaped.jpg, the file checked below. "a/b" would need a subfolder, and ".." names the
    // parent.
    for (const char* code : {"../escaped", "a/b", ".."}) {
        SCOPED_TRACE(code);
        GalleryPhotoRecord record;
        record.isRemote = true;
        record.downloadCode = QString::fromUtf8(code);
        record.downloadUrl = host_.url(QStringLiteral("anything"));
        record.mimeType = QStringLiteral("image/jpeg");
        EXPECT_EQ(runTask(area_->fetchRemoteOriginal(record)), std::nullopt);
        EXPECT_EQ(state().status(), en().adminStatusCloudPhotoDownloadFailed());
    }
    EXPECT_FALSE(
        QFileInfo::exists(QString::fromStdString((temporaryFolder() / "escaped.jpg").string())));
    EXPECT_EQ(host_.requests(QStringLiteral("anything")), 0);

    // A link at the folder's name is refused, and nothing lands where it points.
    const std::filesystem::path elsewhere = temporaryFolder() / "elsewhere";
    std::filesystem::create_directory(elsewhere);
    // Creating the link fails if something already has that name, so this also relies on the
    // refused codes above not having created the downloads' folder.
    std::filesystem::create_directory_symlink(elsewhere, temporaryFolder() / "mivobox-remote");
    addRemote(QStringLiteral("linked"), QStringLiteral("2024-05-01T12:00:00.000Z"));
    // The photo was added after the console had loaded, so the list is read again before photo()
    // can find it.
    runTask(area_->reloadGalleryPhotos());
    EXPECT_EQ(runTask(area_->fetchRemoteOriginal(photo(QStringLiteral("linked")))), std::nullopt);
    EXPECT_EQ(state().status(), en().adminStatusCloudPhotoDownloadFailed());
    EXPECT_TRUE(std::filesystem::is_empty(elsewhere));
}

TEST_F(GalleryAreaTest, TheFileIsWholeWhileASecondDownloadOfThePhotoRuns) {
    const QString code = QStringLiteral("big");
    addRemote(code, QStringLiteral("2024-05-01T12:00:00.000Z"));
    // A large body, so that rewriting it in place would take long enough to be seen.
    QByteArray body = originals_[code];
    // Whole copies of the original are appended until the body reaches at least 48 MiB.
    while (body.size() < 48 * 1024 * 1024) {
        body += originals_[code];
    }
    host_.serve(code, body);
    // Only the second request is held back, by 400 ms, so its file is written when the first one
    // is normally in place already and being watched.
    host_.slowFrom(code, 2, std::chrono::milliseconds(400));
    open();
    const GalleryPhotoRecord record = photo(code);
    const std::string target = (remoteFolder() + QStringLiteral("/big.jpg")).toStdString();

    std::atomic<bool> watching = true;
    std::atomic<int> partial = 0;
    std::atomic<int> seenWhole = 0;
    std::thread watcher([&] {
        while (watching) {
            // With an error code, a missing file does not throw in the watcher and counts as
            // neither whole nor partial.
            std::error_code error;
            const auto size = std::filesystem::file_size(target, error);
            if (!error) {
                (size == std::uintmax_t(body.size()) ? seenWhole : partial)++;
            }
        }
    });
    // Both start before either is finished, so the second finds no file to reuse and sends its own
    // request.
    auto first = startTask(area_->fetchRemoteOriginal(record));
    auto second = startTask(area_->fetchRemoteOriginal(record));
    const auto one = first.finish();
    const auto two = second.finish();
    // The watcher is stopped and joined before the first ASSERT. An early return with the thread
    // still joinable would end the whole program.
    watching = false;
    watcher.join();
    ASSERT_TRUE(one && two);
    EXPECT_EQ(host_.requests(code), 2) << "the two downloads overlapped";
    EXPECT_EQ(partial.load(), 0) << "a reader saw a part of the file";
    // Without one whole sighting, zero partial ones would prove nothing, as the watcher might not
    // have seen the file at all.
    EXPECT_GT(seenWhole.load(), 0);
    EXPECT_EQ(fileBytes(one->path), body);
}

TEST_F(GalleryAreaTest, Screenshot) {
    addLocal(QStringLiteral("l1"), QStringLiteral("2024-05-01T10:00:00.000Z"));
    addLocal(QStringLiteral("l2"), QStringLiteral("2024-05-01T10:05:00.000Z"));
    addLocal(QStringLiteral("l3"), QStringLiteral("2024-05-01T10:10:00.000Z"));
    // The cloud photo's time lies between two local ones, so its card sits among them in the
    // picture.
    addRemote(QStringLiteral("cloud1"), QStringLiteral("2024-05-01T10:15:00.000Z"));
    addLocal(QStringLiteral("l4"), QStringLiteral("2024-05-01T10:20:00.000Z"));
    open();
    // The thumbnails decode off the UI thread; the grab waits for every picture.
    ASSERT_TRUE(QTest::qWaitFor(
        [this] {
            // The count is checked along with the pictures, because all_of() is true for an empty
            // list and would let the grab run too early.
            const auto cards = grid()->cards();
            return cards.size() == 5u && std::all_of(cards.begin(), cards.end(), [](auto* card) {
                       return card->shows() == GalleryPhotoCard::Shows::picture;
                   });
        },
        15000));
    settle();
    EXPECT_NE(find(QStringLiteral("galleryCloudBadge")), nullptr);
    mivo::testing::grabScreenshot(*navigator_, QSize(1600, 1000), QStringLiteral("admin"),
                                  QStringLiteral("gallery-area"));
}

} // namespace
} // namespace mivo::admin
