/*
 * Exercises the upload states of photo rows and the two event galleries against a real store.
 * Tests act through the repository and use a second database handle to set up rows the repository
 * would not produce, such as an 'uploading' status with no running sender, and to read back single
 * columns. The upload tests follow a photo from queue to result, then the retry order, the reset
 * and the claim. The gallery tests reuse the same fixture and check which local and cloud photos
 * appear, and in what order.
 */
#include "app/design/errors.h"
#include "app/storage/sql.h"
#include "app/storage/store_fixture.h"

#include <gtest/gtest.h>

namespace mivo::storage {
namespace {

using testing::StoreFixture;

// Gives each test its own store with one current event. The member order matters: members are
// initialised from top to bottom, so the repository is opened before the inspecting handle.
class PhotoRowsTest : public ::testing::Test {
  protected:
    StoreFixture store;
    std::unique_ptr<LocalBoothRepository> repo = store.open();
    // Writes made through this handle bypass the store's in-memory set of running uploads, which
    // the reset and claim tests rely on.
    SQLite::Database db = store.inspect();
    QString eventId;

    void SetUp() override {
        repo->events().createAndSelectEvent({.name = QStringLiteral("Ples"), .language = "cs"});
        // The id is produced by the repository, so it is read back here for the rows inserted by
        // hand.
        eventId = repo->events().loadAdminSnapshot().currentEvent->id;
    }

    // An empty event means the current one. "insert or ignore" lets several photos share a
    // session: the first call creates it and later calls leave it as it is, even if they name
    // another event.
    void addSession(const QString& sessionId, const QString& event = {}) {
        sql::run(db, "insert or ignore into sessions values (?, ?, 'guest', 'completed', 'x')",
                 sessionId, event.isEmpty() ? eventId : event);
    }
    // Sets no upload columns, so the row starts with the table's defaults, among them the status
    // 'pending'. The session is added first because the photo refers to it.
    void addPhoto(const QString& id, const char* kind, const QString& sessionId,
                  const QString& createdAt, const QString& event = {}) {
        addSession(sessionId, event);
        sql::run(db,
                 "insert into photos (id, event_id, session_id, kind, path, mime_type, "
                 "created_at) values (?, ?, ?, ?, ?, 'image/jpeg', ?)",
                 id, event.isEmpty() ? eventId : event, sessionId, kind,
                 QStringLiteral("/photos/") + id, createdAt);
    }
    // A row of a session result, queued for upload.
    void addQueued(const QString& id, int attempts, const QString& createdAt) {
        addPhoto(id, "print_layout", QStringLiteral("s-") + id, createdAt);
        repo->sessionPhotos().queuePhotoUpload(id, QStringLiteral("code-") + id,
                                               QStringLiteral("/pkg/") + id,
                                               QStringLiteral("original"));
        // Queuing does not touch the attempt counter, so the wanted number is written directly.
        sql::run(db, "update photos set upload_attempt_count = ? where id = ?", attempts, id);
    }
    QString photoColumn(const char* name, const QString& id) {
        // A column name cannot be bound as a parameter, so it is joined into the text; pass only
        // literals. The "<no row>" fallback keeps a missing row apart from an empty column.
        const std::string text = std::string("select ") + name + " from photos where id = ?";
        return sql::firstText(db, text.c_str(), id).value_or(QStringLiteral("<no row>"));
    }
    // Keeps the order of the retry query, so tests can compare both membership and sequence.
    std::vector<QString> queuedIds() {
        std::vector<QString> ids;
        for (const cloud::QueuedPhotoUpload& item :
             repo->sessionPhotos().loadRetryablePhotoUploads()) {
            ids.push_back(item.photoId);
        }
        return ids;
    }
};

// Walks one photo through queued, uploading, failed, uploading, uploaded and missing_file,
// checking after each step the columns that step writes and whether the photo is still offered for
// retry.
TEST_F(PhotoRowsTest, UploadStatesWriteTheirColumns) {
    addQueued("p1", 0, "2024-05-01T10:00:00.000Z");
    EXPECT_EQ(photoColumn("upload_status", "p1"), "queued");
    EXPECT_EQ(photoColumn("upload_kind", "p1"), "original");
    const std::vector<cloud::QueuedPhotoUpload> queue =
        repo->sessionPhotos().loadRetryablePhotoUploads();
    ASSERT_EQ(queue.size(), 1u);
    EXPECT_EQ(queue[0], (cloud::QueuedPhotoUpload{
                            .photoId = "p1",
                            .eventId = eventId,
                            .eventName = "Ples",
                            .sessionId = "s-p1",
                            .downloadCode = "code-p1",
                            .uploadPath = "/pkg/p1",
                            .uploadKind = "original",
                        }));

    repo->sessionPhotos().markPhotoUploading("p1");
    EXPECT_EQ(photoColumn("upload_status", "p1"), "uploading");
    // The counter rises when an attempt starts, not when it ends, so a failure below does not add
    // to it.
    EXPECT_EQ(photoColumn("upload_attempt_count", "p1"), "1");
    const QString attemptAt = photoColumn("last_upload_attempt_at", "p1");
    EXPECT_TRUE(attemptAt.endsWith("Z")) << attemptAt.toStdString();

    repo->sessionPhotos().markPhotoUploadFailed("p1", QStringLiteral("timeout"));
    EXPECT_EQ(photoColumn("upload_status", "p1"), "failed");
    EXPECT_EQ(photoColumn("upload_error", "p1"), "timeout");
    // A failed photo is offered again without being queued anew.
    EXPECT_EQ(queuedIds(), std::vector<QString>{"p1"});

    repo->sessionPhotos().markPhotoUploading("p1");
    repo->sessionPhotos().markPhotoUploaded("p1", QStringLiteral("https://example.test/d/code-p1"));
    EXPECT_EQ(photoColumn("upload_status", "p1"), "uploaded");
    EXPECT_EQ(photoColumn("upload_error", "p1"), "");
    EXPECT_EQ(photoColumn("download_url", "p1"), "https://example.test/d/code-p1");
    EXPECT_FALSE(photoColumn("uploaded_at", "p1").isEmpty());
    // Two starts, one failed and one successful, give 2.
    EXPECT_EQ(photoColumn("upload_attempt_count", "p1"), "2");
    EXPECT_TRUE(queuedIds().empty());
    EXPECT_EQ(repo->sessionPhotos().countRetryablePhotoUploads(), 0);

    // The mark does not look at the previous status, so it also overrides 'uploaded' and clears
    // the upload time.
    repo->sessionPhotos().markPhotoUploadMissing("p1");
    EXPECT_EQ(photoColumn("upload_status", "p1"), "missing_file");
    EXPECT_EQ(photoColumn("upload_error", "p1"), "Soubor pro upload už na disku neexistuje.");
    EXPECT_EQ(photoColumn("uploaded_at", "p1"), "");
    EXPECT_TRUE(queuedIds().empty());
    // No row, no failure.
    repo->sessionPhotos().markPhotoUploaded("none", "x");
}

// Four rows, of which only one has both a code and a path. The loader and the count must agree on
// it.
TEST_F(PhotoRowsTest, OnlyRowsWithCodeAndFileAreRetried) {
    addPhoto("no-code", "print_layout", "s1", "2024-05-01T10:00:00.000Z");
    repo->sessionPhotos().queuePhotoUpload("no-code", "", "/pkg/a", "original");
    addPhoto("no-path", "print_layout", "s2", "2024-05-01T10:00:01.000Z");
    repo->sessionPhotos().queuePhotoUpload("no-path", "code", "", "original");
    addPhoto("pending", "print_layout", "s3", "2024-05-01T10:00:02.000Z");
    // Filled in directly instead of through queuePhotoUpload, so the status stays 'pending' and
    // shows that this default is retryable too.
    sql::run(db, "update photos set download_code = 'c3', upload_path = '/pkg/c' where id = ?",
             "pending");
    // Never given a code or a path, so its retryable status alone does not bring it into the
    // queue.
    addPhoto("bare", "final", "s3", "2024-05-01T10:00:02.000Z");
    EXPECT_EQ(queuedIds(), std::vector<QString>{"pending"});
    EXPECT_EQ(repo->sessionPhotos().countRetryablePhotoUploads(), 1);
}

TEST_F(PhotoRowsTest, TheQueueTakesTwentyFewestAttemptsFirstThenOldest) {
    for (int i = 0; i < 25; ++i) {
        // Attempts 4, 3, 2, 1, 0 repeating; times go backwards so the order differs from rowid.
        addQueued(QStringLiteral("q%1").arg(i, 2, 10, QLatin1Char('0')), 4 - i % 5,
                  QStringLiteral("2024-05-01T10:00:%1.000Z").arg(59 - i, 2, 10, QLatin1Char('0')));
    }
    const std::vector<QString> ids = queuedIds();
    ASSERT_EQ(ids.size(), 20u);
    // Attempt 0: q24, q19, q14, q09, q04 (oldest first), then attempt 1: q23, q18, ...
    EXPECT_EQ(std::vector<QString>(ids.begin(), ids.begin() + 6),
              (std::vector<QString>{"q24", "q19", "q14", "q09", "q04", "q23"}));
    for (const QString& id : ids) {
        // Twenty places hold the groups with 0 to 3 attempts, five rows each, so the group with 4
        // is the one left out.
        EXPECT_NE(photoColumn("upload_attempt_count", id), "4") << id.toStdString();
    }
    // The count is not cut at the batch limit.
    EXPECT_EQ(repo->sessionPhotos().countRetryablePhotoUploads(), 25);
}

// Pins the difference between the two queries: the loader joins events to get the name, while the
// count reads photos alone.
TEST_F(PhotoRowsTest, RowsOfAVanishedEventAreCountedButNotHandedOut) {
    sql::run(db, "insert into events (id, name, slug, print_enabled, print_copies, is_current, "
                 "created_at, updated_at) values ('gone', 'Gone', 'gone', 1, 1, 0, 'x', 'x')");
    addPhoto("orphan", "print_layout", "s-orphan", "2024-05-01T10:00:00.000Z", "gone");
    repo->sessionPhotos().queuePhotoUpload("orphan", "code", "/pkg/o", "original");
    // Deleting through the inspecting handle leaves the photo row behind, which the count of 1
    // below confirms.
    sql::run(db, "delete from events where id = 'gone'");
    EXPECT_TRUE(queuedIds().empty());
    EXPECT_EQ(repo->sessionPhotos().countRetryablePhotoUploads(), 1);
}

// Three rows all say 'uploading', but only one has a running attempt in this store. The reset must
// tell them apart by the in-memory set, since their status is the same.
TEST_F(PhotoRowsTest, InterruptedUploadsReturnToTheQueueButRunningOnesAreSpared) {
    addQueued("crashed", 0, "2024-05-01T10:00:00.000Z");
    addQueued("running", 0, "2024-05-01T10:00:01.000Z");
    addQueued("finished", 0, "2024-05-01T10:00:02.000Z");
    // Left "uploading" by an earlier run of the program.
    sql::run(db, "update photos set upload_status = 'uploading' where id = 'crashed'");
    repo->sessionPhotos().markPhotoUploading("running");
    repo->sessionPhotos().markPhotoUploading("finished");
    // Recording the failure removes the id from the set. Putting the status back to 'uploading' on
    // the next line then imitates a row whose sender has ended.
    repo->sessionPhotos().markPhotoUploadFailed("finished", "offline");
    sql::run(db, "update photos set upload_status = 'uploading' where id = 'finished'");
    // Rows being uploaded still count as outstanding, though the loader hands out none of them.
    EXPECT_EQ(repo->sessionPhotos().countRetryablePhotoUploads(), 3);
    EXPECT_TRUE(queuedIds().empty());

    repo->sessionPhotos().resetInterruptedUploads();
    EXPECT_EQ(photoColumn("upload_status", "crashed"), "queued");
    EXPECT_EQ(photoColumn("upload_status", "finished"), "queued");
    EXPECT_EQ(photoColumn("upload_status", "running"), "uploading");
    // "crashed" comes first with 0 attempts, as its status was written directly; "finished" has 1
    // from markPhotoUploading.
    EXPECT_EQ(queuedIds(), (std::vector<QString>{"crashed", "finished"}));

    // After a restart nothing of this process is running any more.
    repo.reset();
    // The new repository starts with an empty set, so the row spared above now counts as
    // interrupted.
    repo = store.open();
    repo->sessionPhotos().resetInterruptedUploads();
    EXPECT_EQ(photoColumn("upload_status", "running"), "queued");
}

// Covers the life of a claim: refused for a finished or absent row, exclusive while held, kept
// through the start of the upload, and free again after release.
TEST_F(PhotoRowsTest, AClaimHoldsARowAgainstOtherSendersAndTheReset) {
    addQueued("q", 0, "2024-05-01T10:00:00.000Z");
    addQueued("done", 0, "2024-05-01T10:00:01.000Z");
    repo->sessionPhotos().markPhotoUploading("done");
    repo->sessionPhotos().markPhotoUploaded("done", "https://x/f/done");

    EXPECT_FALSE(repo->sessionPhotos().claimPhotoUpload("done"));    // no longer waiting
    EXPECT_FALSE(repo->sessionPhotos().claimPhotoUpload("no-such")); // no row
    ASSERT_TRUE(repo->sessionPhotos().claimPhotoUpload("q"));
    EXPECT_FALSE(repo->sessionPhotos().claimPhotoUpload("q")); // held by the first sender
    repo->sessionPhotos().markPhotoUploading("q");
    // Both the claim and markPhotoUploading put the id in the set, so the reset passes over this
    // row.
    repo->sessionPhotos().resetInterruptedUploads();
    EXPECT_EQ(photoColumn("upload_status", "q"), "uploading");

    // A sender whose result could not be recorded still releases its claim, so the next reset
    // returns the row to the queue.
    repo->sessionPhotos().releasePhotoUpload("q");
    repo->sessionPhotos().resetInterruptedUploads();
    EXPECT_EQ(photoColumn("upload_status", "q"), "queued");
    // Release cleared the set and the reset restored a claimable status. The claim needs both.
    EXPECT_TRUE(repo->sessionPhotos().claimPhotoUpload("q"));
}

// Adds gallery helpers to the photo fixture. Both go through the current event, so photos of other
// events serve as rows that must not show up.
class GalleryTest : public PhotoRowsTest {
  protected:
    std::vector<QString> galleryIds() {
        std::vector<QString> ids;
        for (const GalleryPhotoRecord& record : repo->galleries().loadCurrentEventGalleryPhotos()) {
            ids.push_back(record.id);
        }
        return ids;
    }
    // Written straight to the event row. The gallery is loaded anew on each galleryIds() call, so
    // a change shows in the next one.
    void setIndividualPhotos(bool on) {
        sql::run(db, "update events set gallery_include_individual_photos = ? where id = ?", on,
                 eventId);
    }
};

// Checks which kinds of photo represent a session. A print stands for its session; without one,
// the finals do. The setting adds the finals beside a print only where the session has more than
// one.
TEST_F(GalleryTest, IndividualPhotosJoinOnlyMultiPhotoSessions) {
    // Session a: three finals and a print; b: one final and a print; c: two finals, no print.
    addPhoto("a-orig", "original", "a", "2024-05-01T10:00:00.000Z");
    for (const char* id : {"a-f1", "a-f2", "a-f3"}) {
        addPhoto(id, "final", "a", "2024-05-01T10:00:00.000Z");
    }
    addPhoto("a-print", "print_layout", "a", "2024-05-01T10:00:00.500Z");
    addPhoto("b-f1", "final", "b", "2024-05-01T11:00:00.000Z");
    addPhoto("b-print", "print_layout", "b", "2024-05-01T11:00:00.500Z");
    addPhoto("c-f1", "final", "c", "2024-05-01T12:00:00.000Z");
    addPhoto("c-f2", "final", "c", "2024-05-01T12:00:01.000Z");
    // The lambda is an argument, so it runs before the body of addPhoto and the second event
    // exists by the time its session and photo are inserted.
    addPhoto("other", "print_layout", "other", "2024-05-01T13:00:00.000Z", [&] {
        sql::run(db, "insert into events (id, name, slug, print_enabled, print_copies, "
                     "is_current, created_at, updated_at) values ('e2', 'E2', 'e2', 1, 1, 0, "
                     "'x', 'x')");
        return QStringLiteral("e2");
    }());

    setIndividualPhotos(false);
    // Newest first: 12:00:01, 12:00:00, 11:00:00.500 and 10:00:00.500. Session c shows its finals
    // even with the setting off, because it has no print.
    EXPECT_EQ(galleryIds(), (std::vector<QString>{"c-f2", "c-f1", "b-print", "a-print"}));
    setIndividualPhotos(true);
    std::vector<QString> on = galleryIds();
    // The four from before plus the three finals of session a. b-f1 stays out as the only final
    // beside a print, and a-orig stays out because of its kind.
    ASSERT_EQ(on.size(), 7u);
    EXPECT_EQ(std::vector<QString>(on.begin(), on.begin() + 4),
              (std::vector<QString>{"c-f2", "c-f1", "b-print", "a-print"}));
    // The three finals share one timestamp, so their order among themselves is not fixed; sorting
    // makes the comparison stable.
    std::sort(on.begin() + 4, on.end());
    EXPECT_EQ(std::vector<QString>(on.begin() + 4, on.end()),
              (std::vector<QString>{"a-f1", "a-f2", "a-f3"}));

    // Index 2 is b-print, after the two finals of session c.
    const GalleryPhotoRecord print = repo->galleries().loadCurrentEventGalleryPhotos()[2];
    EXPECT_EQ(print.eventName, "Ples");
    EXPECT_EQ(print.kind, "print_layout");
    EXPECT_EQ(print.uploadStatus, "pending");
    EXPECT_FALSE(print.isRemote);
    EXPECT_EQ(print.createdAt.toUTC(), QDateTime(QDate(2024, 5, 1), QTime(11, 0, 0, 500), Qt::UTC));
}

// Five cloud records go in and three come out: one is dropped for a download code the booth has,
// another for a photo id it has. The test also covers how a repeated upsert merges and what an
// unreadable time becomes.
TEST_F(GalleryTest, CloudOnlyPhotosLeaveOutWhatTheBoothHas) {
    addPhoto("local", "print_layout", "s", "2024-05-01T10:00:00.000Z");
    repo->sessionPhotos().queuePhotoUpload("local", "LOCAL", "/pkg/local", "original");
    const auto remote = [&](const char* code, const char* photoId, const char* createdAt) {
        return RemotePhotoRecord{.downloadCode = code,
                                 .eventId = eventId,
                                 .photoId = photoId,
                                 .sessionId = "rs",
                                 .thumbUrl = QStringLiteral("https://t/") + code,
                                 .thumbPath = "",
                                 .fullUrl = QStringLiteral("https://f/") + code,
                                 .contentType = "image/jpeg",
                                 .createdAt = createdAt};
    };
    repo->galleries().upsertRemotePhoto(remote("LOCAL", "cloud-1", "2024-05-02T10:00:00.000Z"));
    // The code is unknown locally, but the photo id equals that of the local row, which is enough
    // to leave it out.
    repo->galleries().upsertRemotePhoto(remote("SAMEID", "local", "2024-05-02T10:00:00.000Z"));
    repo->galleries().upsertRemotePhoto(remote("NEW", "cloud-2", "2024-05-03T10:00:00.000Z"));
    // An empty photo id matches no local photo, so the record stays.
    repo->galleries().upsertRemotePhoto(remote("NOID", "", "2024-05-01T09:00:00.000Z"));
    repo->galleries().upsertRemotePhoto(remote("BADTIME", "cloud-3", "yesterday"));
    repo->galleries().updateRemotePhotoThumbPath("NEW", "/thumbs/new.jpg");
    // A later upsert replaces the cloud fields and keeps the local thumbnail.
    RemotePhotoRecord again = remote("NEW", "cloud-2", "2024-05-04T10:00:00.000Z");
    // Differs from the stored thumbnail on purpose, to show that an upsert over an existing row
    // ignores this field.
    again.thumbPath = "/ignored.jpg";
    again.fullUrl = "https://f/NEW-2";
    repo->galleries().upsertRemotePhoto(again);

    const std::vector<GalleryPhotoRecord> cloud =
        repo->galleries().loadCurrentEventRemoteGalleryPhotos();
    ASSERT_EQ(cloud.size(), 3u);
    EXPECT_EQ(cloud[0].downloadCode, "NEW");
    EXPECT_EQ(cloud[0].path, "/thumbs/new.jpg");
    EXPECT_EQ(cloud[0].downloadUrl, "https://f/NEW-2");
    EXPECT_EQ(cloud[0].kind, "remote");
    EXPECT_EQ(cloud[0].uploadStatus, "remote");
    EXPECT_TRUE(cloud[0].isRemote);
    EXPECT_EQ(cloud[0].thumbUrl, "https://t/NEW");
    EXPECT_EQ(cloud[1].downloadCode, "NOID");
    EXPECT_EQ(cloud[2].downloadCode, "BADTIME");
    // A time that cannot be parsed falls back to the start of 1970 in local time, which also puts
    // the record last in the newest-first order.
    EXPECT_EQ(cloud[2].createdAt, QDateTime(QDate(1970, 1, 1), QTime(0, 0), Qt::LocalTime));

    const std::vector<RemotePhotoRecord> rows = repo->galleries().listRemotePhotos(eventId);
    // The plain listing does not compare with local photos, so all five codes are present; the
    // second upsert of NEW replaced its row instead of adding one.
    ASSERT_EQ(rows.size(), 5u);
    // The rows themselves come by their stored text.
    EXPECT_EQ(rows[0].downloadCode, "BADTIME");
    EXPECT_EQ(rows[1].downloadCode, "NEW");
    EXPECT_EQ(rows[1].thumbPath, "/thumbs/new.jpg");
    EXPECT_EQ(rows[1].createdAt, "2024-05-04T10:00:00.000Z");
    EXPECT_EQ(repo->galleries().loadLocalDownloadCodes(eventId), QSet<QString>{"LOCAL"});
    // Rows are deleted by download code, not by photo id.
    repo->galleries().deleteRemotePhoto("NEW");
    EXPECT_EQ(repo->galleries().listRemotePhotos(eventId).size(), 4u);
}

// With no current event the galleries return empty lists instead of throwing. The thumbnail folder
// takes an explicit event id, so it still works, and only an unknown id raises an error.
TEST_F(GalleryTest, WithoutACurrentEventBothGalleriesAreEmpty) {
    addPhoto("p", "print_layout", "s", "2024-05-01T10:00:00.000Z");
    sql::run(db, "update events set is_current = 0");
    EXPECT_TRUE(repo->galleries().loadCurrentEventGalleryPhotos().empty());
    EXPECT_TRUE(repo->galleries().loadCurrentEventRemoteGalleryPhotos().empty());
    EXPECT_THROW(repo->galleries().ensureEventThumbsCacheDir("none"), design::StateError);
    const std::filesystem::path thumbs = repo->galleries().ensureEventThumbsCacheDir(eventId);
    EXPECT_EQ(thumbs, store.homeFolder() / "Pictures" / "Mivobox" / "Events" / "ples" / "assets" /
                          "thumbs");
    // The call creates the folder as well as returning its path.
    EXPECT_TRUE(std::filesystem::is_directory(thumbs));
}

} // namespace
} // namespace mivo::storage
