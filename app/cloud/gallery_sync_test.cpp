/*
 * Runs the gallery step end to end against a local store and a test cloud. Each test first puts
 * documents into the cloud and, where needed, rows directly into the database, then calls sync()
 * and looks at the resulting rows, the thumbnail files and the journal of requests. The returned
 * flag is checked along the way, as it must be true only when rows or thumbnails changed. A
 * separate table covers the counting of distinct photos without any cloud.
 */
#include "app/cloud/cloud_test_fixture.h"
#include "app/cloud/firebase_storage_rest_client.h"
#include "app/cloud/firestore_rest_client.h"
#include "app/cloud/gallery_sync.h"
#include "app/storage/sql.h"
#include "app/storage/store_fixture.h"
#include "testing/file_text.h"

#include <QTest>
#include <filesystem>
#include <map>

namespace mivo::cloud {
namespace {

using namespace testsupport;
namespace fs = std::filesystem;

// Derives the url from the path, so different paths also have different addresses. Without a
// number the field is left out altogether and not stored as none.
PlainMap photo(const char* objectPath, PlainValue number = {}) {
    PlainMap file{{"kind", "photo"},
                  {"url", QStringLiteral("https://x/") + QString::fromUtf8(objectPath)},
                  {"objectPath", objectPath}};
    if (!number.isNone()) {
        file.set(QStringLiteral("photoNumber"), number);
    }
    return file;
}

TEST(GallerySourcePhotosTest, DistinctPhotosCountByNumberOrPath) {
    // Numbers 0 and -3 don't count, so both files fall back to the path "a" and are one photo. 1.0
    // is a double and no integer, so those two files are told apart by their paths although the
    // numbers agree.
    const std::pair<PlainList, bool> cases[] = {
        {{photo("a", 1), photo("b", 2)}, true},
        {{photo("a", 1), photo("b", 1)}, false},
        {{photo("a"), photo("b")}, true},
        {{photo("a"), photo("a")}, false},
        {{photo("a", 0), photo("a", -3)}, false},
        {{photo("a", 1), PlainMap{{"kind", "print"}, {"url", "u"}, {"objectPath", "o"}}}, false},
        {{photo("a", 1), PlainMap{{"kind", "photo"}, {"url", ""}, {"objectPath", "o"}}}, false},
        {{photo("a", 1), "photo"}, false},
        {{photo("a", 1.0), photo("b", 1.0)}, true},
    };
    int row = 0;
    for (const auto& [files, expected] : cases) {
        EXPECT_EQ(hasMultipleGallerySourcePhotos(files), expected) << "case " << row++;
    }
}

// The gallery step over a real store with a current event, devcloud's documents, and
// thumbnails served from devcloud's object storage.
class GallerySyncTest : public CloudTest {
  protected:
    // The step needs a selected event, whose id the documents then carry. One thumbnail is really
    // uploaded; for the other only the address is built, so asking for it answers 404.
    GallerySyncTest() {
        repo_->events().createAndSelectEvent({.name = QStringLiteral("Ples"), .language = "cs"});
        eventId_ = repo_->events().currentEventForSync()->id;
        thumbUrl_ = runTask(storage_.uploadObject("thumb-jpeg", QStringLiteral("image/jpeg"),
                                                  QStringLiteral("gallery/thumbok.jpg")));
        missingThumbUrl_ = storage_.storageTokenDownloadUrl(QStringLiteral("gallery/thumbgone.jpg"),
                                                            QStringLiteral("token"));
    }

    // Adds the two fields the gallery query filters on, without which the step would not find the
    // document. The code is the document's id, not a field.
    void download(const QString& code, PlainMap fields) {
        fields.set(QStringLiteral("ownerUid"), qs(uid()));
        fields.set(QStringLiteral("eventId"), eventId_);
        runTask(documents_->patchDocument(QStringLiteral("photoDownloads/") + code, fields));
    }
    // A complete image document; tests vary the thumbnail address, the only one of the two
    // addresses the step fetches.
    PlainMap image(const char* photoId, const QString& thumbUrl) const {
        return {{"contentType", "image/jpeg"}, {"photoId", photoId},
                {"sessionId", "s-remote"},     {"createdAt", "2024-05-01T10:00:00.000Z"},
                {"thumbUrl", thumbUrl},        {"downloadUrl", "https://x/full.jpg"}};
    }
    // A photo row of this booth's own session that carries a download code.
    void localPhoto(const QString& code) {
        // Every local photo shares session s1, so a repeated call must tolerate that the session
        // already exists.
        storage::sql::run(
            db_, "insert or ignore into sessions values ('s1', ?, 'guest', 'completed', 'x')",
            eventId_);
        // The code in the last column is what marks a download as this booth's own. The row id is
        // built from it, so different codes can be stored side by side.
        storage::sql::run(db_,
                          "insert into photos (id, event_id, session_id, kind, path, mime_type, "
                          "created_at, download_code) values (?, ?, 's1', 'print_layout', '/p', "
                          "'image/jpeg', '2024-05-01T09:00:00.000Z', ?)",
                          QStringLiteral("local-") + code, eventId_, code);
    }
    // Written straight to the database; the step reads the event anew on each pass, so the next
    // sync() sees the new setting.
    void individualPhotos(bool on) {
        storage::sql::run(db_, "update events set gallery_include_individual_photos = ?",
                          on ? 1 : 0);
    }
    // Waits for the whole step, and an error from it comes out of this call.
    bool sync() { return runTask(gallery_.syncGalleryManifest(qs(uid()))); }
    // Keyed and sorted by code, so expectations don't depend on the order in which the store lists
    // its rows.
    std::map<QString, storage::RemotePhotoRecord> rows() {
        std::map<QString, storage::RemotePhotoRecord> byCode;
        for (auto& row : repo_->galleries().listRemotePhotos(eventId_)) {
            byCode.emplace(row.downloadCode, row);
        }
        return byCode;
    }
    std::vector<QString> codes() {
        std::vector<QString> keys;
        for (const auto& [code, row] : rows()) {
            keys.push_back(code);
        }
        return keys;
    }
    // The object's path is percent-encoded in the request, hence %2F for the slash. The count
    // covers everything since the journal was last cleared.
    int thumbRequests(const char* object) {
        return int(requestsTo(std::string("gallery%2F") + object).size());
    }

    // Members are built in this order and destroyed in reverse: the repository is opened from the
    // store fixture, and gallery_ holds references into the repository, so it must come after it.
    storage::testing::StoreFixture store_;
    std::unique_ptr<storage::LocalBoothRepository> repo_ = store_.open();
    SQLite::Database db_ = store_.inspect();
    QString eventId_;
    std::shared_ptr<FirestoreRestClient> documents_ = std::make_shared<FirestoreRestClient>(
        FirestoreRestClient::Config{qs(cloud_.documentsUrl()), currentToken(), refreshToken(),
                                    nullptr, kFirestoreAttemptTimeout});
    FirebaseStorageRestClient storage_{
        {qs(cloud_.baseUrl()), qs(cloud_.settings().bucket), currentToken(), nullptr}};
    GallerySync gallery_{repo_->events(), repo_->galleries(), documents_};
    QString thumbUrl_;
    QString missingThumbUrl_;
};

TEST_F(GallerySyncTest, WithoutACurrentEventNothingIsAsked) {
    // A second, fresh store is needed because the fixture's own already has a current event.
    storage::testing::StoreFixture empty;
    auto repo = empty.open();
    GallerySync gallery{repo->events(), repo->galleries(), documents_};
    // The fixture's constructor has uploaded a thumbnail; clearing that away lets the empty
    // journal prove that not even the query was sent.
    cloud_.clearJournal();
    EXPECT_FALSE(runTask(gallery.syncGalleryManifest(qs(uid()))));
    EXPECT_TRUE(cloud_.journal().empty());
}

TEST_F(GallerySyncTest, DownloadsOfOtherBoothsBecomeRowsAndTheBoothsOwnStayOut) {
    individualPhotos(true);
    localPhoto(QStringLiteral("own"));
    // The zip type keeps the package itself from getting a row, so every zip row seen later comes
    // from its files.
    PlainMap package{{"contentType", "application/zip"},
                     {"photoId", "ph"},
                     {"sessionId", "s-remote"},
                     {"createdAt", "2024-05-01T10:00:00.000Z"},
                     {"files", PlainList{photo("p/1.jpg", 1), photo("p/2.jpg", 2)}}};
    download(QStringLiteral("zip1"), package);
    // Without numbers the position counts, non-photo files included.
    package.set(QStringLiteral("files"),
                PlainList{PlainMap{{"kind", "print"}}, photo("q/a.jpg"), photo("q/b.jpg", 7)});
    // The print takes position 1, so the photo without a number becomes zip2-photo-2, and the
    // other keeps its 7.
    download(QStringLiteral("zip2"), package);
    package.set(QStringLiteral("files"), PlainList{photo("r/a.jpg", 1), photo("r/a.jpg", 1)});
    // The same photo listed twice is one distinct photo, so this document yields no rows at all.
    download(QStringLiteral("single"), package);
    download(QStringLiteral("img1"), image("photo-1", thumbUrl_));
    download(QStringLiteral("own"), image("photo-own", thumbUrl_));
    PlainMap ownPart = image("photo-part", thumbUrl_);
    // The code "ownpart" is not known locally; only the package code ties this document to the
    // booth.
    ownPart.set(QStringLiteral("packageDownloadCode"), QStringLiteral("own"));
    download(QStringLiteral("ownpart"), ownPart);
    // A code that could not name a file of its own.
    download(QStringLiteral("bad.code"), image("photo-bad", thumbUrl_));
    // Drops the requests made while setting up, so the thumbnail counts below belong to the syncs
    // alone.
    cloud_.clearJournal();

    ::testing::internal::CaptureStderr();
    EXPECT_TRUE(sync());
    EXPECT_NE(::testing::internal::GetCapturedStderr().find(
                  "Gallery sync skipped a download with the code \"bad.code\""),
              std::string::npos);
    EXPECT_EQ(codes(),
              (std::vector<QString>{QStringLiteral("img1"), QStringLiteral("zip1-photo-1"),
                                    QStringLiteral("zip1-photo-2"), QStringLiteral("zip2-photo-2"),
                                    QStringLiteral("zip2-photo-7")}));
    auto byCode = rows();
    // This reference stays valid through the later lookup in byCode, since inserting into a
    // std::map moves no elements.
    const storage::RemotePhotoRecord& part = byCode[QStringLiteral("zip1-photo-2")];
    EXPECT_EQ(part.photoId, QStringLiteral("ph-photo-2"));
    EXPECT_EQ(part.thumbUrl, QStringLiteral("https://x/p/2.jpg"));
    EXPECT_EQ(part.fullUrl, part.thumbUrl);
    EXPECT_EQ(part.contentType, QStringLiteral("image/jpeg"));
    // Individual photos have no thumbnail file, only addresses.
    EXPECT_EQ(part.thumbPath, QString());
    const storage::RemotePhotoRecord& img = byCode[QStringLiteral("img1")];
    EXPECT_EQ(img.photoId, QStringLiteral("photo-1"));
    EXPECT_EQ(img.fullUrl, QStringLiteral("https://x/full.jpg"));
    const fs::path thumb = repo_->galleries().ensureEventThumbsCacheDir(eventId_) / "img1.jpg";
    EXPECT_EQ(img.thumbPath, QString::fromStdU16String(thumb.u16string()));
    EXPECT_EQ(mivo::testing::readFileText(thumb), "thumb-jpeg");
    // The own, ownpart and bad.code documents share this thumbnail address, so a single request
    // shows that none of them was fetched.
    EXPECT_EQ(thumbRequests("thumbok.jpg"), 1) << "only the one row's thumbnail is fetched";

    // Nothing new: no change, no second fetch.
    EXPECT_FALSE(sync());
    EXPECT_EQ(thumbRequests("thumbok.jpg"), 1);
    // A thumbnail deleted on disk is fetched again.
    fs::remove(thumb);
    // The row was already there, so the change reported is the new file alone.
    EXPECT_TRUE(sync());
    EXPECT_EQ(thumbRequests("thumbok.jpg"), 2);
    EXPECT_TRUE(fs::exists(thumb));

    // Individual photos switched off: their rows go, each removal a change.
    individualPhotos(false);
    // The zip documents are still in the cloud. Their four rows go because the pass no longer
    // notes their keys.
    EXPECT_TRUE(sync());
    EXPECT_EQ(codes(), (std::vector<QString>{QStringLiteral("img1")}));
}

TEST_F(GallerySyncTest, AThumbnailThatAnswers404IsTriedAgainWithoutAChange) {
    download(QStringLiteral("img2"), image("photo-2", missingThumbUrl_));
    // An address that is no web address fetches nothing either, a local file least of all.
    const fs::path secret = store_.root() / "secret.txt";
    // The file really exists, so its absence can't be the reason why nothing is copied.
    mivo::testing::writeFileText(secret, "secret");
    download(QStringLiteral("img3"),
             image("photo-3", QStringLiteral("file://") + QString::fromStdString(secret.string())));
    EXPECT_TRUE(sync()) << "the new rows are the change";
    EXPECT_EQ(rows()[QStringLiteral("img2")].thumbPath, QString());
    EXPECT_EQ(rows()[QStringLiteral("img3")].thumbPath, QString());
    // A refused address must leave no file under the row's thumbnail name.
    EXPECT_FALSE(fs::exists(repo_->galleries().ensureEventThumbsCacheDir(eventId_) / "img3.jpg"));
    // The rows are known by now and the downloads fail again, so nothing counts as a change.
    EXPECT_FALSE(sync());
    EXPECT_EQ(rows()[QStringLiteral("img2")].thumbPath, QString());
    // One request per pass: the empty thumbnail path is what makes the second pass ask again.
    EXPECT_EQ(thumbRequests("thumbgone.jpg"), 2);
    EXPECT_FALSE(fs::exists(repo_->galleries().ensureEventThumbsCacheDir(eventId_) / "img2.jpg"));
}

TEST_F(GallerySyncTest, ARowWhoseDocumentIsGoneIsRemovedAndItsThumbnailStays) {
    download(QStringLiteral("img1"), image("photo-1", thumbUrl_));
    EXPECT_TRUE(sync());
    const fs::path thumb = repo_->galleries().ensureEventThumbsCacheDir(eventId_) / "img1.jpg";
    ASSERT_TRUE(fs::exists(thumb));
    // Only the document is deleted; the uploaded thumbnail object is left in the cloud.
    runTask(documents_->deleteDocument(QStringLiteral("photoDownloads/img1")));
    EXPECT_TRUE(sync());
    // The query no longer returns the code, so the row known from the first pass is dropped.
    EXPECT_TRUE(rows().empty());
    EXPECT_TRUE(fs::exists(thumb));
}

TEST_F(GallerySyncTest, AFailedQueryEndsTheStepWithItsError) {
    download(QStringLiteral("img1"), image("photo-1", thumbUrl_));
    // Set up after the document is stored, and matched to the query's address, so it strikes the
    // step itself and not the preparation.
    cloud_.failNext("POST", ":runQuery", 500, "boom");
    EXPECT_THROW(sync(), FirestoreRequestException);
    // A document was waiting to be mirrored, so the empty table shows that the step stopped before
    // writing any row.
    EXPECT_TRUE(rows().empty());
}

} // namespace
} // namespace mivo::cloud
