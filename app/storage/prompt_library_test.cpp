/*
 * Tests the style library through the repository's promptLibrary(), from creation and editing to
 * import, seeding and sync. Each test drives the public methods, then checks the returned entries
 * or reads single columns through a separate database handle, which also shows fields such as
 * sync_dirty that an entry lacks. The same handle writes states directly where a test needs them
 * set up. Where time stamps are compared, tick() separates the steps.
 */
#include "app/admin/default_prompt.h"
#include "app/l10n/localizations.h"
#include "app/storage/store_fixture.h"

#include <gtest/gtest.h>
#include <thread>

namespace mivo::storage {
namespace {

using namespace std::chrono_literals;

// Each test gets a new fixture object and opens its own repository from it.
class PromptLibraryTest : public ::testing::Test {
  protected:
    // Seeding stores names taken from the booth's localizations, so the language must be set
    // before a test body runs.
    void SetUp() override { l10n::setBoothLocalizations(u"en"); }

    // One column of a row, as an inspector sees it.
    std::string column(const QString& id, const char* name) const {
        // The column name is joined into the SQL because a name cannot be bound as a parameter;
        // the id is bound. Numbers come back as text, so a flag compares with "1". A missing row
        // gives a marker text and cannot pass for an empty column.
        SQLite::Database db = fixture_.inspect();
        SQLite::Statement row(db, std::string("select ") + name +
                                      " from prompt_libraries where id = ?");
        row.bind(1, id.toStdString());
        return row.executeStep() ? row.getColumn(0).getString() : std::string("<no row>");
    }
    // A statement without a where clause changes every row, which suits tests that hold a single
    // style.
    void execute(const std::string& statement) const {
        SQLite::Database db = fixture_.inspect();
        db.exec(statement);
    }
    // Time stamps must differ between steps that compare them.
    static void tick() { std::this_thread::sleep_for(2ms); }

    // Must be declared before store_, whose initializer calls it; members are destroyed in
    // reverse, so the repository goes before its fixture.
    testing::StoreFixture fixture_;
    std::unique_ptr<LocalBoothRepository> store_ = fixture_.open();
};

TEST_F(PromptLibraryTest, NewStylesTakeTheNextPositionAndTheDefaultReference) {
    store_->promptLibrary().setPromptReferenceDefaults({QStringLiteral("https://x/ref.jpg"),
                                                        QStringLiteral("refs/1.jpg"),
                                                        QStringLiteral("1700000000000000")});
    // The spaces around both texts are there to show that they are trimmed.
    const PromptLibraryEntry first = store_->promptLibrary().createPrompt(
        QStringLiteral("  Comic  "), QStringLiteral(" bold lines "), false);
    EXPECT_EQ(first.position, 0);
    EXPECT_EQ(first.name, QStringLiteral("Comic"));
    EXPECT_EQ(first.prompt, QStringLiteral("bold lines"));
    EXPECT_EQ(first.previewStatus, QStringLiteral("queued"));
    EXPECT_EQ(first.referenceObjectPath, QStringLiteral("refs/1.jpg"));
    EXPECT_TRUE(first.id.startsWith(u"prompt-"));
    // Compares every field, so the entry built in memory must equal the row read back, column
    // defaults included.
    EXPECT_EQ(store_->promptLibrary().loadPromptById(first.id), first);
    EXPECT_EQ(column(first.id, "sync_dirty"), "1");

    store_->promptLibrary().deletePrompt(first.id);
    EXPECT_FALSE(store_->promptLibrary().loadPromptById(first.id));
    EXPECT_TRUE(store_->promptLibrary().loadPromptLibrary().isEmpty());
    // The library looks empty, yet the deleted style still holds 0 in its row, so the next
    // position is 1.
    EXPECT_EQ(store_->promptLibrary()
                  .createPrompt(QStringLiteral("Next"), QStringLiteral("p"), true)
                  .position,
              1);
    EXPECT_FALSE(store_->promptLibrary().loadPromptById(QString()));
    // A new default does not touch existing styles.
    store_->promptLibrary().setPromptReferenceDefaults({});
    // The front style is "Next", created while the old default was still set; it carries its own
    // copy of the url.
    EXPECT_EQ(store_->promptLibrary().loadPromptLibrary().front().referenceUrl,
              QStringLiteral("https://x/ref.jpg"));
    EXPECT_EQ(store_->settings().getAppSetting(QStringLiteral("prompt_default_reference_dirty")),
              QStringLiteral("1"));
}

TEST_F(PromptLibraryTest, OnlyAChangedPromptOrFlagQueuesANewPreview) {
    const QString id =
        store_->promptLibrary().createPrompt(QStringLiteral("A"), QStringLiteral("p"), true).id;
    // Puts the row in the state of a finished preview, with values that would visibly change if
    // the update reset them.
    execute("update prompt_libraries set preview_status = 'done', preview_prompt_hash = 'h', "
            "preview_error = 'e'");
    // Only the name differs, so all three preview fields must survive.
    store_->promptLibrary().updatePrompt(id, QStringLiteral("Renamed"), QStringLiteral("p"), true);
    EXPECT_EQ(column(id, "name"), "Renamed");
    EXPECT_EQ(column(id, "preview_status"), "done");
    EXPECT_EQ(column(id, "preview_prompt_hash"), "h");
    EXPECT_EQ(column(id, "preview_error"), "e");

    // The prompt is still 'p'; the changed flag alone has to queue the preview.
    store_->promptLibrary().updatePrompt(id, QStringLiteral("Renamed"), QStringLiteral("p"), false);
    EXPECT_EQ(column(id, "preview_status"), "queued");
    EXPECT_EQ(column(id, "preview_prompt_hash"), "");
    EXPECT_EQ(column(id, "use_simple_prompt"), "0");
    // A style made on the booth has no source to have been edited from.
    EXPECT_EQ(column(id, "source_edited_at"), "");
}

TEST_F(PromptLibraryTest, EditingAnImportedStyleRecordsEachChangeOfItsPrompt) {
    store_->promptLibrary().importPublicPrompt(
        QStringLiteral("public-7"), QStringLiteral("Neon"), QStringLiteral("glow"), true,
        QStringLiteral("https://ref"), QStringLiteral("https://prev"), QStringLiteral("hash"), 3);
    EXPECT_EQ(column(QStringLiteral("public-7"), "source_edited_at"), "");
    // Without the pause the edit could carry the same stamp as the import.
    tick();
    store_->promptLibrary().updatePrompt(QStringLiteral("public-7"), QStringLiteral("Neon"),
                                         QStringLiteral("glow more"), true);
    const std::string first = column(QStringLiteral("public-7"), "source_edited_at");
    EXPECT_FALSE(first.empty());
    // Both columns are written from one parameter of the update, so they must be identical.
    EXPECT_EQ(first, column(QStringLiteral("public-7"), "updated_at"));
    tick();
    // This time only the flag changes, which counts as an edit of the source as well.
    store_->promptLibrary().updatePrompt(QStringLiteral("public-7"), QStringLiteral("Neon"),
                                         QStringLiteral("glow more"), false);
    // The stamps are compared as text, which follows time order as long as they share one
    // fixed-width format.
    EXPECT_GT(column(QStringLiteral("public-7"), "source_edited_at"), first);
}

TEST_F(PromptLibraryTest, AReimportedDeletedStyleComesBackAtTheEnd) {
    store_->promptLibrary().importPublicPrompt(QStringLiteral("public-7"), QStringLiteral("Neon"),
                                               QStringLiteral("glow"), true, QString(),
                                               QStringLiteral("https://prev"), QString(), 1);
    const std::string created = column(QStringLiteral("public-7"), "created_at");
    store_->promptLibrary().createPrompt(QStringLiteral("Mine"), QStringLiteral("p"), true);
    // Queues a preview so that the 'done' checked at the end can only come from the second import.
    store_->promptLibrary().regeneratePromptPreview(QStringLiteral("public-7"));
    store_->promptLibrary().deletePrompt(QStringLiteral("public-7"));
    // Keeps the second import's time apart from the first, or the check of created_at would prove
    // nothing.
    tick();
    const PromptLibraryEntry back = store_->promptLibrary().importPublicPrompt(
        QStringLiteral("public-7"), QStringLiteral("Neon 2"), QStringLiteral("glow"), true,
        QString(), QStringLiteral("https://prev2"), QStringLiteral("h2"), 2);
    // The imported style had 0 and "Mine" has 1, so the returning one gets 2, one past the
    // highest.
    EXPECT_EQ(back.position, 2);
    // Asserted and not just expected, because back() on an empty list below would be undefined.
    ASSERT_EQ(store_->promptLibrary().loadPromptLibrary().size(), 2);
    EXPECT_EQ(store_->promptLibrary().loadPromptLibrary().back().id, QStringLiteral("public-7"));
    EXPECT_EQ(store_->promptLibrary().loadPromptById(QStringLiteral("public-7")), back);
    EXPECT_EQ(column(QStringLiteral("public-7"), "preview_status"), "done");
    EXPECT_EQ(column(QStringLiteral("public-7"), "created_at"), created);
}

TEST_F(PromptLibraryTest, SeedingInsertsTheStartersOnceAndLeavesTheAccountsRowsAlone) {
    // The table starts empty, so each of the ten starters is inserted and counted.
    EXPECT_EQ(store_->promptLibrary().seedDefaultPrompts(admin::defaultPrompts()), 10);
    const QList<PromptLibraryEntry> library = store_->promptLibrary().loadPromptLibrary();
    ASSERT_EQ(library.size(), 10);
    for (qsizetype index = 0; index < library.size(); ++index) {
        EXPECT_EQ(library[index].position, index);
        EXPECT_EQ(library[index].id, admin::defaultPrompts()[static_cast<std::size_t>(index)].id);
        EXPECT_EQ(library[index].previewStatus, QStringLiteral("done"));
        // The insert does not name this flag, so the check covers the column's default.
        EXPECT_TRUE(library[index].useSimplePrompt);
    }
    EXPECT_EQ(library[0].name, admin::defaultPromptName(l10n::boothLocalizations(),
                                                        admin::defaultPrompts()[0].style));
    // The file name is the id without its "prompt-default-" prefix: an id ending in "x" must give
    // "/photos/ai-prompt-x.jpg".
    EXPECT_TRUE(library[0].previewUrl.endsWith(
        QStringLiteral("/photos/ai-prompt-") +
        library[0].id.mid(QStringLiteral("prompt-default-").size()) + QStringLiteral(".jpg")))
        << library[0].previewUrl.toStdString();
    EXPECT_TRUE(library[0].referenceUrl.endsWith(u"/photos/ai-prompt-reference.jpg"));
    EXPECT_EQ(library[0].previewPromptHash, admin::starterPromptPreviewHash(library[0].id));
    // Every row is now present with an empty built_in_key, so nothing is inserted or converted.
    EXPECT_EQ(store_->promptLibrary().seedDefaultPrompts(admin::defaultPrompts()), 0);

    // A deleted starter stays deleted; a marked built-in row is converted and counted.
    store_->promptLibrary().deletePrompt(library[1].id);
    // Rebuilds a marked built-in row with an old prompt, the flag off and no preview, so that each
    // converted field has something to change.
    execute("update prompt_libraries set built_in_key = id, prompt = 'old', use_simple_prompt = 0, "
            "preview_url = '' where id = '" +
            library[2].id.toStdString() + "'");
    // Just the marked row counts; the deleted starter still has its row and is passed over.
    EXPECT_EQ(store_->promptLibrary().seedDefaultPrompts(admin::defaultPrompts()), 1);
    EXPECT_FALSE(store_->promptLibrary().loadPromptById(library[1].id));
    const auto converted = store_->promptLibrary().loadPromptById(library[2].id);
    ASSERT_TRUE(converted);
    EXPECT_FALSE(converted->isBuiltIn());
    EXPECT_EQ(converted->prompt, admin::defaultPrompts()[2].prompt);
    EXPECT_TRUE(converted->useSimplePrompt);
    EXPECT_FALSE(converted->previewUrl.isEmpty());
}

TEST_F(PromptLibraryTest, ThePushMarksARowCleanOnlyWhenItDidNotChangeMeanwhile) {
    const QString id =
        store_->promptLibrary().createPrompt(QStringLiteral("A"), QStringLiteral("p"), true).id;
    // The table holds one row, so the front record is the new style, with the stamp a push would
    // send.
    const QString pushed = store_->promptLibrary().listPromptsForSync().front().updatedAt;
    store_->promptLibrary().markPromptSynced(id, pushed);
    EXPECT_EQ(column(id, "sync_dirty"), "0");
    EXPECT_EQ(column(id, "remote_updated_at"), pushed.toStdString());

    tick();
    // A rename queues no preview but still moves updated_at, which is enough to keep the row
    // dirty.
    store_->promptLibrary().updatePrompt(id, QStringLiteral("B"), QStringLiteral("p"), true);
    store_->promptLibrary().markPromptSynced(id,
                                             pushed); // the answer to a push made before the edit
    EXPECT_EQ(column(id, "sync_dirty"), "1");
    EXPECT_TRUE(store_->promptLibrary().listPromptsForSync().front().syncDirty);
}

TEST_F(PromptLibraryTest, APulledStyleIsWrittenCleanAndKeepsItsCreationTime) {
    cloud::PromptLibrarySyncRecord record;
    record.entry.id = QStringLiteral("prompt-remote");
    record.entry.name = QStringLiteral("Remote");
    record.entry.prompt = QStringLiteral("far");
    // Position 4 in an empty table shows that a pull keeps the given position and does not
    // renumber.
    record.entry.position = 4;
    record.entry.previewStatus = QStringLiteral("done");
    record.createdAt = QStringLiteral("2024-01-01T00:00:00.000Z");
    record.updatedAt = QStringLiteral("2024-01-02T00:00:00.000Z");
    record.remoteUpdatedAt = QStringLiteral("2024-01-02T00:00:00.000Z");
    store_->promptLibrary().upsertPromptFromRemote(record);
    EXPECT_EQ(store_->promptLibrary().loadPromptById(record.entry.id), record.entry);
    EXPECT_EQ(column(record.entry.id, "sync_dirty"), "0");

    record.entry.name = QStringLiteral("Renamed remotely");
    // A later creation time on purpose: the row exists by now, so this value must be ignored.
    record.createdAt = QStringLiteral("2030-01-01T00:00:00.000Z");
    record.deletedAt = QStringLiteral("2024-01-03T00:00:00.000Z");
    store_->promptLibrary().upsertPromptFromRemote(record);
    EXPECT_EQ(column(record.entry.id, "name"), "Renamed remotely");
    EXPECT_EQ(column(record.entry.id, "created_at"), "2024-01-01T00:00:00.000Z");
    // The pulled deletion hides the style from loading, while the sync listing below still returns
    // it with its deletion time.
    EXPECT_FALSE(store_->promptLibrary().loadPromptById(record.entry.id));
    const auto synced = store_->promptLibrary().listPromptsForSync();
    ASSERT_EQ(synced.size(), 1);
    EXPECT_EQ(synced[0].deletedAt, record.deletedAt);
}

} // namespace
} // namespace mivo::storage
