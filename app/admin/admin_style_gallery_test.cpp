// The AI styles area's style gallery, driven like an operator against devcloud's catalogue
// function and object storage (the pictures) and a real store.
#include "app/admin/admin_prompt_pictures.h"
#include "app/admin/admin_prompts_fixture.h"
#include "app/admin/admin_style_gallery_view.h"
#include "app/l10n/app_localizations.h"
#include "testing/file_text.h"
#include "testing/screenshots.h"

#include <QLineEdit>

namespace mivo::admin::testsupport {
namespace {

using devcloud::Json;
using mivo::testing::grabScreenshot;

// One category as the catalogue holds it; names maps a language code to the name in that language.
Json category(const char* id, const Json& names, int position) {
    return {{"id", id}, {"names", names}, {"position", position}};
}

// Builds catalogues as JSON, hands them to the console as a local file, as the cloud function's
// answer or as both, and then drives the gallery through widgets found by object name. The tests
// read their results off the same widgets, the state and the store.
class StyleGalleryTest : public PromptsConsoleTest {
  protected:
    // The pictures are hosted before a test body runs, because every style built later carries
    // their addresses. Blue is before and green is after.
    StyleGalleryTest() {
        before_ = hostPicture(QStringLiteral("before"), QColor(0x15, 0x65, 0xc0));
        after_ = hostPicture(QStringLiteral("after"), QColor(0x2e, 0x7d, 0x32));
    }

    Json style(const char* id, const Json& names, const char* prompt, const Json& categories,
               int position) const {
        // Version 3 and the hash "hash-" plus the id, such as "hash-oil", are the values the
        // import test looks for in the stored row.
        return {{"id", id},
                {"names", names},
                {"prompt", prompt},
                {"categoryIds", categories},
                {"version", 3},
                {"position", position},
                {"useSimplePrompt", false},
                {"previewBeforeUrl", before_.toStdString()},
                {"previewAfterUrl", after_.toStdString()},
                {"previewPromptHash", std::string("hash-") + id}};
    }
    static std::string catalogue(const Json& categories, const Json& prompts) {
        return Json{{"schemaVersion", 1}, {"categories", categories}, {"prompts", prompts}}.dump(2);
    }
    // The catalogue the application delivers in this test.
    std::string delivered() const {
        // Each style covers a case: "neon" alone has a Czech name, "oil" sits in two categories
        // and "plain" in none. The category "fun" thus holds Comic and Oil. Tests rely on these
        // four names and their order.
        return catalogue(
            Json::array({category("art", {{"en", "Art"}}, 0), category("fun", {{"en", "Fun"}}, 1)}),
            Json::array({style("neon", {{"en", "Neon night"}, {"cs", "Neonová noc"}},
                               "Light the scene with glowing neon signs.", {"art"}, 0),
                         style("comic", {{"en", "Comic"}}, "Draw it as a comic page.", {"fun"}, 1),
                         style("oil", {{"en", "Oil"}}, "Paint it in thick oil.", {"art", "fun"}, 2),
                         style("plain", {{"en", "Plain"}}, "Leave it be.", Json::array(), 3)}));
    }
    // The console with the delivered catalogue in a file of the test's own; unless told
    // otherwise, the function answers the same catalogue, so no update comes.
    AdminServiceScreen* openWithDelivered(const std::string& text, bool functionAgrees = true) {
        // With false, the function keeps whatever answer the test has set before this call.
        if (functionAgrees) {
            cloud_.setCatalogue(text);
        }
        const std::filesystem::path file = temp_.path() / "delivered.json";
        mivo::testing::writeFileText(file, text);
        AdminPromptOptions prompts = options();
        prompts.catalogue.deliveredFile = QString::fromStdString(file.string());
        return open({}, prompts);
    }
    // Chooses the view and waits for the load's end (the local copy is read off the UI thread).
    void chooseGallery() {
        click(find(QStringLiteral("adminPromptLibraryTabs:gallery")));
        // Any of the three ends the wait: cards, the error, or the note that nothing matches.
        // Callers check for themselves which one came.
        EXPECT_TRUE(waitFor([this] {
            return find(QStringLiteral("adminStyleGrid")) ||
                   find(QStringLiteral("adminStyleGalleryError")) ||
                   find(QStringLiteral("adminNoStylesMatch"));
        }));
    }
    QStringList cardNames() const {
        QStringList names;
        QWidget* grid = find(QStringLiteral("adminStyleGrid"));
        // No grid, as with an error or no match, gives an empty list.
        if (!grid) {
            return names;
        }
        for (QWidget* card : grid->findChildren<QWidget*>()) {
            // The grid's descendants include the widgets within the cards, so the prefix picks out
            // the cards themselves.
            if (card->objectName().startsWith(QStringLiteral("adminStyleCard:"))) {
                names << labelText(QStringLiteral("adminStyleCardName"), card);
            }
        }
        return names;
    }
    QWidget* styleCard(const QString& id) const {
        return find(QStringLiteral("adminStyleCard:") + id);
    }
    void search(const QString& text) {
        auto* field = find<QLineEdit>(QStringLiteral("adminStyleSearch"));
        // A failed ASSERT leaves only this helper; the calling test runs on.
        ASSERT_NE(field, nullptr);
        field->setFocus();
        // Selecting everything and pressing Backspace empties the field first, so the new text
        // replaces the old one.
        field->selectAll();
        QTest::keyClick(field, Qt::Key_Backspace);
        QTest::keyClicks(field, text);
        settle();
    }
    void openDetail(const QString& id) {
        // The card has to be on the grid, so a filter that hides the style must be lifted before
        // this call.
        click(styleCard(id));
        ASSERT_NE(find(QStringLiteral("adminStyleDetailDialog")), nullptr);
    }

    // The addresses of the two hosted pictures, not the pictures themselves.
    QString before_;
    QString after_;
};

TEST_F(StyleGalleryTest, TheDeliveredCatalogueShowsAtOnceAndAnUpdateKeepsTheFilter) {
    // The function answers late, with a catalogue that dropped the category "fun".
    cloud_.setCatalogue(catalogue(
        Json::array({category("art", {{"en", "Art"}}, 0)}),
        Json::array({style("neon", {{"en", "Fresh neon"}}, "Glowing neon.", {"art"}, 0)})));
    // The delay leaves time to check the delivered catalogue and set a filter before the update
    // lands.
    cloud_.delayNext("GET", "publicPromptCatalog", std::chrono::milliseconds(1500));
    // False keeps the differing answer set above; otherwise it would be overwritten with the
    // delivered text and no update would show.
    openWithDelivered(delivered(), false);
    chooseGallery();
    // No event is open: the names are the booth language's (Czech).
    EXPECT_EQ(cardNames(), (QStringList{"Neonová noc", "Comic", "Oil", "Plain"}));

    // A chosen chip stays chosen when tapped again; the search narrows within it.
    tap(QStringLiteral("adminStyleChip:fun"));
    // Neon belongs to "art" and Plain to nothing, so both drop out.
    EXPECT_EQ(cardNames(), (QStringList{"Comic", "Oil"}));
    tap(QStringLiteral("adminStyleChip:fun"));
    EXPECT_TRUE(find<QAbstractButton>(QStringLiteral("adminStyleChip:fun"))->isChecked());
    EXPECT_EQ(cardNames(), (QStringList{"Comic", "Oil"}));
    search(QStringLiteral("   "));
    EXPECT_EQ(cardNames(), (QStringList{"Comic", "Oil"})) << "spaces search for nothing";

    // The update replaces the catalogue; the query and the dropped category stay.
    ASSERT_TRUE(
        waitFor([this] { return find(QStringLiteral("adminStyleChip:fun")) == nullptr; }, 10000));
    // The chosen category is still "fun", though its chip is gone. The only style left is in
    // "art", so nothing matches.
    EXPECT_EQ(labelText(QStringLiteral("adminNoStylesMatch")), en().adminNoStylesMatchSearch());
    EXPECT_EQ(find<QLineEdit>(QStringLiteral("adminStyleSearch"))->text(), QStringLiteral("   "));
    // The chip without an id stands for all categories and lifts the filter.
    tap(QStringLiteral("adminStyleChip:"));
    EXPECT_EQ(cardNames(), (QStringList{"Fresh neon"}));
    EXPECT_TRUE(find<QAbstractButton>(QStringLiteral("adminStyleChip:"))->isChecked());
}

TEST_F(StyleGalleryTest, ANothingToReadAndAFailingFunctionShowTheErrorWithRetry) {
    AdminPromptOptions prompts = options();
    // This file is never written, so the delivered catalogue cannot be read either.
    prompts.catalogue.deliveredFile = QString::fromStdString((temp_.path() / "none.json").string());
    // Only the next request fails, which lets the retry further down reach the function.
    cloud_.failNext("GET", "publicPromptCatalog", 500);
    open({}, prompts);
    // Kept so that the check below can show the failed load left the console's status alone.
    const QString status = state().status();
    chooseGallery();
    ASSERT_TRUE(
        waitFor([this] { return find(QStringLiteral("adminStyleGalleryError")) != nullptr; }));
    EXPECT_EQ(labelText(QStringLiteral("adminStyleGalleryError")),
              en().adminStatusStyleGalleryFailed());
    EXPECT_EQ(find(QStringLiteral("adminStyleGrid")), nullptr);
    EXPECT_EQ(find(QStringLiteral("adminStyleChip:")), nullptr);
    EXPECT_EQ(state().status(), status) << "the failure shows only in the view";

    // The local file is still missing, so the four cards after the retry can only come from the
    // function's answer.
    cloud_.setCatalogue(delivered());
    tap(QStringLiteral("adminStyleGalleryRetry"));
    ASSERT_TRUE(waitFor([this] { return cardNames().size() == 4; }));
    EXPECT_EQ(find(QStringLiteral("adminStyleGalleryError")), nullptr);
}

TEST_F(StyleGalleryTest, SearchNamesAndOwnershipFollowTheEventsLanguage) {
    // No style has a German name. The cards are expected to show the Czech name where there is
    // one, and the English name otherwise.
    repo_->events().createAndSelectEvent(
        {.name = QStringLiteral("Ples"), .language = QStringLiteral("de")});
    // A row of another id that came from the style "comic".
    storage::PromptLibraryEntry copy;
    copy.id = QStringLiteral("my-comic");
    copy.name = QStringLiteral("My comic");
    copy.prompt = QStringLiteral("Draw it.");
    copy.previewStatus = QStringLiteral("done");
    copy.sourcePublicPromptId = QStringLiteral("comic");
    // Put in place before the console opens, so the library it loads already holds the row.
    putRemotePrompt(copy);
    openWithDelivered(delivered());
    chooseGallery();

    EXPECT_EQ(labelText(QStringLiteral("adminStyleCardName"), styleCard(QStringLiteral("neon"))),
              QStringLiteral("Neonová noc"));
    // The row's id "my-comic" differs from the style's, so the badge here rests on the source id
    // alone. Neon matches neither way and has no badge.
    EXPECT_NE(find(QStringLiteral("adminStyleOwnedBadge"), styleCard(QStringLiteral("comic"))),
              nullptr);
    EXPECT_EQ(labelText(QStringLiteral("adminStyleOwnedBadge"), styleCard(QStringLiteral("comic"))),
              en().adminStyleOwnedBadge());
    EXPECT_EQ(find(QStringLiteral("adminStyleOwnedBadge"), styleCard(QStringLiteral("neon"))),
              nullptr);
    // The names follow the order of the style's own category ids.
    EXPECT_EQ(
        labelText(QStringLiteral("adminStyleCardCategories"), styleCard(QStringLiteral("oil"))),
        QStringLiteral("Art · Fun"));
    EXPECT_EQ(
        labelText(QStringLiteral("adminStyleCardCategories"), styleCard(QStringLiteral("plain"))),
        en().adminStyleNoCategory());

    // Capitals check that both sides are compared in lower case.
    search(QStringLiteral("NEON"));
    EXPECT_EQ(cardNames(), (QStringList{"Neonová noc"}));
    // "noc" is in no prompt and no English name, so a hit proves that the Czech name is searched.
    search(QStringLiteral("noc"));
    EXPECT_EQ(cardNames(), (QStringList{"Neonová noc"})) << "the name in the event's language";
    search(QStringLiteral("zzz"));
    EXPECT_EQ(labelText(QStringLiteral("adminNoStylesMatch")), en().adminNoStylesMatchSearch());
}

TEST_F(StyleGalleryTest, ImportingAddsTheStyleOnceAndBringsItBackAtTheEnd) {
    // A row of the operator's own comes first, so that the tests on back() show the import was
    // added after it.
    repo_->promptLibrary().createPrompt(QStringLiteral("Mine"), QStringLiteral("my own"), true);
    openWithDelivered(delivered());
    chooseGallery();
    openDetail(QStringLiteral("oil"));
    EXPECT_EQ(labelText(QStringLiteral("adminStyleDetailTitle")), QStringLiteral("Oil"));
    EXPECT_EQ(labelText(QStringLiteral("adminStyleDetailCategories")), QStringLiteral("Art · Fun"));
    auto* prompt = find<QLabel>(QStringLiteral("adminStyleDetailPrompt"));
    EXPECT_TRUE(prompt->textInteractionFlags().testFlag(Qt::TextSelectableByMouse));
    auto* add = find<QAbstractButton>(QStringLiteral("adminStyleDetailAdd"));
    EXPECT_TRUE(add->isEnabled());
    EXPECT_TRUE(add->text().endsWith(en().adminStyleAddAction()));

    // While the import runs (held at its sync): the ring, both buttons disabled.
    support::PendingCompletion<bool> gate;
    // The import sets its status and then waits for the sync. Holding the sync keeps it at that
    // point, where the dialog's busy look can be checked.
    scope_.held = gate;
    click(add);
    // The success status is already there while the dialog is still busy, as it is set before the
    // sync starts.
    ASSERT_TRUE(waitFor([this] { return state().status() == en().adminStatusStyleImported(); }));
    EXPECT_FALSE(add->isEnabled());
    EXPECT_FALSE(find<QAbstractButton>(QStringLiteral("adminStyleDetailClose"))->isEnabled());
    EXPECT_NE(find(QStringLiteral("adminStyleDetailImporting")), nullptr);
    gate.complete(true);
    // Cleared so that the second import in this test is not held as well.
    scope_.held.reset();
    ASSERT_TRUE(
        waitFor([this] { return find(QStringLiteral("adminStyleDetailImporting")) == nullptr; }));
    EXPECT_TRUE(add->text().endsWith(en().adminStyleOwnedAction()));
    EXPECT_TRUE(find<QAbstractButton>(QStringLiteral("adminStyleDetailClose"))->isEnabled());
    EXPECT_NE(find(QStringLiteral("adminStyleDetailDialog")), nullptr) << "the dialog stays open";
    EXPECT_EQ(scope_.syncRequests, 1);
    QList<storage::PromptLibraryEntry> library = repo_->promptLibrary().loadPromptLibrary();
    // The operator's own row and the imported one.
    ASSERT_EQ(library.size(), 2);
    const storage::PromptLibraryEntry imported = library.back();
    // The imported row takes the style's id as its own and also as its source; either would mark
    // the style as owned.
    EXPECT_EQ(imported.id, QStringLiteral("oil"));
    EXPECT_EQ(imported.sourcePublicPromptId, QStringLiteral("oil"));
    EXPECT_EQ(imported.sourcePublicVersion, 3);
    // The before picture is stored as the reference and the after picture as the preview.
    EXPECT_EQ(imported.referenceUrl, before_);
    EXPECT_EQ(imported.previewUrl, after_);
    EXPECT_EQ(imported.previewPromptHash, QStringLiteral("hash-oil"));
    EXPECT_FALSE(imported.useSimplePrompt);
    tap(QStringLiteral("adminStyleDetailClose"));
    ASSERT_TRUE(waitFor([this] { return topDialog() == nullptr; }));
    EXPECT_NE(find(QStringLiteral("adminStyleOwnedBadge"), styleCard(QStringLiteral("oil"))),
              nullptr);

    // Deleted, another style added, then this one again: the same row, at the end.
    repo_->promptLibrary().deletePrompt(QStringLiteral("oil"));
    repo_->promptLibrary().createPrompt(QStringLiteral("Later"), QStringLiteral("later"), true);
    // The rows were changed in the store behind the console's back. Until it reloads, its library
    // still lists "oil" and the style counts as owned.
    mivo::testing::runTask(state().loadAdminData());
    settle();
    openDetail(QStringLiteral("oil"));
    // The first dialog was closed, so the button is looked up again in the new one.
    add = find<QAbstractButton>(QStringLiteral("adminStyleDetailAdd"));
    ASSERT_TRUE(add->isEnabled());
    click(add);
    ASSERT_TRUE(waitFor([&] { return !add->isEnabled(); }));
    library = repo_->promptLibrary().loadPromptLibrary();
    // "Mine", "Later" and then "oil", which did not return to its old second place.
    ASSERT_EQ(library.size(), 3);
    EXPECT_EQ(library.back().id, QStringLiteral("oil"));
    EXPECT_EQ(library.back().importedAt.isEmpty(), false);
    EXPECT_EQ(scope_.syncRequests, 2);
}

TEST_F(StyleGalleryTest, AFailingImportShowsItsErrorAndFreesTheDialog) {
    openWithDelivered(delivered());
    chooseGallery();
    openDetail(QStringLiteral("neon"));
    // The store's table is gone underneath it.
    SQLite::Database db = store_.inspect();
    // Dropped only once the dialog is open, so the console and the gallery load normally and the
    // import is the step that fails.
    db.exec("drop table prompt_libraries");
    auto* add = find<QAbstractButton>(QStringLiteral("adminStyleDetailAdd"));
    click(add);
    ASSERT_TRUE(waitFor([this] {
        // With an empty reason the text is just the part before it, so this wait accepts any
        // reason; the exact one is checked below.
        return state().status().startsWith(en().adminStatusStyleImportFailed(QString()));
    }));
    EXPECT_GT(state().status().size(), en().adminStatusStyleImportFailed(QString()).size())
        << "the error's text follows";
    // In the operator's words, not the store's own ("no such table: prompt_libraries").
    EXPECT_EQ(state().status(), en().adminStatusStyleImportFailed(en().adminFailureReasonRetry()));
    EXPECT_FALSE(state().status().contains(QStringLiteral("prompt_libraries")));
    EXPECT_EQ(snackBarShown(*navigator_), QStringLiteral("error: ") + state().status());
    // The import throws its error on after setting the status, and the dialog has to end its busy
    // state on that path too.
    EXPECT_TRUE(add->isEnabled());
    EXPECT_TRUE(find<QAbstractButton>(QStringLiteral("adminStyleDetailClose"))->isEnabled());
    // The import failed before it came to the sync.
    EXPECT_EQ(scope_.syncRequests, 0);
}

TEST_F(StyleGalleryTest, TheGridTakesItsColumnsFromItsWidth) {
    struct Case {
        int width;
        int columns;
    };
    // The widths stand on both sides of each border: 1100 gives three columns and 1099 two, 700
    // gives two and 699 one.
    for (const Case& c : {Case{1100, 3}, Case{1099, 2}, Case{700, 2}, Case{699, 1}}) {
        std::vector<QWidget*> cards;
        for (int i = 0; i < 4; ++i) {
            cards.push_back(new QWidget);
        }
        QWidget* second = cards[1];
        AdminStyleGrid grid(cards);
        // The grid stands alone here with no layout around it, so the test gives it the height
        // that belongs to its width.
        grid.resize(c.width, grid.heightForWidth(c.width));
        grid.show();
        settle();
        EXPECT_EQ(grid.columns(), c.columns) << c.width;
        // Gaps lie between columns only, one fewer than there are columns, so a single column
        // takes the full width.
        const int cellWidth = (c.width - AdminStyleGrid::kGap * (c.columns - 1)) / c.columns;
        EXPECT_EQ(second->width(), cellWidth);
        // The height is cut to whole pixels, not rounded, and the position and total height below
        // build on that value.
        EXPECT_EQ(second->height(), int(cellWidth / AdminStyleGrid::kCellAspect));
        // The second card: beside the first, or under it with one column.
        EXPECT_EQ(second->pos(), c.columns == 1 ? QPoint(0, second->height() + AdminStyleGrid::kGap)
                                                : QPoint(cellWidth + AdminStyleGrid::kGap, 0));
        // Division rounded up: four cards in three columns give (4 + 3 - 1) / 3 = 2 rows, in two
        // columns 5 / 2 = 2, and in one column 4.
        const int rows = (4 + c.columns - 1) / c.columns;
        EXPECT_EQ(grid.heightForWidth(c.width),
                  rows * second->height() + (rows - 1) * AdminStyleGrid::kGap);
    }
}

TEST_F(StyleGalleryTest, BrokenPicturesShowTheirSignAndTheScreenshots) {
    std::string text = delivered();
    // One after picture that cannot be had.
    Json parsed = Json::parse(text);
    // Index 1 is "comic". Its before picture keeps a good address, so exactly one of the gallery's
    // pictures fails.
    parsed["prompts"][1]["previewAfterUrl"] = after_.toStdString() + "-missing";
    // The function gives the same altered text, so no update brings the good address back.
    openWithDelivered(parsed.dump());
    chooseGallery();
    const auto pictures = [this] {
        // Looked up afresh on each call, so the wait below also works while the grid is not there
        // yet.
        QWidget* grid = find(QStringLiteral("adminStyleGrid"));
        return grid ? grid->findChildren<AdminPromptPicture*>() : QList<AdminPromptPicture*>();
    };
    ASSERT_TRUE(waitFor(
        [&] {
            const QList<AdminPromptPicture*> all = pictures();
            // Four cards with two pictures each make eight. A picture that failed no longer waits
            // either, so the broken one does not hold this up.
            return all.size() == 8 &&
                   std::all_of(all.begin(), all.end(),
                               [](AdminPromptPicture* p) { return !p->waiting(); });
        },
        10000));
    auto* broken = find<AdminPromptPicture>(QStringLiteral("adminStyleAfter"),
                                            styleCard(QStringLiteral("comic")));
    ASSERT_NE(broken, nullptr);
    EXPECT_TRUE(broken->failed());
    EXPECT_FALSE(find<AdminPromptPicture>(QStringLiteral("adminStyleAfter"),
                                          styleCard(QStringLiteral("neon")))
                     ->failed());
    EXPECT_EQ(find<AdminPromptPicture>(QStringLiteral("adminStyleAfter"),
                                       styleCard(QStringLiteral("neon")))
                  ->image()
                  .width(),
              320)
        << "at most 512 wide, never larger than the picture";
    const QImage gallery = grabScreenshot(*navigator_, QSize(1600, 1250), QStringLiteral("admin"),
                                          QStringLiteral("ai-style-gallery"));
    // The box is measured in the navigator's coordinates, the widget the screenshot was taken of,
    // so it can be used directly on the image.
    const QRect brokenBox(broken->mapTo(navigator_.get(), QPoint()), broken->size());
    // More than half of the broken picture's box has to show the placeholder's surface colour; the
    // rest leaves room for the sign.
    EXPECT_GT(mivo::testing::shareOfColour(gallery, brokenBox,
                                           shell::themeColors().surfaceContainerHigh, 6),
              0.5);

    openDetail(QStringLiteral("neon"));
    auto* dialog = find(QStringLiteral("adminStyleDetailDialog"));
    // The dialog loads its before and after pictures on its own, and both must be there before the
    // screenshot.
    ASSERT_TRUE(waitFor([&] {
        const QList<AdminPromptPicture*> all = dialog->findChildren<AdminPromptPicture*>();
        return all.size() == 2 && all[0]->hasPicture() && all[1]->hasPicture();
    }));
    EXPECT_EQ(find(QStringLiteral("adminStyleDetailScroll"))->width(), 900);
    EXPECT_EQ(dialog->findChild<AdminPromptPicture*>(QStringLiteral("adminStyleBefore"))->height(),
              340);
    grabScreenshot(*navigator_, QSize(1600, 900), QStringLiteral("admin"),
                   QStringLiteral("ai-style-detail"));
}

} // namespace
} // namespace mivo::admin::testsupport
