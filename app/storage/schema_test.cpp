/*
 * Checks what opening the local store leaves on disk. Each test prepares files, folders or
 * environment values through the fixture, calls open(), and then reads the result from the file
 * system, the repository or a second SQLite connection from inspect(). The preparation has to come
 * before open(), because that call creates the schema and moves older folders into place. The
 * first group of tests covers the schema and the folder paths, the second the older folders and an
 * opening that fails.
 */
#include "app/storage/schema_expectations.h"
#include "app/storage/store_fixture.h"

#include <SQLiteCpp/Statement.h>
#include <fstream>
#include <gtest/gtest.h>
#include <unistd.h>

namespace mivo::storage {
namespace {

using testing::StoreFixture;

// Gives the first column of the first row as text. The "(no row)" marker keeps an empty result
// apart from a row holding empty text when a comparison fails.
std::string queryText(SQLite::Database& db, const std::string& text) {
    SQLite::Statement query(db, text);
    return query.executeStep() ? query.getColumn(0).getString() : std::string("(no row)");
}

TEST(LocalStoreSchemaTest, FreshOpenCreatesEveryTableAndIndex) {
    StoreFixture store;
    const auto repository = store.open();
    EXPECT_EQ(repository->databasePath(), store.databasePath());
    ASSERT_TRUE(std::filesystem::exists(store.databasePath()));

    SQLite::Database db = store.inspect();
    // Only tables named in the expectations are looked up, so a new table has to be added there to
    // be checked. The indexes below are compared as one complete list.
    for (const auto& [table, columns] : testing::expectedTables()) {
        EXPECT_EQ(testing::tableInfo(db, table), columns) << table;
    }
    EXPECT_EQ(testing::indexes(db), testing::expectedIndexes());
    // The write-ahead journal is a property of the file; a second connection sees it.
    EXPECT_EQ(queryText(db, "pragma journal_mode"), "wal");
}

TEST(LocalStoreSchemaTest, SessionsAndPhotosReferToTheirOwners) {
    StoreFixture store;
    store.open();
    SQLite::Database db = store.inspect();
    SQLite::Statement keys(db,
                           "select m.name, f.\"from\", f.\"table\", f.\"to\" from sqlite_master m "
                           "join pragma_foreign_key_list(m.name) f where m.type = 'table' "
                           "order by m.name, f.\"from\"");
    std::vector<std::string> found;
    while (keys.executeStep()) {
        found.push_back(keys.getColumn(0).getString() + "." + keys.getColumn(1).getString() +
                        " -> " + keys.getColumn(2).getString() + "." +
                        keys.getColumn(3).getString());
    }
    // The order follows the query, by table and then by column, so a new key must be inserted at
    // its sorted place.
    EXPECT_EQ(found, (std::vector<std::string>{"photos.event_id -> events.id",
                                               "photos.session_id -> sessions.id",
                                               "sessions.event_id -> events.id"}));
}

TEST(LocalStoreSchemaTest, PicturesAndEventsFoldersWaitUntilNeeded) {
    StoreFixture store;
    const auto repository = store.open();
    const auto pictures = store.homeFolder() / "Pictures" / "Mivobox";
    EXPECT_EQ(repository->eventsRoot(), pictures / "Events");
    // Checking the parent folder covers Events too, since neither can exist without it.
    EXPECT_FALSE(std::filesystem::exists(pictures));
}

TEST(LocalStoreSchemaTest, UserProfileComesBeforeHome) {
    StoreFixture store;
    // Set before open() so that the opening sees it; the expected root then lies under "profile"
    // and not under the home folder.
    store.environment["USERPROFILE"] = (store.root() / "profile").string();
    EXPECT_EQ(store.open()->eventsRoot(),
              store.root() / "profile" / "Pictures" / "Mivobox" / "Events");
}

void writeFile(const std::filesystem::path& path, const std::string& content) {
    std::filesystem::create_directories(path.parent_path());
    // The temporary stream is flushed and closed at the end of this statement, so the content is
    // complete before the store is opened.
    std::ofstream(path) << content;
}

TEST(LocalStoreFoldersTest, LegacyDataFolderIsMovedIntoPlace) {
    StoreFixture store;
    const auto legacy = store.supportFolder() / "Tarnwell Booth";
    {
        // The legacy folder holds a database with a setting and a file beside it.
        std::filesystem::create_directories(legacy);
        // This connection closes at the end of the block, so the database is no longer in use when
        // open() moves its folder.
        SQLite::Database db((legacy / "local_booth.sqlite").string(),
                            SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
        db.exec("create table app_settings (key text primary key, value text not null)");
        db.exec("insert into app_settings values ('booth_name', 'Old booth')");
    }
    writeFile(legacy / "notes.txt", "kept");
    const auto repository = store.open();
    EXPECT_FALSE(std::filesystem::exists(legacy));
    EXPECT_TRUE(std::filesystem::exists(store.dataFolder() / "notes.txt"));
    // Reading the old value through the repository shows that the moved database is the one in
    // use, not a new one created beside it.
    EXPECT_EQ(repository->settings().getAppSetting("booth_name"), "Old booth");
}

TEST(LocalStoreFoldersTest, LegacyFoldersAreLeftAloneWhenTheCurrentOnesExist) {
    StoreFixture store;
    const auto legacyData = store.supportFolder() / "Tarnwell Booth";
    const auto legacyPictures = store.homeFolder() / "Pictures" / "Tarnwell Booth";
    writeFile(legacyData / "notes.txt", "old");
    writeFile(legacyPictures / "Events" / "a" / "photo.jpg", "old");
    // The current folders are empty, yet their mere existence is enough to stop both moves.
    std::filesystem::create_directories(store.dataFolder());
    std::filesystem::create_directories(store.homeFolder() / "Pictures" / "Mivobox");
    store.open();
    EXPECT_TRUE(std::filesystem::exists(legacyData / "notes.txt"));
    EXPECT_TRUE(std::filesystem::exists(legacyPictures / "Events" / "a" / "photo.jpg"));
    EXPECT_FALSE(std::filesystem::exists(store.dataFolder() / "notes.txt"));
}

TEST(LocalStoreFoldersTest, LegacyPicturesFolderIsMovedIntoPlace) {
    StoreFixture store;
    const auto legacyPictures = store.homeFolder() / "Pictures" / "Tarnwell Booth";
    writeFile(legacyPictures / "Events" / "wedding" / "photo.jpg", "jpeg");
    const auto repository = store.open();
    // The move keeps everything below the top folder, so Events/wedding/photo.jpg is found again
    // under the new root.
    EXPECT_TRUE(std::filesystem::exists(repository->eventsRoot() / "wedding" / "photo.jpg"));
    EXPECT_FALSE(std::filesystem::exists(legacyPictures));
}

TEST(LocalStoreFoldersTest, LegacyPicturesFolderThatCannotMoveIsPassedOver) {
    if (geteuid() == 0) {
        GTEST_SKIP() << "folder permissions do not bind the superuser";
    }
    StoreFixture store;
    const auto pictures = store.homeFolder() / "Pictures";
    writeFile(pictures / "Tarnwell Booth" / "Events" / "a" / "photo.jpg", "jpeg");
    // Renaming an entry needs write permission on the folder that contains it. Read and execute
    // still let the store find the older folder, so the move itself is what fails.
    std::filesystem::permissions(pictures, std::filesystem::perms::owner_read |
                                               std::filesystem::perms::owner_exec);
    std::unique_ptr<LocalBoothRepository> repository;
    EXPECT_NO_THROW(repository = store.open());
    // Write permission returns before the first ASSERT that could end the test, so a failure does
    // not leave the folder locked.
    std::filesystem::permissions(pictures, std::filesystem::perms::owner_all);
    ASSERT_TRUE(repository);
    EXPECT_EQ(repository->eventsRoot(), pictures / "Mivobox" / "Events");
    EXPECT_TRUE(
        std::filesystem::exists(pictures / "Tarnwell Booth" / "Events" / "a" / "photo.jpg"));
}

TEST(LocalStoreFoldersTest, DatabaseThatIsNoDatabaseFailsTheOpening) {
    StoreFixture store;
    // SQLite takes an empty file for a new database, so the file needs content that lacks the
    // SQLite header to be refused.
    writeFile(store.databasePath(), std::string(4096, 'x'));
    EXPECT_THROW(store.open(), SQLite::Exception);
}

} // namespace
} // namespace mivo::storage
