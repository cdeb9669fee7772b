/*
 * Exercises event storage from the outside: tests change events through the repository, then check
 * both the config it returns and the raw columns of the events table. Writing columns directly
 * through the database handle sets up states the repository would not produce itself, such as
 * foreign slugs or out-of-range counts. Creating an event also selects it, so later calls act on
 * the newest event unless a test selects another. The last tests look at the file system: copied
 * assets, the folder opener, and the rule that event folders stay under the events root.
 */
#include "app/storage/event_slug.h"
#include "app/storage/events_table_fixture_for_test.h"
#include "app/storage/sql.h"
#include "app/storage/store_fixture.h"

#include <fstream>
#include <gtest/gtest.h>
#include <stdexcept>

namespace mivo::storage {
namespace {

// The repository, database handle, temporary store and column reader come from the base fixture;
// this class adds shortcuts for the current event and for resetting change marks.
class EventStoreTest : public testing::EventsTableTest {
  protected:
    // Loads a new snapshot on each call, so it shows what is stored now. With no current event it
    // throws, which fails the test with a readable message instead of dereferencing an empty
    // optional.
    BoothEventConfig current() {
        std::optional<BoothEventConfig> event = repo->events().loadAdminSnapshot().currentEvent;
        if (!event) {
            throw std::logic_error("no current event");
        }
        return *event;
    }
    // Returns the config as read back from the store, slug and id included. This works because
    // creation also makes the event current.
    BoothEventConfig create(const QString& name, const QString& language = "cs") {
        repo->events().createAndSelectEvent(
            {.name = name, .language = language, .qrEnabled = true});
        return current();
    }
    // Puts a row in a known unedited state. 'old' is no real timestamp, so a later value other
    // than 'old' proves that the store wrote the column.
    void markClean(const QString& id) {
        sql::run(db, "update events set updated_at = 'old', sync_dirty = 0 where id = ?", id);
    }
};

TEST(EventSlugTest, NamesFoldToLatinFolderNames) {
    struct Case {
        const char* name;
        const char* slug;
    };
    // Accents are dropped, so ü becomes u and not ue, while ß, Œ, Æ and Þ turn into two letters.
    // Runs of spaces and punctuation collapse to one hyphen with none left at the ends: "
    // Hochzeit   Müller & Söhne!  " gives hochzeit-muller-sohne. A name that leaves no usable
    // character, such as "!!!" or one in Cyrillic, falls back to "event".
    const Case cases[] = {
        {"Zimní ples 2024", "zimni-ples-2024"},
        // Decomposed: i followed by a combining acute accent.
        {"Zimni\xcc\x81 ples 2024", "zimni-ples-2024"},
        {"  Hochzeit   Müller & Söhne!  ", "hochzeit-muller-sohne"},
        {"Straße Œuvre Æsir Þing", "strasse-oeuvre-aesir-thing"},
        {"Łódź — Żółć", "lodz-zolc"},
        {"ŘÍJEN ČERVEN", "rijen-cerven"},
        {"!!!", "event"},
        {"Свадьба", "event"},
        {"", "event"},
        {"Party 😀 2025", "party-2025"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(stableEventSlug(QString::fromUtf8(c.name)), QString::fromUtf8(c.slug)) << c.name;
        // The generator and the checker must agree: a slug that was generated but then rejected
        // would be replaced when the event is read.
        EXPECT_TRUE(isStoreSlug(stableEventSlug(QString::fromUtf8(c.name)))) << c.name;
    }
}

TEST(EventSlugTest, OnlyTheStoresOwnFormCountsAsASlug) {
    for (const char* good : {"event", "zimni-ples-2024-2", "a1-b2"}) {
        EXPECT_TRUE(isStoreSlug(QString::fromUtf8(good))) << good;
    }
    // The dotted and slashed entries would lead out of a folder when used as a path. The others
    // are harmless as paths but still not in the form: doubled or outer hyphens, capitals, spaces
    // and accented letters.
    for (const char* bad :
         {"", "..", ".", "../x", "/etc", "a/b", "a--b", "-a", "a-", "A", "a b", "a\\b", "ä"}) {
        EXPECT_FALSE(isStoreSlug(QString::fromUtf8(bad))) << bad;
    }
}

TEST_F(EventStoreTest, SameNamesGetNumberedSlugsThatNeverChange) {
    const BoothEventConfig first = create(QStringLiteral("Zimní ples 2024"));
    // The decomposed spelling folds to the same slug as the composed one, so it counts as a clash
    // and gets the suffix -2. Numbering starts at 2 because the first holder keeps the plain slug.
    const BoothEventConfig second = create(QStringLiteral("Zimni\u0301 ples 2024"));
    const BoothEventConfig third = create(QStringLiteral("Zimní ples 2024"));
    EXPECT_EQ(first.slug, "zimni-ples-2024");
    EXPECT_EQ(second.slug, "zimni-ples-2024-2");
    EXPECT_EQ(third.slug, "zimni-ples-2024-3");
    EXPECT_EQ(create(QStringLiteral("Свадьба")).slug, "event");
    EXPECT_EQ(create(QStringLiteral("...")).slug, "event-2");

    // The creations above left the "..." event current, and an update acts on the current event,
    // so the first one has to be selected again before renaming it. Its slug must survive the new
    // name because the folder path is built from the slug.
    repo->events().selectCurrentEvent(first.id);
    repo->events().updateCurrentEvent({.name = QStringLiteral("Jarní ples"), .language = "cs"});
    const BoothAdminSnapshot snapshot = repo->events().loadAdminSnapshot();
    EXPECT_EQ(snapshot.currentEvent->name, "Jarní ples");
    EXPECT_EQ(snapshot.currentEvent->slug, "zimni-ples-2024");
    EXPECT_TRUE(snapshot.eventFolderPath.endsWith("/Events/zimni-ples-2024"))
        << snapshot.eventFolderPath.toStdString();
    // Creating an event makes no folder.
    EXPECT_FALSE(std::filesystem::exists(snapshot.eventFolderPath.toStdString()));
}

TEST_F(EventStoreTest, NewEventHasTheStoresDefaults) {
    // A name of spaces counts as no name, and the region is cut from the language, so "en-GB" is
    // stored as "en".
    repo->events().createAndSelectEvent(
        {.name = QStringLiteral("   "), .language = "en-GB", .qrEnabled = false});
    const BoothEventConfig event = current();
    EXPECT_EQ(event.name, "New event");
    EXPECT_EQ(event.language, "en");
    EXPECT_FALSE(event.qrEnabled);
    EXPECT_TRUE(event.printEnabled);
    EXPECT_EQ(event.manualPrintMaxCopies, 5);
    EXPECT_EQ(event.countdownSeconds, 3);
    EXPECT_EQ(event.sharingInactivitySeconds, 45);
    EXPECT_EQ(event.status, "active");
    EXPECT_FALSE(event.requiresGdprConsent());
    EXPECT_TRUE(event.id.startsWith("event-"));
    // A new event starts out dirty, which marks it as still to be synced, and it already carries a
    // design and a layout.
    EXPECT_EQ(column("sync_dirty", event.id), "1");
    EXPECT_EQ(column("qr_payment_json", event.id), "{}");
    EXPECT_FALSE(column("screen_design_json", event.id).trimmed().isEmpty());
    EXPECT_TRUE(column("layout_json", event.id).contains("layout-primary"));

    // A blank name on update has its own fallback, different from the one used at creation.
    repo->events().updateCurrentEvent({.name = QStringLiteral(" "), .language = "en"});
    EXPECT_EQ(current().name, "Untitled event");
}

TEST_F(EventStoreTest, SavedCountsAreClamped) {
    const QString id = create(QStringLiteral("Clamps")).id;
    struct Case {
        // The ranges these rows pin down are 1 to 20 for both copy counts, 1 to 30 for the
        // countdown and 1 to 86400 for the idle seconds. The default copies are limited by the
        // stored maximum rather than by 20: a default of 9 with a maximum of 4 gives 4, and a
        // default of 7 with a maximum of 0 gives 1, since that maximum is itself raised to 1
        // first.
        int copies, maxCopies, defaultCopies, countdown, idle;
        const char *copiesStored, *maxStored, *defaultStored, *countdownStored, *idleStored;
    };
    const Case cases[] = {
        {0, 0, 7, 0, 0, "1", "1", "1", "1", "1"},
        {25, 25, 30, 45, 100000, "20", "20", "20", "30", "86400"},
        {3, 4, 9, 10, 60, "3", "4", "4", "10", "60"},
        {5, 6, -2, 30, 86400, "5", "6", "1", "30", "86400"},
    };
    for (const Case& c : cases) {
        EventSettingsUpdate update{.name = QStringLiteral("Clamps"), .language = "cs"};
        update.autoPrintCopies = c.copies;
        update.manualPrintMaxCopies = c.maxCopies;
        update.manualPrintDefaultCopies = c.defaultCopies;
        update.countdownSeconds = c.countdown;
        update.sharingInactivitySeconds = c.idle;
        // Reset in each round, or the change marks left by the previous round would satisfy the
        // last two checks.
        markClean(id);
        repo->events().updateCurrentEvent(update);
        EXPECT_EQ(column("auto_print_copies", id), c.copiesStored);
        // Two columns hold the automatic copy count and have to stay equal.
        EXPECT_EQ(column("print_copies", id), c.copiesStored);
        EXPECT_EQ(column("manual_print_max_copies", id), c.maxStored);
        EXPECT_EQ(column("manual_print_default_copies", id), c.defaultStored);
        EXPECT_EQ(column("countdown_seconds", id), c.countdownStored);
        EXPECT_EQ(column("sharing_inactivity_seconds", id), c.idleStored);
        EXPECT_EQ(column("sync_dirty", id), "1");
        EXPECT_NE(column("updated_at", id), "old");
    }
}

TEST_F(EventStoreTest, RowsAreReadWithClampsAndTolerantLists) {
    const QString id = create(QStringLiteral("Read")).id;
    // Written past the repository, whose update would have clamped the numbers, so that the limits
    // applied on reading are what gets tested.
    sql::run(db,
             "update events set manual_print_max_copies = 0, manual_print_default_copies = 7, "
             "auto_print_copies = 99, ai_prompt_ids = ?, qr_payment_json = 'not json', "
             "gdpr_enabled = 1, gdpr_text = '   ', ai_prompt_id = 'single' where id = ?",
             R"([" style-a ", "", "style-b", "style-a", 7, null])", id);
    BoothEventConfig event = current();
    EXPECT_EQ(event.manualPrintMaxCopies, 1);
    EXPECT_EQ(event.manualPrintDefaultCopies, 1);
    EXPECT_EQ(event.autoPrintCopies, 20);
    // The ids are trimmed, then blanks, repeats and entries that are not strings are dropped. "
    // style-a " and "style-a" therefore count as one, and 7 and null vanish without spoiling the
    // list.
    EXPECT_EQ(event.aiPromptIds, (QStringList{"style-a", "style-b"}));
    EXPECT_EQ(event.effectiveAiPromptIds(), (QStringList{"style-a", "style-b"}));
    // Text that cannot be parsed reads as the default payment settings and does not make the event
    // unreadable.
    EXPECT_EQ(event.qrPayment, payments::EventQrPayment());
    // The switch is on but the text is only spaces, so there is nothing a guest could agree to.
    // Consent needs both.
    EXPECT_FALSE(event.requiresGdprConsent());

    sql::run(db, "update events set ai_prompt_ids = '{\"a\": 1}', gdpr_text = 'Agree' where id = ?",
             id);
    event = current();
    EXPECT_TRUE(event.aiPromptIds.isEmpty());
    // A JSON object is not a list and reads as empty, and only then does the single prompt id
    // count. In the first half of the test the list had entries, so the single id was ignored.
    EXPECT_EQ(event.effectiveAiPromptIds(), QStringList{"single"});
    EXPECT_TRUE(event.requiresGdprConsent());
}

TEST_F(EventStoreTest, OnlyLiveEventsCanBeSelected) {
    const QString first = create(QStringLiteral("First")).id;
    const QString archived = create(QStringLiteral("Archived")).id;
    const QString second = create(QStringLiteral("Second")).id;
    sql::run(db, "update events set archived_at = '2024-01-01T00:00:00.000Z' where id = ?",
             archived);
    // Selecting an event is not an edit: the row must stay clean and keep its timestamp, or each
    // switch would make it look changed.
    markClean(first);
    repo->events().selectCurrentEvent(first);
    EXPECT_EQ(current().id, first);
    EXPECT_EQ(column("sync_dirty", first), "0");
    EXPECT_EQ(column("updated_at", first), "old");
    // An archived id and an unknown id are both ignored without an exception, and the earlier
    // selection stays.
    repo->events().selectCurrentEvent(archived);
    repo->events().selectCurrentEvent(QStringLiteral("event-none"));
    EXPECT_EQ(current().id, first);
    // Counts the rows directly, because a snapshot shows one current event even if several rows
    // carried the flag.
    SQLite::Statement count(db, "select count(*) from events where is_current = 1");
    count.executeStep();
    EXPECT_EQ(count.getColumn(0).getInt(), 1);

    // An archived event stays listed while it is current.
    sql::run(db, "update events set is_current = (id = ?)", archived);
    std::vector<QString> listed;
    for (const BoothEventConfig& event : repo->events().loadAdminSnapshot().events) {
        listed.push_back(event.id);
    }
    // The order is the reverse of creation; being current does not move an event to the top.
    EXPECT_EQ(listed, (std::vector<QString>{second, archived, first}));
    // Moving the selection away takes the archived event off the list, since only its current flag
    // kept it there.
    repo->events().selectCurrentEvent(second);
    listed.clear();
    for (const BoothEventConfig& event : repo->events().loadAdminSnapshot().events) {
        listed.push_back(event.id);
    }
    EXPECT_EQ(listed, (std::vector<QString>{second, first}));
}

// No event has been created here, so each of these calls has to fail with a state error.
TEST_F(EventStoreTest, CurrentEventOperationsNeedOne) {
    EXPECT_THROW(repo->events().updateCurrentEvent({.name = "x"}), design::StateError);
    EXPECT_THROW(repo->events().updateCurrentEventGdprEnabled(true), design::StateError);
    EXPECT_THROW(repo->events().openCurrentEventFolder(), design::StateError);
    EXPECT_THROW(repo->sessionPhotos().createLayoutCapturePlan({1}), design::StateError);
    // The refused capture plan must not leave a session row behind.
    SQLite::Statement count(db, "select count(*) from sessions");
    count.executeStep();
    EXPECT_EQ(count.getColumn(0).getInt(), 0);
}

// The consent switch has its own update path, so its change marks are checked apart from those of
// the full settings update.
TEST_F(EventStoreTest, ConsentSwitchMarksTheEventChanged) {
    const QString id = create(QStringLiteral("Consent")).id;
    markClean(id);
    repo->events().updateCurrentEventGdprEnabled(true);
    EXPECT_EQ(column("gdpr_enabled", id), "1");
    EXPECT_EQ(column("sync_dirty", id), "1");
    EXPECT_NE(column("updated_at", id), "old");
}

TEST_F(EventStoreTest, LayoutAssetsAreCopiedIntoTheEvent) {
    const BoothEventConfig event = create(QStringLiteral("Assets"));
    const std::filesystem::path sources = store.root() / "sources";
    std::filesystem::create_directories(sources);
    struct Case {
        const char* file;
        const char* extension;
    };
    // The extension is kept in lower case, and a file without one gets .png.
    for (const Case& c :
         {Case{"Frame.PNG", ".png"}, Case{"photo.JpEg", ".jpeg"}, Case{"noextension", ".png"}}) {
        const std::filesystem::path source = sources / c.file;
        // The stream is a temporary that closes at the end of the statement, so the text is on
        // disk before the copy starts. Each file contains its own name, which shows later that the
        // right source was copied.
        std::ofstream(source) << c.file;
        const std::filesystem::path copy = repo->events().copyLayoutAssetToCurrentEvent(source);
        EXPECT_EQ(copy.parent_path(), store.homeFolder() / "Pictures" / "Mivobox" / "Events" /
                                          event.slug.toStdString() / "assets");
        EXPECT_TRUE(copy.filename().string().starts_with("asset-")) << copy;
        EXPECT_EQ(copy.extension(), c.extension);
        std::ifstream in(copy);
        std::string content;
        in >> content;
        EXPECT_EQ(content, c.file);
    }
    // A plain try block is used because the message, with the full path in it, is checked as well
    // as the type.
    try {
        repo->events().copyLayoutAssetToCurrentEvent(sources / "missing.png");
        ADD_FAILURE() << "no error for a missing file";
    } catch (const std::invalid_argument& error) {
        EXPECT_EQ(std::string(error.what()),
                  "Layout asset does not exist: " + (sources / "missing.png").string());
    }
}

// A fake xdg-open: records how many arguments it got and the first one beside itself.
std::filesystem::path writeFakeOpener(const std::filesystem::path& folder) {
    std::filesystem::create_directories(folder);
    const std::filesystem::path program = folder / "xdg-open";
    // The script finds its output folder from its own path, so the result lands beside it whatever
    // the working directory is. The stream closes with this statement, before the program can be
    // started.
    std::ofstream(program)
        << "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$1\" > \"$(dirname \"$0\")/opened.txt\"\n";
    // Without the execute permission the script could not be launched.
    std::filesystem::permissions(program, std::filesystem::perms::owner_all);
    return program;
}

// A file that does not exist gives an empty list, so a comparison fails cleanly if the opener
// never ran.
std::vector<std::string> linesOf(const std::filesystem::path& file) {
    std::ifstream in(file);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

TEST_F(EventStoreTest, OpeningTheFolderRunsTheOpenerWithTheFolderAlone) {
    const BoothEventConfig event = create(QStringLiteral("Open me"));
    const std::filesystem::path bin = store.root() / "bin";
    // The opener gets a bare program name and must look it up in the PATH handed to it. The test
    // folder comes first there, so the fake wins over an installed xdg-open.
    repo->events().setFolderOpener(std::make_shared<platform::DesktopFolderOpener>(
        "xdg-open", std::vector<std::string>{"PATH=" + bin.string() + ":/usr/bin:/bin"}));
    writeFakeOpener(bin);
    // The result file is read straight after this call, so the call may return only once the
    // opener has finished. It also has to create the folder, because creating the event did not.
    repo->events().openCurrentEventFolder();
    const std::filesystem::path folder =
        store.homeFolder() / "Pictures" / "Mivobox" / "Events" / "open-me";
    EXPECT_TRUE(std::filesystem::is_directory(folder));
    EXPECT_EQ(linesOf(bin / "opened.txt"), (std::vector<std::string>{"1", folder.string()}));
}

TEST(FolderOpenerTest, ANameWithShellCharactersIsOneArgument) {
    platform::ScopedTempFolder temp("mivo-opener");
    const std::filesystem::path program = writeFakeOpener(temp.path() / "bin");
    // Spaces, a semicolon, command substitutions and quotes would all be acted on by a shell. A
    // recorded count of 1 and an unchanged path show that the name arrived whole.
    const std::filesystem::path odd = temp.path() / "a b; $(touch pwned) `x` 'q'";
    platform::DesktopFolderOpener(program.string(), {}).openFolder(odd);
    EXPECT_EQ(linesOf(temp.path() / "bin" / "opened.txt"),
              (std::vector<std::string>{"1", odd.string()}));
    EXPECT_FALSE(std::filesystem::exists(temp.path() / "pwned"));
    // A program that cannot be started is reported as an exception, not passed over.
    EXPECT_THROW(
        platform::DesktopFolderOpener((temp.path() / "none").string(), {}).openFolder(temp.path()),
        std::system_error);
}

TEST_F(EventStoreTest, ForeignSlugsNeverLeaveTheEventsRoot) {
    const std::filesystem::path root = store.homeFolder() / "Pictures" / "Mivobox" / "Events";
    const std::filesystem::path outside = store.root() / "outside";
    // This event takes the plain slug "ples", so each replacement below has to carry a number.
    create(QStringLiteral("Ples"));
    const QString plesId = current().id;
    // Joined to the root unchecked, ".." would put sessions beside the events root, an empty slug
    // would put them directly in it, and "/tmp" would replace the root altogether. "Ples" is wrong
    // only for its capital letter.
    const char* slugs[] = {"..", "../outside", "/tmp", "", "a/../../outside", "Ples"};
    for (const char* slug : slugs) {
        const QString id = create(QStringLiteral("Ples")).id;
        sql::run(db, "update events set slug = ?, sync_dirty = 0, updated_at = 'old' where id = ?",
                 slug, id);
        repo->events().selectCurrentEvent(id);
        const BoothAdminSnapshot snapshot = repo->events().loadAdminSnapshot();
        const QString replaced = snapshot.currentEvent->slug;
        EXPECT_TRUE(isStoreSlug(replaced)) << slug;
        EXPECT_TRUE(replaced.startsWith("ples-")) << replaced.toStdString();
        // The replacement is written back to the row, so later reads find the same folder. It does
        // not count as an edit, and the event stays clean.
        EXPECT_EQ(column("slug", id), replaced);
        EXPECT_EQ(column("sync_dirty", id), "0");
        // Planning a capture and making the thumbnail cache are two further users of the slug, and
        // both must work from the replaced one.
        const LayoutCapturePlan plan = repo->sessionPhotos().createLayoutCapturePlan({1});
        EXPECT_TRUE(plan.layoutPath.startsWith(
            QString::fromStdString((root / replaced.toStdString()).string() + "/sessions/")))
            << plan.layoutPath.toStdString();
        repo->galleries().ensureEventThumbsCacheDir(id);
    }
    EXPECT_FALSE(std::filesystem::exists(outside));
    EXPECT_FALSE(std::filesystem::exists(root.parent_path() / "sessions"));
    EXPECT_FALSE(std::filesystem::exists(root / "sessions"));
    // The first event's slug was its own all along.
    EXPECT_EQ(column("slug", plesId), "ples");
}

TEST_F(EventStoreTest, AFolderLinkedOutOfTheRootIsRefused) {
    const BoothEventConfig event = create(QStringLiteral("Linked"));
    const std::filesystem::path root = store.homeFolder() / "Pictures" / "Mivobox" / "Events";
    const std::filesystem::path outside = store.root() / "outside";
    std::filesystem::create_directories(outside);
    // The root has to be made by hand, since creating an event makes no folders and the link needs
    // a parent.
    std::filesystem::create_directories(root);
    // The slug itself is in the proper form here, so checking its text is not enough: the refusal
    // has to come from where the link leads.
    std::filesystem::create_directory_symlink(outside, root / event.slug.toStdString());
    EXPECT_THROW(repo->sessionPhotos().createLayoutCapturePlan({1}), design::StateError);
    // The refusal must come before anything is created through the link.
    EXPECT_TRUE(std::filesystem::is_empty(outside));
}

} // namespace
} // namespace mivo::storage
