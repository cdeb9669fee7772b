/*
 * Checks what loading the admin snapshot returns and what it leaves behind in the events table.
 * The tests hold two views of one store: repo runs the code under test, while db reads and writes
 * the tables directly, so a test can plant text that a save would refuse and see the raw column
 * behind a returned model. The usual path is to insert an event, load or save through repo, then
 * compare models and columns. Planted rows start with sync_dirty 0 and updated_at 'old', so a
 * write that marks the event as changed shows up.
 */
#include "app/design/errors.h"
#include "app/storage/sql.h"
#include "app/storage/store_fixture.h"

#include <gtest/gtest.h>

namespace mivo::storage {
namespace {

using testing::StoreFixture;

// The pretty-printed form is the one the tests expect in screen_design_json after the repository
// has written it, so this text serves for comparing both models and stored columns.
std::string defaultDesign(QStringView language) {
    return design::ScreenDesignConfig::defaults(language).toPrettyJson();
}

class AdminSnapshotTest : public ::testing::Test {
  protected:
    // Members are built in the order written, so repo has opened the store before db looks into
    // it, and both are destroyed before store.
    StoreFixture store;
    std::unique_ptr<LocalBoothRepository> repo = store.open();
    SQLite::Database db = store.inspect();
    // Pairs of error text and operation name, in the order the repository reported them.
    std::vector<std::pair<std::string, QString>> handled;

    void SetUp() override {
        // Errors the repository absorbs instead of throwing arrive here, which lets a test tell a
        // reported fallback from a silent one.
        repo->setHandledErrorSink([this](const std::exception& error, const QString& operation) {
            handled.emplace_back(error.what(), operation);
        });
    }

    QString column(const char* name, const QString& id) {
        // A column name cannot be bound as a parameter, so it is pasted into the statement and has
        // to come from a literal; the id is bound. The "<no row>" text keeps a wrong id from
        // looking like an empty column.
        const std::string text = std::string("select ") + name + " from events where id = ?";
        return sql::firstText(db, text.c_str(), id).value_or(QStringLiteral("<no row>"));
    }
    // An event as the cloud sync leaves it: clean, with the given design and layouts.
    QString insertPulledEvent(const QString& language, const std::string& screenJson,
                              const std::string& layoutJson = "", bool aiEnabled = false) {
        // The counter keeps ids and slugs distinct when one test inserts several events: the first
        // is event-pulled-1 with slug pulled-1.
        const QString id = QStringLiteral("event-pulled-") + QString::number(++pulled_);
        // Clearing the flag on the earlier rows leaves the new event as the only current one, so
        // the next load reads it.
        sql::run(db, "update events set is_current = 0");
        // Columns not listed take the table's defaults. The prompt and the two style ids are fixed
        // because the test of older layouts expects exactly these values to reach the layouts.
        sql::run(db,
                 "insert into events (id, name, slug, print_enabled, print_copies, language, "
                 "screen_design_json, layout_json, ai_enabled, ai_prompt, ai_prompt_ids, "
                 "is_current, created_at, updated_at, sync_dirty) values (?, 'Pulled', ?, 1, 1, "
                 "?, ?, ?, ?, 'Paint it', '[\"style-1\",\"style-2\"]', 1, "
                 "'2024-01-01T00:00:00.000Z', 'old', 0)",
                 id, QStringLiteral("pulled-") + QString::number(pulled_), language, screenJson,
                 layoutJson, aiEnabled);
        return id;
    }

  private:
    int pulled_ = 0;
};

TEST_F(AdminSnapshotTest, FreshStoreHasDefaultsAndWritesNoEvent) {
    const BoothAdminSnapshot snapshot = repo->events().loadAdminSnapshot();
    EXPECT_FALSE(snapshot.currentEvent);
    EXPECT_TRUE(snapshot.events.empty());
    EXPECT_FALSE(snapshot.settings.pinEnabled);
    EXPECT_FALSE(snapshot.settings.technicalPauseActive);
    EXPECT_FALSE(snapshot.settings.unattendedModeEnabled);
    EXPECT_EQ(snapshot.settings.boothLanguage, "cs");
    EXPECT_EQ(snapshot.settings.boothQrPayment, payments::BoothQrPayment());
    EXPECT_EQ(snapshot.sessionCount, 0);
    EXPECT_TRUE(snapshot.lastPhotoPath.isEmpty());
    EXPECT_TRUE(snapshot.eventFolderPath.isEmpty());
    // With no event to read from, the expected design and layouts are the defaults in the booth
    // language, here cs.
    EXPECT_EQ(snapshot.screenDesign.toPrettyJson(), defaultDesign(u"cs"));
    ASSERT_EQ(snapshot.layoutSet.layouts().size(), 1u);
    EXPECT_EQ(snapshot.layoutSet.layouts()[0].id(), "layout-primary");
    EXPECT_EQ(snapshot.layoutSet.layouts()[0].layout().toJsonString(),
              design::PrintLayout::defaultPage().toJsonString());
    EXPECT_EQ(repo->events().loadCurrentLayoutSet().toJsonString(),
              design::PrintLayoutSet::defaultSet(u"cs").toJsonString());
}

TEST_F(AdminSnapshotTest, AnEventWithoutDesignGetsItsLanguagesDefaultOnceAndStaysClean) {
    // Text of nothing but white space counts as no design, just as an empty column would.
    const QString id = insertPulledEvent("de", "  \n ");
    const BoothAdminSnapshot snapshot = repo->events().loadAdminSnapshot();
    EXPECT_EQ(snapshot.screenDesign.toPrettyJson(), defaultDesign(u"de"));
    // The default is written into the row during the load, yet the next two checks require that
    // this does not count as a change to be synced.
    EXPECT_EQ(column("screen_design_json", id).toStdString(), defaultDesign(u"de"));
    EXPECT_EQ(column("sync_dirty", id), "0");
    EXPECT_EQ(column("updated_at", id), "old");
    // The booth now speaks the event's language.
    EXPECT_EQ(snapshot.settings.boothLanguage, "de");

    // Once written, the stored design is what the next snapshot reads.
    sql::run(db, "update events set screen_design_json = ? where id = ?",
             design::json::dump(design::ScreenDesignConfig::defaults(u"en").json()), id);
    EXPECT_EQ(repo->events().loadAdminSnapshot().screenDesign.toPrettyJson(), defaultDesign(u"en"));
    EXPECT_TRUE(handled.empty());
}

TEST_F(AdminSnapshotTest, ADesignThatIsNoObjectFallsBackWithoutFailingTheSnapshot) {
    // Three of the texts are valid JSON of the wrong kind and one does not parse at all; all four
    // have to take the same path.
    for (const std::string stored : {"[1, 2]", "\"text\"", "{not json", "42"}) {
        // Emptied in each round, so the count of one below belongs to this text alone.
        handled.clear();
        const QString id = insertPulledEvent("en", stored);
        BoothAdminSnapshot snapshot = repo->events().loadAdminSnapshot();
        EXPECT_EQ(snapshot.screenDesign.toPrettyJson(), defaultDesign(u"en")) << stored;
        ASSERT_EQ(handled.size(), 1u) << stored;
        EXPECT_EQ(handled[0].second, "storage.screen_design");
        // Unlike a blank design, an unusable one stays in the row as it was; only the returned
        // snapshot uses the default.
        EXPECT_EQ(column("screen_design_json", id).toStdString(), stored);
        EXPECT_EQ(column("sync_dirty", id), "0");
    }
    // Saving such a design still fails and stores nothing.
    const QString id = insertPulledEvent("en", "[]");
    EXPECT_THROW(repo->events().updateScreenDesignJson(QStringLiteral("[1, 2]")),
                 design::FormatError);
    EXPECT_THROW(repo->events().updateScreenDesignJson(QStringLiteral("{oops")),
                 design::FormatError);
    EXPECT_EQ(column("screen_design_json", id), "[]");
    EXPECT_EQ(column("updated_at", id), "old");
}

TEST_F(AdminSnapshotTest, SavedDesignsAndLayoutSetsAreNormalisedAndMarkTheEventChanged) {
    // Both saves need a current event, and none has been inserted yet.
    EXPECT_THROW(repo->events().updateScreenDesignJson("{}"), design::StateError);
    EXPECT_THROW(repo->events().updateCurrentLayoutSet(design::PrintLayoutSet::defaultSet()),
                 design::StateError);
    const QString id = insertPulledEvent("en", "");
    // Compact text wrapped in white space goes in and the pretty form must come out, which shows
    // that a save stores the parsed design and not the caller's text.
    const std::string compact =
        design::json::dump(design::ScreenDesignConfig::defaults(u"en").json());
    repo->events().updateScreenDesignJson(QString::fromStdString("\n\t " + compact + "  \n"));
    EXPECT_EQ(column("screen_design_json", id).toStdString(), defaultDesign(u"en"));
    EXPECT_EQ(column("sync_dirty", id), "1");
    EXPECT_NE(column("updated_at", id), "old");

    // Resets the marks left by the design save; otherwise the check after the layout save would
    // pass without that save marking anything.
    sql::run(db, "update events set sync_dirty = 0, updated_at = 'old' where id = ?", id);
    const design::PrintLayoutSet set =
        design::PrintLayoutSet::defaultSet(u"en").copyWith({.guestSelectionEnabled = true});
    repo->events().updateCurrentLayoutSet(set);
    EXPECT_EQ(column("layout_json", id).toStdString(), set.toJsonString());
    EXPECT_EQ(column("sync_dirty", id), "1");
}

// Two layouts stored before per-layout AI choices: "two" needs photos 1 and 2, "three" needs 3.
std::string olderLayouts(const std::string& twoExtra, const std::string& threeExtra) {
    // The extra text lands after the elements list but still inside the layout object, so it must
    // be empty or begin with a comma. For example, ,"aiPhotoNumbers":[1] gives
    // "elements":[...],"aiPhotoNumbers":[1],"id":"two".
    return R"({"layouts":[{"width":1800.0,"height":1200.0,"elements":[)"
           R"({"id":"a","type":"photo","photoNumber":1},{"id":"b","type":"photo","photoNumber":2}])" +
           twoExtra +
           R"(,"id":"two","name":"Two"},{"width":1800.0,"height":1200.0,"elements":[)"
           R"({"id":"c","type":"photo","photoNumber":3}])" +
           threeExtra + R"(,"id":"three","name":"Three"}],"selectedId":"two"})";
}

TEST_F(AdminSnapshotTest, OlderLayoutsTakeTheEventsAiChoicesOnEveryRead) {
    // The ids are optional so that a layout with no choice can be told from one that chose
    // nothing. Every case below expects a present list, so an empty one means no styles, not an
    // unset value.
    struct Expected {
        std::vector<std::int64_t> aiPhotos;
        std::optional<QStringList> ids;
        QString prompt;
    };
    struct Case {
        const char* what;
        bool aiEnabled;
        std::string json;
        Expected two;
        Expected three;
    };
    const QStringList styles{"style-1", "style-2"};
    // The choices are settled for each layout separately. Without stored numbers a layout takes
    // all its photos, so "two" gets 1 and 2. Stored numbers are kept, but the event's styles and
    // prompt come along only if a number matches a photo: [2] matches in "two", while [5] matches
    // nothing in "three", which gets none. A layout with its own choices keeps them, even an empty
    // id list, and its photo numbers stay empty. With AI off, even the stored [1] is dropped.
    const Case cases[] = {
        {"AI on, nothing stored",
         true,
         olderLayouts("", ""),
         {{1, 2}, styles, "Paint it"},
         {{3}, styles, "Paint it"}},
        {"AI off",
         false,
         olderLayouts(R"(,"aiPhotoNumbers":[1])", ""),
         {{}, QStringList(), ""},
         {{}, QStringList(), ""}},
        {"AI on, photo numbers stored",
         true,
         olderLayouts(R"(,"aiPhotoNumbers":[2])", R"(,"aiPhotoNumbers":[5])"),
         {{2}, styles, "Paint it"},
         {{5}, QStringList(), ""}},
        {"AI on, one layout already has choices",
         true,
         olderLayouts("", R"(,"aiPromptIds":[],"aiPrompt":"kept")"),
         {{1, 2}, styles, "Paint it"},
         {{}, QStringList(), "kept"}},
    };
    for (const Case& c : cases) {
        // Each case inserts a new current event, so both reads below see this case's layouts.
        const QString id = insertPulledEvent("en", "", c.json, c.aiEnabled);
        // Both ways of reading the layouts must apply the same rules, so each result goes through
        // the same checks.
        for (const design::PrintLayoutSet& set : {repo->events().loadAdminSnapshot().layoutSet,
                                                  repo->events().loadCurrentLayoutSet()}) {
            ASSERT_EQ(set.layouts().size(), 2u) << c.what;
            // Expected values are paired by position, which also requires the stored order of the
            // layouts to be kept.
            for (const auto& [layout, expected] :
                 {std::pair{set.layouts()[0], c.two}, std::pair{set.layouts()[1], c.three}}) {
                EXPECT_EQ(layout.layout().aiPhotoNumbers(), expected.aiPhotos)
                    << c.what << " " << layout.id().toStdString();
                EXPECT_EQ(layout.aiPromptIds(), expected.ids)
                    << c.what << " " << layout.id().toStdString();
                EXPECT_EQ(layout.aiPrompt(), expected.prompt)
                    << c.what << " " << layout.id().toStdString();
            }
            EXPECT_EQ(set.selectedId(), "two");
        }
        // Only read that way: the stored text is untouched.
        EXPECT_EQ(column("layout_json", id).toStdString(), c.json) << c.what;
    }
}

TEST_F(AdminSnapshotTest, UnreadableLayoutsReadAsTheDefaultSet) {
    // The text does not parse, so the single layout-primary of the default set must come back and
    // the load must not throw.
    insertPulledEvent("en", "", "{not json");
    const design::PrintLayoutSet set = repo->events().loadAdminSnapshot().layoutSet;
    ASSERT_EQ(set.layouts().size(), 1u);
    EXPECT_EQ(set.layouts()[0].id(), "layout-primary");
}

} // namespace
} // namespace mivo::storage
