/*
 * Pins the JSON form and the editing rules of PrintLayoutSet and NamedPrintLayout, and the text
 * merge done by preserveLayoutAiSelections. Read tests go from JSON text to accessors, or back to
 * text where key order and number format count too. Text that holds no JSON object gives a default
 * set, while a value of the wrong kind under a strictly read key throws FormatError, and the tests
 * keep these two outcomes apart. Editing tests start from a small set and look at the set a call
 * returns, since edits leave the one they are called on unchanged.
 */
#include "app/design/print_layout_set.h"

#include <gtest/gtest.h>

namespace mivo::design {
namespace {

// The id doubles as the name, so a test can tell whether an edit to the page or the name touched
// the other one. Without a page the layout gets the default one, 1800 wide.
NamedPrintLayout named(const char* id, PrintLayout page = PrintLayout::defaultPage()) {
    return NamedPrintLayout(
        {.id = QString::fromUtf8(id), .name = QString::fromUtf8(id), .layout = std::move(page)});
}

PrintLayout pageOf(double width, double height) {
    return PrintLayout({.width = width, .height = height});
}

// Keeps the order of the layouts, so comparing the result checks order as well as membership.
QStringList idsOf(const std::vector<NamedPrintLayout>& layouts) {
    QStringList ids;
    for (const NamedPrintLayout& layout : layouts) {
        ids.append(layout.id());
    }
    return ids;
}

// The selected layout is not the first one, so a fallback to the first shows up as a change of
// selectedId.
PrintLayoutSet threeLayouts() {
    return PrintLayoutSet({named("a"), named("b"), named("c")}, QStringLiteral("b"));
}

// The text is already in the writer's form: sizes carry ".0", and the top level repeats the page
// of the selected "layout-2", 1200 by 1800, not that of the first layout. "layout-2" has no tile,
// cut, prompt or price keys, so unset values must stay unwritten. The guest id "gone" names no
// layout and still has to survive the trip.
TEST(PrintLayoutSetJson, SetFormRoundTripsTextIdentically) {
    const std::string text =
        R"({"width":1200.0,"height":1800.0,"elements":[],"photoStyles":{},"aiPhotoNumbers":[],)"
        R"("layouts":[{"width":1800.0,"height":1200.0,"elements":[{"id":"photo-1","type":"photo",)"
        R"("x":0.0,"y":0.0,"width":1800.0,"height":1200.0,"rotation":0.0,"zIndex":0,)"
        R"("photoNumber":1}],"photoStyles":{},"aiPhotoNumbers":[1],"id":"layout-primary",)"
        R"("name":"Layout 1","tileImagePath":"/t.png","tileImageAssetId":"t1","cutPaper":true,)"
        R"("aiPromptIds":[],"aiPrompt":"neon","priceMinor":2500},)"
        R"({"width":1200.0,"height":1800.0,"elements":[],"photoStyles":{},"aiPhotoNumbers":[],)"
        R"("id":"layout-2","name":"Strips","aiPromptIds":["p1","p2"]}],)"
        R"("selectedId":"layout-2","guestSelectionEnabled":true,"guestLayoutIds":["layout-2","gone"]})";
    const PrintLayoutSet set = PrintLayoutSet::fromJsonString(text);
    EXPECT_EQ(set.toJsonString(), text);
}

// A page without "layouts" becomes the one layout of a set. The guest keys at the top level are
// honoured, but "name" and "cutPaper" there are not taken over: the layout gets the generated name
// and does not cut.
TEST(PrintLayoutSetJson, OlderSinglePageIsReadAsASetAndIsStableAfterTheFirstWrite) {
    const std::string older =
        R"({"width":1200,"height":1800,"elements":[{"id":"p","photoNumber":2}],)"
        R"("name":"ignored","cutPaper":true,"guestSelectionEnabled":true,"guestLayoutIds":["layout-primary"]})";
    const PrintLayoutSet first = PrintLayoutSet::fromJsonString(older, u"en");
    ASSERT_EQ(first.layouts().size(), 1u);
    const NamedPrintLayout& only = first.layouts()[0];
    EXPECT_EQ(only.id(), QStringLiteral("layout-primary"));
    EXPECT_EQ(only.name(), QStringLiteral("Layout 1"));
    EXPECT_FALSE(only.cutPaper());
    EXPECT_EQ(only.layout().width(), 1200);
    // The element has no type, so it counts as a photo slot and its number 2 is required.
    EXPECT_EQ(only.layout().requiredPhotoNumbers(), (std::vector<std::int64_t>{2}));
    EXPECT_TRUE(first.guestSelectionEnabled());
    EXPECT_EQ(first.guestLayoutIds(), QStringList{QStringLiteral("layout-primary")});

    const std::string written = first.toJsonString();
    // The second read is given another language and must still produce the same text: once
    // written, the name comes from the "layouts" entry and is not generated again.
    const std::string again = PrintLayoutSet::fromJsonString(written, u"fr").toJsonString();
    EXPECT_EQ(again, written);
}

// Callers get a usable set instead of an exception when the text as a whole is of no use.
TEST(PrintLayoutSetJson, UnreadableTextGivesTheDefaultSetInTheLanguage) {
    struct Case {
        std::string text;
        const char16_t* language;
        const char16_t* name;
    };
    // Covers empty and blank text, broken JSON, and valid JSON that is a list, a number or null.
    // The language only picks the name of the generated layout; the unknown "xx" gives the same
    // name as "cs".
    const Case cases[] = {
        {"", u"cs", u"Layout 1"},     {"  \n ", u"cs", u"Layout 1"}, {"[1,2]", u"cs", u"Layout 1"},
        {"{oops", u"pl", u"Układ 1"}, {"42", u"es", u"Plantilla 1"}, {"null", u"xx", u"Layout 1"},
    };
    for (const Case& c : cases) {
        const PrintLayoutSet set = PrintLayoutSet::fromJsonString(c.text, c.language);
        ASSERT_EQ(set.layouts().size(), 1u) << c.text;
        EXPECT_EQ(set.selectedId(), QStringLiteral("layout-primary"));
        EXPECT_EQ(set.selected().name(), QString::fromUtf16(c.name)) << c.text;
        // Comparing the written text covers the size, the elements and the styles of the page at
        // once.
        EXPECT_EQ(set.selected().layout().toJsonString(),
                  PrintLayout::defaultPage().toJsonString());
    }
}

// Entries that are no objects are skipped, so [1,2,"x"] leaves as little as [] does, and the top
// level is then read as a single page. Width 1200 and the empty element list tell that page from
// the default one, which is 1800 wide and has a photo slot.
TEST(PrintLayoutSetJson, LayoutsWithoutObjectsFallBackToTheTopLevelPage) {
    for (const char* layouts : {"[]", "[1,2,\"x\"]", "{}", "null", "\"a\""}) {
        const std::string text =
            std::string(R"({"width":1200,"height":1800,"elements":[],"layouts":)") + layouts + "}";
        const PrintLayoutSet set = PrintLayoutSet::fromJsonString(text);
        ASSERT_EQ(set.layouts().size(), 1u) << layouts;
        EXPECT_EQ(set.selected().id(), QStringLiteral("layout-primary"));
        EXPECT_EQ(set.selected().layout().width(), 1200) << layouts;
        EXPECT_TRUE(set.selected().layout().elements().empty());
    }
}

// "zzz" matches neither layout, so "a" is selected. Writing then stores the corrected id and puts
// the page of "a", 640 wide, at the top level.
TEST(PrintLayoutSetJson, UnknownSelectedIdSelectsTheFirstAndWritesItsPageOnTop) {
    const PrintLayoutSet set = PrintLayoutSet::fromJsonString(
        R"({"layouts":[{"id":"a","width":640},{"id":"b"}],"selectedId":"zzz"})");
    EXPECT_EQ(set.selectedId(), QStringLiteral("a"));
    const Json written = set.toJson();
    EXPECT_EQ(written["selectedId"], "a");
    // Compared as dumped text because the point is the floating form: the 640 that was read is
    // written as 640.0.
    EXPECT_EQ(json::dump(written["width"]), "640.0");
    // A selectedId of the wrong kind is treated like an unknown one and does not throw, unlike a
    // number as the id of a layout.
    EXPECT_EQ(
        PrintLayoutSet::fromJsonString(R"({"layouts":[{"id":"a"},{"id":"b"}],"selectedId":7})")
            .selectedId(),
        QStringLiteral("a"));
}

// The ids keep the order of their first appearance: ["b","a","b",5] becomes b, a, with the repeat
// and the number dropped. guestLayouts goes through the set instead, so it gives a, b.
TEST(PrintLayoutSetJson, GuestIdsKeepTextEntriesOnceAndGuestLayoutsFollowSetOrder) {
    const PrintLayoutSet set = PrintLayoutSet::fromJsonString(
        R"({"layouts":[{"id":"a"},{"id":"b"},{"id":"c"}],"guestSelectionEnabled":true,)"
        R"("guestLayoutIds":["b","a","b",5]})");
    EXPECT_EQ(set.guestLayoutIds(), (QStringList{QStringLiteral("b"), QStringLiteral("a")}));
    EXPECT_EQ(idsOf(set.guestLayouts()), (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
    EXPECT_TRUE(set.isGuestSelectionValid());
}

// Values that merely resemble true, such as 1 or "true", leave the selection off without failing
// the read. cutPaper is stricter and throws for 1 and "yes".
TEST(PrintLayoutSetJson, GuestSelectionIsOnOnlyForExactlyTrue) {
    for (const char* value : {"1", "\"true\"", "null", "false"}) {
        const std::string text =
            std::string(R"({"layouts":[{"id":"a"}],"guestSelectionEnabled":)") + value + "}";
        EXPECT_FALSE(PrintLayoutSet::fromJsonString(text).guestSelectionEnabled()) << value;
    }
}

// Switching the guest selection on with ids that match nothing would leave guests without a
// choice, so the set reports itself invalid.
TEST(PrintLayoutSet, GuestSelectionNamingNoLayoutIsInvalid) {
    const PrintLayoutSet set = threeLayouts().copyWith(
        {.guestSelectionEnabled = true, .guestLayoutIds = QStringList{QStringLiteral("gone")}});
    EXPECT_TRUE(set.guestLayouts().empty());
    EXPECT_FALSE(set.isGuestSelectionValid());
    // With no guest settings given, every layout of the set is offered and the set is valid.
    EXPECT_EQ(threeLayouts().guestLayouts().size(), 3u);
    EXPECT_TRUE(threeLayouts().isGuestSelectionValid());
}

// Two reads of the same object give different ids, so an id made during a read is stable only
// after the layout has been written with it.
TEST(NamedPrintLayoutJson, MissingOrBlankIdGetsAFreshIdEachRead) {
    const Json object = json::parse(R"({"name":"x"})");
    const QString first = NamedPrintLayout::fromJson(object).id();
    const QString second = NamedPrintLayout::fromJson(object).id();
    EXPECT_TRUE(first.startsWith(QStringLiteral("layout-")));
    EXPECT_NE(first, second);
    EXPECT_NE(NamedPrintLayout::fromJson(json::parse(R"({"id":" \t"})")).id(),
              QStringLiteral(" \t"));
    // Blankness is judged on the trimmed text, but an id that is not blank keeps its outer spaces.
    EXPECT_EQ(NamedPrintLayout::fromJson(json::parse(R"({"id":" a "})")).id(),
              QStringLiteral(" a "));
}

// An id has the form layout-time-counter, and splitting at the hyphens must give exactly three
// parts. The counter check expects a step of one, so no other id may be made between the two
// calls.
TEST(NamedPrintLayoutJson, NewLayoutIdsCarryTimeAndAGrowingCounter) {
    const QStringList first = newLayoutId().split(u'-');
    const QStringList second = newLayoutId().split(u'-');
    ASSERT_EQ(first.size(), 3);
    ASSERT_EQ(second.size(), 3);
    EXPECT_EQ(first[0], QStringLiteral("layout"));
    // The bound does not fit into 32 bits, hence toLongLong.
    EXPECT_GT(first[1].toLongLong(), 1'600'000'000'000'000LL);
    EXPECT_EQ(second[2].toLongLong(), first[2].toLongLong() + 1);
}

// An unacceptable price is dropped and the layout is still read, even when the value is text.
// 2500.0 counts as the whole number 2500, whereas 2500.5 has a fraction and gives no price, and
// 1499 is refused although it is whole.
TEST(NamedPrintLayoutJson, PricesOutsideTheRulesReadAsNoPrice) {
    struct Case {
        const char* value;
        std::optional<std::int64_t> price;
    };
    const Case cases[] = {{"1499", std::nullopt},     {"2500.5", std::nullopt},
                          {"2500.0", 2500},           {"2500", 2500},
                          {"\"2500\"", std::nullopt}, {"null", std::nullopt}};
    for (const Case& c : cases) {
        const std::string text = std::string(R"({"id":"a","priceMinor":)") + c.value + "}";
        const NamedPrintLayout layout = NamedPrintLayout::fromJson(json::parse(text));
        EXPECT_EQ(layout.priceMinor(), c.price) << c.value;
    }
}

// Entries are trimmed before they are compared, so " p1 " and "p1" are one id. Empty and blank
// texts and the number 2 are dropped, which leaves p1, p2. A value that is no list leaves the ids
// unset.
TEST(NamedPrintLayoutJson, AiPromptIdsAreTrimmedUniqueTextsAndOtherwiseUnset) {
    const NamedPrintLayout layout = NamedPrintLayout::fromJson(
        json::parse(R"({"id":"a","aiPromptIds":[" p1 ","",2,"p2","p1","  "]})"));
    ASSERT_TRUE(layout.aiPromptIds().has_value());
    EXPECT_EQ(*layout.aiPromptIds(), (QStringList{QStringLiteral("p1"), QStringLiteral("p2")}));
    for (const char* value : {"null", "\"p1\"", "{}"}) {
        const std::string text = std::string(R"({"id":"a","aiPromptIds":)") + value + "}";
        EXPECT_FALSE(NamedPrintLayout::fromJson(json::parse(text)).aiPromptIds()) << value;
    }
    // An empty list is a choice of its own and must be written as []. If it were left out,
    // preserveLayoutAiSelections would find no key and bring the stored ids back.
    const NamedPrintLayout empty =
        NamedPrintLayout::fromJson(json::parse(R"({"id":"a","aiPromptIds":[]})"));
    ASSERT_TRUE(empty.aiPromptIds().has_value());
    EXPECT_EQ(json::dump(empty.toJson()["aiPromptIds"]), "[]");
}

// Each parameter is the text of one layout object holding a value of the wrong kind.
class NamedLayoutWrongKind : public testing::TestWithParam<const char*> {};

TEST_P(NamedLayoutWrongKind, FailsTheReadAndTheSetRead) {
    EXPECT_THROW(NamedPrintLayout::fromJson(json::parse(GetParam())), FormatError);
    // The bad layout follows a good one, which shows that a single bad entry fails the whole set
    // and is not skipped the way a non-object entry is.
    const std::string set = std::string(R"({"layouts":[{"id":"ok"},)") + GetParam() + "]}";
    EXPECT_THROW(PrintLayoutSet::fromJsonString(set), FormatError);
}

// The last two values put the wrong kind into the page size and into an element, so errors from
// the nested page read must come through as well.
INSTANTIATE_TEST_SUITE_P(Keys, NamedLayoutWrongKind,
                         testing::Values(R"({"id":7})", R"({"name":1})", R"({"cutPaper":"yes"})",
                                         R"({"cutPaper":1})", R"({"tileImagePath":[]})",
                                         R"({"tileImageAssetId":3})", R"({"aiPrompt":false})",
                                         R"({"id":"a","width":"wide"})",
                                         R"({"id":"a","elements":[{"zIndex":"top"}]})"));

// Without "layouts" the top level is read as strictly as a named layout's page, and the error does
// not turn into the default set.
TEST(PrintLayoutSetJson, OlderPageWithAWrongKindFailsToo) {
    EXPECT_THROW(PrintLayoutSet::fromJsonString(R"({"width":"1800"})"), FormatError);
}

// In copyWith a value left out means "keep", so an empty optional cannot express removal. That is
// why clearing the price has its own flag.
TEST(NamedPrintLayout, CopyWithReplacesGivenValuesAndClearsThePriceOnRequest) {
    const NamedPrintLayout base = NamedPrintLayout(
        {.id = QStringLiteral("a"), .aiPromptIds = QStringList{}, .priceMinor = 2000});
    const NamedPrintLayout renamed = base.copyWith({.name = QStringLiteral("New")});
    EXPECT_EQ(renamed.name(), QStringLiteral("New"));
    EXPECT_EQ(renamed.priceMinor(), 2000);
    EXPECT_TRUE(renamed.aiPromptIds().has_value());
    EXPECT_EQ(base.copyWith({.priceMinor = 3000}).priceMinor(), 3000);
    // The flag wins over a price given in the same call.
    EXPECT_FALSE(base.copyWith({.priceMinor = 3000, .clearPriceMinor = true}).priceMinor());
}

// A set always has a layout for selected() to return, so an empty list is replaced by the
// generated primary layout, and the old selection "b" gives way to its id.
TEST(PrintLayoutSet, EmptyListBecomesTheCzechPrimaryLayout) {
    const PrintLayoutSet set =
        threeLayouts().copyWith({.layouts = std::vector<NamedPrintLayout>{}});
    ASSERT_EQ(set.layouts().size(), 1u);
    EXPECT_EQ(set.selectedId(), QStringLiteral("layout-primary"));
    EXPECT_EQ(set.selected().name(), QStringLiteral("Layout 1"));
    EXPECT_EQ(set.selected().layout().toJsonString(), PrintLayout::defaultPage().toJsonString());
    // The language given at construction picks the generated name.
    const PrintLayoutSet polish({}, QStringLiteral("x"), {.language = QStringLiteral("pl")});
    EXPECT_EQ(polish.selected().name(), QStringLiteral("Układ 1"));
}

// Repeats go, x, y, x becoming x, y, but ids that name no layout are kept. With no selected id
// given, the first layout is selected.
TEST(PrintLayoutSet, ConstructionDropsRepeatedGuestIds) {
    const PrintLayoutSet set(
        {named("a")}, std::nullopt,
        {.guestLayoutIds = {QStringLiteral("x"), QStringLiteral("y"), QStringLiteral("x")}});
    EXPECT_EQ(set.guestLayoutIds(), (QStringList{QStringLiteral("x"), QStringLiteral("y")}));
    EXPECT_EQ(set.selectedId(), QStringLiteral("a"));
}

// Removing the selected "b" moves the selection to "a" and takes "b" out of the guest ids. The
// guest selection itself stays on.
TEST(PrintLayoutSet, RemovingLayouts) {
    const PrintLayoutSet withGuests = threeLayouts().copyWith(
        {.guestSelectionEnabled = true,
         .guestLayoutIds = QStringList{QStringLiteral("b"), QStringLiteral("c")}});
    const PrintLayoutSet removed = withGuests.removeLayout(QStringLiteral("b"));
    EXPECT_EQ(idsOf(removed.layouts()), (QStringList{QStringLiteral("a"), QStringLiteral("c")}));
    EXPECT_EQ(removed.selectedId(), QStringLiteral("a"));
    EXPECT_EQ(removed.guestLayoutIds(), QStringList{QStringLiteral("c")});
    EXPECT_TRUE(removed.guestSelectionEnabled());

    // Removing a layout that is not selected leaves the selection alone.
    EXPECT_EQ(threeLayouts().removeLayout(QStringLiteral("c")).selectedId(), QStringLiteral("b"));

    // The only layout cannot be removed; the call gives back an equal set.
    const PrintLayoutSet one({named("only")}, std::nullopt);
    EXPECT_EQ(one.removeLayout(QStringLiteral("only")).toJsonString(), one.toJsonString());

    // Both layouts match the id, so removing them would empty the set. The call therefore changes
    // nothing.
    const PrintLayoutSet twins({named("x"), named("x")}, std::nullopt);
    EXPECT_EQ(twins.removeLayout(QStringLiteral("x")).layouts().size(), 2u);
}

// A new layout is selected unless the second argument is false.
TEST(PrintLayoutSet, AddingReplacingAndLookingUp) {
    const PrintLayoutSet set = threeLayouts();
    EXPECT_EQ(set.addLayout(named("d")).selectedId(), QStringLiteral("d"));
    EXPECT_EQ(set.addLayout(named("d"), false).selectedId(), QStringLiteral("b"));
    EXPECT_EQ(set.addLayout(named("d"), false).layouts().size(), 4u);
    EXPECT_TRUE(set.hasMultiple());
    EXPECT_FALSE(PrintLayoutSet::defaultSet().hasMultiple());

    // Only the page of "c" is exchanged, its id and name stay. The set the call was made on still
    // has the page of width 1800.
    const PrintLayoutSet replaced = set.replaceLayout(QStringLiteral("c"), pageOf(640, 480));
    const NamedPrintLayout c = *replaced.layoutById(QStringLiteral("c"));
    EXPECT_EQ(c.layout().width(), 640);
    EXPECT_EQ(c.name(), QStringLiteral("c"));
    EXPECT_EQ(set.layoutById(QStringLiteral("c"))->layout().width(), 1800);

    // The copy keeps the id "c", and replaceNamed finds the layout to exchange by that id.
    const NamedPrintLayout renamed = c.copyWith({.name = QStringLiteral("Renamed")});
    EXPECT_EQ(replaced.replaceNamed(renamed).layoutById(QStringLiteral("c"))->name(),
              QStringLiteral("Renamed"));
    EXPECT_FALSE(set.layoutById(QStringLiteral("zz")).has_value());
    EXPECT_FALSE(set.layoutById(std::nullopt).has_value());
    EXPECT_EQ(set.selected().id(), QStringLiteral("b"));
}

// A booth's AI choices survive a newer copy of the set that lacks them.
TEST(PreserveLayoutAiSelections, CopiesChoicesOnlyIntoEntriesWithoutTheKey) {
    // Only "a" is complete. In "b" the prompt is a number, and in "c" the ids are no list.
    const std::string stored =
        R"({"layouts":[{"id":"a","aiPromptIds":["p1"],"aiPrompt":"neon"},)"
        R"({"id":"b","aiPromptIds":["p2"],"aiPrompt":5},{"id":"c","aiPromptIds":"p3"}]})";
    // The repeated "a" and "b" already have the key, once as an empty list and once as null. The 7
    // at the end is no object and must pass through.
    const std::string incoming =
        R"({"width":1800,"layouts":[{"id":"a","name":"A"},{"id":"b"},{"id":"c"},)"
        R"({"id":"a","aiPromptIds":[]},{"id":"b","aiPromptIds":null},7]})";
    const auto [text, carried] = preserveLayoutAiSelections(stored, incoming);
    EXPECT_TRUE(carried);
    // The first "a" gets both values appended after its own keys. The first "b" gets its ids and
    // an empty prompt, because 5 is no text, and "c" gets nothing. The later "a" and "b" stay as
    // they are: the presence of the key decides, not its value.
    EXPECT_EQ(text, R"({"width":1800,"layouts":[{"id":"a","name":"A","aiPromptIds":["p1"],)"
                    R"("aiPrompt":"neon"},{"id":"b","aiPromptIds":["p2"],"aiPrompt":""},)"
                    R"({"id":"c"},{"id":"a","aiPromptIds":[]},{"id":"b","aiPromptIds":null},7]})");
}

// Nothing is carried when either text is unusable, when no id matches, when the incoming entry has
// the key, when the id is empty, or when the stored entry has no ids to give.
TEST(PreserveLayoutAiSelections, LeavesTheIncomingTextAloneOtherwise) {
    const std::string set = R"({"layouts":[{"id":"a"}]})";
    struct Case {
        std::string stored;
        std::string incoming;
    };
    const Case cases[] = {
        {"", set},
        {"not json", set},
        {R"({"layouts":[{"id":"a","aiPromptIds":["p"]}]})", "[1]"},
        {"[]", set},
        {R"({"layouts":{}})", set},
        {R"({"layouts":[{"id":"a","aiPromptIds":["p"]}]})", R"({"layouts":"x"})"},
        {R"({"layouts":[{"id":"a","aiPromptIds":["p"]}]})", R"({"layouts":[{"id":"b"}]})"},
        {R"({"layouts":[{"id":"a","aiPromptIds":["p"]}]})",
         R"({"layouts":[{"id":"a","aiPromptIds":[]}]})"},
        {R"({"layouts":[{"id":"","aiPromptIds":["p"]}]})", R"({"layouts":[{"id":""}]})"},
        {R"({"layouts":[{"id":"a"}]})", R"({ "layouts" : [ {"id":"a"} ] })"},
    };
    for (const Case& c : cases) {
        const auto [text, carried] = preserveLayoutAiSelections(c.stored, c.incoming);
        EXPECT_FALSE(carried) << c.stored << " / " << c.incoming;
        // The incoming text must come back character for character, not parsed and dumped again;
        // the odd spacing in the last case would reveal that.
        EXPECT_EQ(text, c.incoming);
    }
}

// Of two stored entries with the id "a" the later one supplies the ids. Neither has an aiPrompt,
// so an empty one is written beside them.
TEST(PreserveLayoutAiSelections, LaterStoredEntryOfAnIdWins) {
    const auto [text, carried] = preserveLayoutAiSelections(
        R"({"layouts":[{"id":"a","aiPromptIds":["old"]},{"id":"a","aiPromptIds":["new"]}]})",
        R"({"layouts":[{"id":"a"}]})");
    EXPECT_TRUE(carried);
    EXPECT_EQ(text, R"({"layouts":[{"id":"a","aiPromptIds":["new"],"aiPrompt":""}]})");
}

} // namespace
} // namespace mivo::design
