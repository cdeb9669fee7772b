/*
 * Checks what capture plans and their recordings leave in the database and on disk. The fixture
 * selects one event; the tests then call the repository's session photo functions and look at the
 * result through a second database handle and the file system. A recording builds on the ids and
 * paths of a plan, and the numbers in the next plan depend on the final photo rows stored by then,
 * so the order of calls within a test matters.
 */
#include "app/design/errors.h"
#include "app/storage/sql.h"
#include "app/storage/store_fixture.h"

#include <fstream>
#include <gtest/gtest.h>

namespace mivo::storage {
namespace {

using testing::StoreFixture;

class CapturePlanTest : public ::testing::Test {
  protected:
    // Declared first, as repo and db are opened from it: it is built before them and destroyed
    // after them.
    StoreFixture store;
    std::unique_ptr<LocalBoothRepository> repo = store.open();
    SQLite::Database db = store.inspect();
    std::filesystem::path eventFolder;
    QString eventId;

    void SetUp() override {
        repo->events().createAndSelectEvent({.name = QStringLiteral("Svatba"), .language = "cs"});
        eventId = repo->events().loadAdminSnapshot().currentEvent->id;
        // The folder is named by the event's slug, here svatba for the name Svatba.
        eventFolder = store.homeFolder() / "Pictures" / "Mivobox" / "Events" / "svatba";
    }

    std::filesystem::path sessionFolder(const LayoutCapturePlan& plan) const {
        return eventFolder / "sessions" / plan.sessionId.toStdString();
    }
    // Adds final photo rows to the event, as earlier sessions would have.
    void addFinalRows(int count) {
        for (int i = 0; i < count; ++i) {
            // The counter goes on between calls, so that ids don't repeat within a test: after a
            // call with 3 rows the next one starts at photo-old-4.
            const QString id = QStringLiteral("photo-old-") + QString::number(++oldRows_);
            sql::run(db, "insert into sessions values (?, ?, 'guest', 'completed', 'x')", id,
                     eventId);
            sql::run(db,
                     "insert into photos (id, event_id, session_id, kind, path, mime_type, "
                     "created_at) values (?, ?, ?, 'final', 'p', 'image/jpeg', 'x')",
                     id, eventId, id);
        }
    }
    QString sessionStatus(const QString& id) {
        // The placeholder tells a missing session from one whose status is empty.
        return sql::firstText(db, "select status from sessions where id = ?", id)
            .value_or("<no row>");
    }

  private:
    int oldRows_ = 0;
};

// Asks for 2, 1, 2 and expects photos 1 and 2: the numbers are sorted and the repeat is dropped.
// No final photo is stored yet, so the sequence is 001 and the files are photo-001-01.jpg and
// photo-001-02.jpg.
TEST_F(CapturePlanTest, APlanNamesEveryFileAndMakesItsFolders) {
    const LayoutCapturePlan plan = repo->sessionPhotos().createLayoutCapturePlan({2, 1, 2});
    const std::filesystem::path folder = sessionFolder(plan);
    EXPECT_EQ(plan.eventId, eventId);
    EXPECT_TRUE(plan.sessionId.startsWith("session-"));
    ASSERT_EQ(plan.photos.size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
        const LayoutPhotoCapturePlan& photo = plan.photos[i];
        const std::string file = "photo-001-0" + std::to_string(i + 1) + ".jpg";
        EXPECT_EQ(photo.photoNumber, static_cast<std::int64_t>(i + 1));
        EXPECT_EQ(photo.originalPath.toStdString(), (folder / "originals" / file).string());
        EXPECT_EQ(photo.finalPath.toStdString(), (folder / "finals" / file).string());
        EXPECT_TRUE(photo.originalId.startsWith("photo-"));
        EXPECT_NE(photo.originalId, photo.finalId);
    }
    EXPECT_EQ(plan.layoutPath.toStdString(), (folder / "finals" / "print-layout-001.png").string());
    EXPECT_EQ(plan.packagePath.toStdString(), (folder / "package" / "download-001.zip").string());
    for (const char* sub : {"originals", "finals", "package"}) {
        EXPECT_TRUE(std::filesystem::is_directory(folder / sub)) << sub;
    }
    EXPECT_EQ(sessionStatus(plan.sessionId), "capturing");
    EXPECT_EQ(std::filesystem::path(plan.layoutPath.toStdString()).parent_path().parent_path(),
              folder);
}

// The cases share one event and must run in this order, as their rows add up. Three finals make
// the next sequence 4. The second case adds none and gets 4 again, since a plan alone stores no
// photo rows. Another 996 make 999 finals, so the third case gets 1000, which is wider than the
// padding of three digits and must not be cut.
TEST_F(CapturePlanTest, TheSequenceCountsTheEventsFinalPhotos) {
    struct Case {
        int finalRowsBefore;
        std::int64_t photoNumber;
        const char* file;
        const char* layout;
    };
    const Case cases[] = {
        {3, 5, "photo-004-05.jpg", "print-layout-004.png"},
        {0, 12, "photo-004-12.jpg", "print-layout-004.png"},
        {996, 1, "photo-1000-01.jpg", "print-layout-1000.png"},
    };
    for (const Case& c : cases) {
        addFinalRows(c.finalRowsBefore);
        const LayoutCapturePlan plan =
            repo->sessionPhotos().createLayoutCapturePlan({c.photoNumber});
        ASSERT_EQ(plan.photos.size(), 1u);
        EXPECT_EQ(std::filesystem::path(plan.photos[0].finalPath.toStdString()).filename(), c.file);
        EXPECT_EQ(std::filesystem::path(plan.layoutPath.toStdString()).filename(), c.layout);
    }
}

// Without photo numbers the loop that makes folders for each photo never runs, so finals and
// package have to come from the calls after it.
TEST_F(CapturePlanTest, AnEmptyPlanStillWritesItsSession) {
    const LayoutCapturePlan plan = repo->sessionPhotos().createLayoutCapturePlan({});
    EXPECT_TRUE(plan.photos.empty());
    EXPECT_EQ(sessionStatus(plan.sessionId), "capturing");
    EXPECT_TRUE(std::filesystem::is_directory(sessionFolder(plan) / "finals"));
    EXPECT_TRUE(std::filesystem::is_directory(sessionFolder(plan) / "package"));
}

// Photo 2 gets a replacement for its final path and photo 1 does not, so that both the given and
// the planned path are seen in the rows.
TEST_F(CapturePlanTest, RecordingWritesTheSessionsRowsAndFeedsTheSnapshot) {
    const LayoutCapturePlan plan = repo->sessionPhotos().createLayoutCapturePlan({1, 2});
    // No file is written here: recording stores the path as given and does not look at the disk.
    const QString filtered = QString::fromStdString((store.root() / "elsewhere.jpg").string());
    const CapturedPhotoRecord record = repo->sessionPhotos().recordLayoutCapturedPhoto(
        plan, {{2, filtered}}, QStringLiteral("layout-primary"), QStringLiteral("image/png"));
    EXPECT_EQ(record.photoId, plan.layoutPhotoId);
    EXPECT_EQ(record.eventId, eventId);
    EXPECT_EQ(record.eventName, "Svatba");
    EXPECT_EQ(record.sessionId, plan.sessionId);
    EXPECT_EQ(record.layoutPath, plan.layoutPath);
    EXPECT_EQ(sessionStatus(plan.sessionId), "completed");

    // Ordering by rowid gives the rows as they were inserted: original and final of each photo,
    // then the print layout.
    SQLite::Statement rows(db, "select id, kind, path, mime_type, layout_id, upload_status, "
                               "created_at from photos where session_id = ? order by rowid");
    rows.bind(1, plan.sessionId.toStdString());
    struct Row {
        QString id;
        const char* kind;
        QString path;
        const char* mime;
        const char* layoutId;
    };
    const Row expected[] = {
        {plan.photos[0].originalId, "original", plan.photos[0].originalPath, "image/jpeg", ""},
        {plan.photos[0].finalId, "final", plan.photos[0].finalPath, "image/jpeg", ""},
        {plan.photos[1].originalId, "original", plan.photos[1].originalPath, "image/jpeg", ""},
        {plan.photos[1].finalId, "final", filtered, "image/jpeg", ""},
        {plan.layoutPhotoId, "print_layout", plan.layoutPath, "image/png", "layout-primary"},
    };
    std::string createdAt;
    for (const Row& row : expected) {
        ASSERT_TRUE(rows.executeStep()) << row.kind;
        EXPECT_EQ(rows.getColumn(0).getString(), row.id.toStdString());
        EXPECT_EQ(rows.getColumn(1).getString(), row.kind);
        EXPECT_EQ(rows.getColumn(2).getString(), row.path.toStdString());
        EXPECT_EQ(rows.getColumn(3).getString(), row.mime);
        EXPECT_EQ(rows.getColumn(4).getString(), row.layoutId);
        EXPECT_EQ(rows.getColumn(5).getString(), "pending");
        // The first row sets the time and the other four must match it, as a recording reads the
        // clock once.
        if (createdAt.empty()) {
            createdAt = rows.getColumn(6).getString();
        }
        EXPECT_EQ(rows.getColumn(6).getString(), createdAt);
    }
    // Two photos with two rows each and one layout make five rows; a sixth would be a stray
    // insert.
    EXPECT_FALSE(rows.executeStep());

    const BoothAdminSnapshot snapshot = repo->events().loadAdminSnapshot();
    EXPECT_EQ(snapshot.sessionCount, 1);
    // Both finals carry the session's one time; either is the newest.
    EXPECT_TRUE(snapshot.lastPhotoPath == plan.photos[0].finalPath ||
                snapshot.lastPhotoPath == filtered)
        << snapshot.lastPhotoPath.toStdString();
    // The next session continues after the two finals.
    EXPECT_TRUE(repo->sessionPhotos().createLayoutCapturePlan({1}).layoutPath.endsWith(
        "print-layout-003.png"));
}

// The second call must remove the shot of the first and leave an empty folder, not a missing one.
TEST_F(CapturePlanTest, EachTestShotClearsTheTestFolder) {
    const TestCapturePaths first = repo->sessionPhotos().createTestCapturePaths();
    const std::filesystem::path folder =
        store.homeFolder() / "Pictures" / "Mivobox" / "Events" / "_camera-test";
    EXPECT_EQ(std::filesystem::path(first.finalPath.toStdString()).parent_path(), folder);
    EXPECT_TRUE(first.finalPath.endsWith("-final.jpg"));
    EXPECT_TRUE(first.originalPath.endsWith("-original.jpg"));
    // The ending -final.jpg has 10 characters and -original.jpg has 13; without them both paths
    // must be the same.
    EXPECT_EQ(first.finalPath.chopped(10), first.originalPath.chopped(13));
    // Asking for paths makes only the folder, so a file is put there to give the second call
    // something to remove.
    std::ofstream(first.finalPath.toStdString()) << "shot";
    const TestCapturePaths second = repo->sessionPhotos().createTestCapturePaths();
    EXPECT_FALSE(std::filesystem::exists(first.finalPath.toStdString()));
    EXPECT_TRUE(std::filesystem::is_directory(folder));
    EXPECT_TRUE(std::filesystem::is_empty(folder));
    EXPECT_NE(second.finalPath, first.finalPath);
}

} // namespace
} // namespace mivo::storage
