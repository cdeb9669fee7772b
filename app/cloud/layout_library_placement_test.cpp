/*
 * Tests the parts that the layout library is built from, without network or files: new document
 * ids, placing a layout in an event, comparing names, reading template fields and rewriting asset
 * references. Most tests loop over a table whose text column is printed on failure to tell the
 * rows apart. Layouts are written as JSON text and read through the same parser as the real ones,
 * so a case states only the keys it is about.
 */
#include "app/cloud/firestore_id.h"
#include "app/cloud/layout_library_placement.h"
#include "app/cloud/layout_library_references.h"

#include <gtest/gtest.h>
#include <set>

namespace mivo::cloud {
namespace {

using design::Json;
using design::NamedPrintLayout;
using design::PrintLayoutSet;

NamedPrintLayout layoutOf(const char* json) {
    return NamedPrintLayout::fromJson(design::json::parse(json));
}

// The name is read as UTF-8 because the cases use accented letters; the ids are plain ASCII. The
// other fields keep their defaults, since the name search does not look at them.
LayoutTemplate templateNamed(const char* id, const char* name) {
    LayoutTemplate result;
    result.id = QString::fromLatin1(id);
    result.name = QString::fromUtf8(name);
    return result;
}

TEST(NewFirestoreId, TwentyCharactersDrawnFromAllSixtyTwo) {
    const QString alphabet =
        QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789");
    std::set<QString> ids;
    std::set<QChar> seen;
    for (int i = 0; i < 1000; ++i) {
        const QString id = newFirestoreId();
        // ASSERT rather than EXPECT stops at the first bad id, so a broken generator does not
        // print a thousand failures.
        ASSERT_EQ(id.size(), 20) << id.toStdString();
        for (const QChar c : id) {
            ASSERT_TRUE(alphabet.contains(c)) << id.toStdString();
            seen.insert(c);
        }
        ids.insert(id);
    }
    // With even draws there are 62^20, about 7e35, possible ids, so a repeat among 1000 of them
    // means a broken generator, not bad luck.
    EXPECT_EQ(ids.size(), 1000u);
    // 20000 draws leave a given character out with a chance far below 1e-100.
    EXPECT_EQ(seen.size(), 62u);
}

TEST(LayoutLibraryPlacement, OnlyTheStartingLayoutIsReplaced) {
    // A set of one layout "l1" with these elements (and page keys).
    const auto single = [](const std::string& elements, const std::string& more = "") {
        return PrintLayoutSet(
            {layoutOf(("{\"id\":\"l1\"," + more + "\"elements\":[" + elements + "]}").c_str())},
            "l1");
    };
    const std::string photo = R"({"id":"p","type":"photo"})";
    struct Case {
        const char* name;
        PrintLayoutSet set;
        bool untouched;
    };
    // Each row marked false departs from the starting layout in one way, so that each condition is
    // tested alone. The image element and the tile use web addresses without an id, which are no
    // references in the sense of the check; only the element type and the tile test can refuse
    // them.
    const Case cases[] = {
        {"one layout with a single photo", single(photo), true},
        {"one layout without elements", single(""), true},
        {"two photo elements", single(photo + R"(,{"id":"q","type":"photo","photoNumber":2})"),
         false},
        {"guest selection on",
         single(photo).copyWith({.guestSelectionEnabled = true, .guestLayoutIds = {{"l1"}}}),
         false},
        {"two layouts", single(photo).addLayout(layoutOf(R"({"id":"l2","elements":[]})"), false),
         false},
        {"an image element", single(R"({"id":"i","type":"image","assetPath":"https://x/a.png"})"),
         false},
        {"a tile image", single("", R"("tileImagePath":"https://x/t.png",)"), false},
        {"a photo element with an asset id",
         single(R"({"id":"p","type":"photo","assetId":"asset-1"})"), false},
        {"a photo element naming a missing local file",
         single(R"({"id":"p","type":"photo","assetPath":"/nowhere/frame.png"})"), false},
    };
    // Its id "lib" occurs in none of the sets, so finding it in the result proves that the layout
    // came from the insertion.
    const NamedPrintLayout copied = layoutOf(R"({"id":"lib","name":"Library","elements":[]})");
    for (const auto& row : cases) {
        EXPECT_EQ(isUntouchedLayoutSet(row.set), row.untouched) << row.name;
        // The insertion runs on the same row as the check, so the two functions cannot drift apart
        // unnoticed.
        const PrintLayoutSet result = insertLibraryLayout(row.set, copied);
        if (row.untouched) {
            // The size must be right before layouts()[0] is read, hence ASSERT.
            ASSERT_EQ(result.layouts().size(), 1u) << row.name;
            EXPECT_EQ(result.layouts()[0].id(), "lib") << row.name;
            EXPECT_EQ(result.selectedId(), "lib") << row.name;
            EXPECT_TRUE(result.guestLayoutIds().isEmpty()) << row.name;
        } else {
            // The copy has to come last, with the earlier selection and the guest switch left as
            // they were.
            ASSERT_EQ(result.layouts().size(), row.set.layouts().size() + 1) << row.name;
            EXPECT_EQ(result.layouts().back().id(), "lib") << row.name;
            EXPECT_EQ(result.selectedId(), row.set.selectedId()) << row.name;
            EXPECT_EQ(result.guestSelectionEnabled(), row.set.guestSelectionEnabled()) << row.name;
        }
    }
}

TEST(LayoutLibraryNames, CompareTrimmedWithSingleSpacesInLowerCase) {
    // "t1" and "t2" become the same text once normalized, so the search must settle on the first.
    // "t3" is blank and is there to show that a blank search does not find it.
    const std::vector<LayoutTemplate> templates = {templateNamed("t1", "Svatba  Modrá"),
                                                   templateNamed("t2", "svatba modrá"),
                                                   templateNamed("t3", "   ")};
    // Tabs and line breaks count as white space too: the space, line break and space between the
    // words become one space.
    EXPECT_EQ(normalizeTemplateName(QString::fromUtf8(" \tSvatba \n Modrá  ")),
              QString::fromUtf8("svatba modrá"));
    const struct {
        const char* wanted;
        const char* foundId; // nullptr: none
    } cases[] = {
        {" svatba modrá", "t1"}, // the first in list order
        {"SVATBA MODRÁ", "t1"},  {"svatba", nullptr}, {"   ", nullptr}, {"", nullptr},
    };
    for (const auto& row : cases) {
        const auto found = findTemplateByName(templates, QString::fromUtf8(row.wanted));
        if (row.foundId == nullptr) {
            EXPECT_FALSE(found.has_value()) << row.wanted;
        } else {
            // ASSERT guards the access to the optional on the next line.
            ASSERT_TRUE(found.has_value()) << row.wanted;
            EXPECT_EQ(found->id, row.foundId) << row.wanted;
        }
    }
}

TEST(LayoutTemplateFields, UnreadableLayoutsAreNoTemplates) {
    // Here "readable" means that fromFields returns a template. An empty object is enough for
    // that, while text that is blank, no JSON or a JSON list is not.
    const struct {
        const char* name;
        PlainMap fields;
        bool readable;
    } cases[] = {
        {"no layout", PlainMap{{"name", "A"}}, false},
        {"layout of another kind", PlainMap{{"layoutJson", 5}}, false},
        {"blank layout", PlainMap{{"layoutJson", "  \n"}}, false},
        {"layout that is no JSON", PlainMap{{"layoutJson", "{elements"}}, false},
        {"layout that is no object", PlainMap{{"layoutJson", "[1,2]"}}, false},
        {"an empty object", PlainMap{{"layoutJson", "{}"}}, true},
    };
    for (const auto& row : cases) {
        EXPECT_EQ(LayoutTemplate::fromFields("t", row.fields).has_value(), row.readable)
            << row.name;
    }
    // A layout key of the wrong kind is an error, not a silently missing template.
    EXPECT_THROW(LayoutTemplate::fromFields("t", {{"layoutJson", R"({"width":"wide"})"}}),
                 design::FormatError);
}

TEST(LayoutTemplateFields, NameAssetsAndTimeAreReadWhenOfTheirKind) {
    // The asset "broken" is not a map and must be dropped without spoiling the rest. The photo "p"
    // has no number and must not add one to the count, so the three photo elements give two.
    const auto read = LayoutTemplate::fromFields(
        "t1", {{"name", "Svatba"},
               {"layoutJson", R"({"elements":[{"id":"p","type":"photo"},
                     {"id":"q","type":"photo","photoNumber":1},
                     {"id":"r","type":"photo","photoNumber":3},
                     {"id":"i","type":"image","assetId":"a1","assetPath":"https://x/a1"}]})"},
               {"assets", PlainMap{{"a1", PlainMap{{"storagePath", "template-assets/u/t1/a1"},
                                                   {"downloadUrl", "https://cdn/a1"},
                                                   {"contentType", "image/png"},
                                                   {"updatedAt", "2024-01-01T00:00:00.000Z"}}},
                                   {"broken", "not a map"}}},
               {"updatedAt", "2024-05-01T10:00:00Z"}});
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(read->id, "t1");
    EXPECT_EQ(read->name, "Svatba");
    EXPECT_EQ(read->updatedAt, "2024-05-01T10:00:00Z");
    ASSERT_EQ(read->assets.size(), 1u);
    EXPECT_EQ(read->assets[0].first, "a1");
    EXPECT_EQ(read->assets[0].second.downloadUrl, "https://cdn/a1");
    EXPECT_EQ(read->photoCount(), 2); // photos 1 and 3

    // Each field except the layout has the wrong kind here. They are read as empty, and the
    // template still counts as readable.
    const auto bare = LayoutTemplate::fromFields(
        "t2", {{"name", 7}, {"layoutJson", "{}"}, {"assets", "x"}, {"updatedAt", 5}});
    ASSERT_TRUE(bare.has_value());
    EXPECT_EQ(bare->name, "");
    EXPECT_TRUE(bare->assets.empty());
    EXPECT_EQ(bare->updatedAt, "");

    // A known asset id wins over the path, even a local one. With an unknown id or none, the path
    // is used only when it is a web address, and the row with "HTTPS" in capitals shows that the
    // scheme is compared with its case.
    const struct {
        std::optional<QString> assetId;
        std::optional<QString> path;
        std::optional<QString> url;
    } images[] = {
        {QString("a1"), QString("/local/a.png"), QString("https://cdn/a1")},
        {QString("unknown"), QString("http://web/a.png"), QString("http://web/a.png")},
        {std::nullopt, QString("https://web/b.png"), QString("https://web/b.png")},
        {std::nullopt, QString("HTTPS://web/b.png"), std::nullopt},
        {std::nullopt, QString("/local/a.png"), std::nullopt},
        {std::nullopt, QString("ftp://web/a.png"), std::nullopt},
        {std::nullopt, std::nullopt, std::nullopt},
    };
    for (const auto& row : images) {
        EXPECT_EQ(read->imageUrl(row.assetId, row.path), row.url)
            << row.path.value_or("none").toStdString();
    }
}

TEST(LayoutLibraryReferences, WalkEveryKeyPair) {
    // The elements cover the kinds of reference that matter: one path used twice, a path the test
    // refuses, a web address without an id, and a library asset with both id and address. The tile
    // adds a key pair outside the element list.
    const std::string json = R"({"tileImagePath":"/ev/tile.png","elements":[
        {"id":"a","type":"image","assetPath":"/ev/a.png"},
        {"id":"b","type":"image","assetPath":"/ev/a.png"},
        {"id":"c","type":"image","assetPath":"/ev/dead.png"},
        {"id":"d","type":"image","assetPath":"https://web/d.png"},
        {"id":"e","type":"image","assetId":"lib-1","assetPath":"https://cdn/lib-1"}]})";
    const QStringList live = collectLiveLocalAssetPaths(
        json, [](const QString& path) { return !path.contains(QStringLiteral("dead")); });
    // The tile is met first and "/ev/a.png" is listed once although two elements use it. The
    // refused path and both web addresses are left out.
    EXPECT_EQ(live, (QStringList{"/ev/tile.png", "/ev/a.png"}));

    // The tile's copy has no address, so its path must become empty and the id alone remains to
    // name the copy.
    const Json toLibrary = design::json::parse(
        pointReferencesAtLibraryCopies(
            json, {{"/ev/a.png", {"lib-a", "https://cdn/a"}}, {"/ev/tile.png", {"lib-t", ""}}})
            .text);
    EXPECT_EQ(toLibrary["tileImageAssetId"], "lib-t");
    EXPECT_EQ(toLibrary["tileImagePath"], "");
    for (int i : {0, 1}) {
        EXPECT_EQ(toLibrary["elements"][i]["assetId"], "lib-a");
        EXPECT_EQ(toLibrary["elements"][i]["assetPath"], "https://cdn/a");
    }
    // "/ev/dead.png" has no copy in the map, so its element must stay as it was, without even an
    // empty id key.
    EXPECT_FALSE(toLibrary["elements"][2].contains("assetId"));

    // This starts again from the first text, not from the rewritten one, so "lib-1" at index 4 is
    // the only id to replace.
    const Json toLocal = design::json::parse(
        pointReferencesAtLocalFiles(json, {{"lib-1", "/event/assets/asset-1.png"}}).text);
    EXPECT_EQ(toLocal["elements"][4]["assetId"], "");
    EXPECT_EQ(toLocal["elements"][4]["assetPath"], "/event/assets/asset-1.png");
    EXPECT_EQ(toLocal["elements"][0]["assetPath"], "/ev/a.png");
}

} // namespace
} // namespace mivo::cloud
