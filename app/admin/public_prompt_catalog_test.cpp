/*
 * Builds catalogue texts from small JSON helpers and checks what PublicPromptCatalog::parse makes
 * of them: the message it fails with, or the fields, defaults and order it yields. The helpers
 * give valid elements, so a test changes just the member it is about, and the JSON goes through
 * dump() because the parser takes text. Name lookup is tested on styles and categories made by
 * hand, without parsing. The last test reads the catalogue built into the application and holds
 * its content to stricter rules than the parser does.
 */
#include "app/admin/public_prompt_catalog.h"
#include "app/design/errors.h"

#include <QFile>
#include <QSet>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace mivo::admin {
namespace {

using Json = nlohmann::ordered_json;

// A null position leaves the member out altogether, which is how a test asks for a category
// without one.
Json category(const char* id, Json position = 0) {
    Json c = {{"id", id},
              {"names", {{"cs", std::string("K-") + id}, {"en", std::string("C-") + id}}}};
    if (!position.is_null()) {
        c["position"] = position;
    }
    return c;
}

// The style belongs to category "a", so a catalogue holding it must list that category or parsing
// fails. Position is Json rather than int, so that fractions such as 2.9 can be given.
Json style(const char* id, Json position = 0) {
    return {{"id", id},
            {"names", {{"en", std::string("S-") + id}}},
            {"prompt", "Make it art."},
            {"categoryIds", {"a"}},
            {"version", 2},
            {"position", position},
            {"useSimplePrompt", true},
            {"previewBeforeUrl", "https://site/before.jpg"},
            {"previewAfterUrl", "https://site/after.jpg"},
            {"previewPromptHash", "abc"}};
}

Json catalogue(Json categories, Json prompts) {
    return {{"schemaVersion", 1},
            {"categories", categories},
            {"prompts", prompts},
            {"fallbackReferenceUrl", "https://site/ref.jpg"}};
}

PublicPromptCatalog parse(const Json& json) {
    return PublicPromptCatalog::parse(QString::fromStdString(json.dump()));
}

// Gives the error's message, or "parsed" when there is none, so that one table can hold failures
// and successes. Another kind of exception passes through and fails the test.
std::string failureOf(const std::string& text) {
    try {
        PublicPromptCatalog::parse(QString::fromStdString(text));
    } catch (const design::FormatError& error) {
        return error.what();
    }
    return "parsed";
}

TEST(PublicPromptCatalogTest, OneBadElementFailsTheWholeCatalogue) {
    // Wraps one valid style, altered by the given change, in a catalogue with its category. The
    // row "a valid one" changes nothing and parses, which shows that the other rows fail through
    // their change.
    const auto withStyle = [](const std::function<void(Json&)>& change) {
        Json s = style("s1");
        change(s);
        return catalogue(Json::array({category("a")}), Json::array({s})).dump();
    };
    // The messages follow the depth of the fault: "Unsupported" for text that is no object of
    // schema 1, "Incomplete" for a missing or mistyped list, "Invalid" for a single element. A
    // style's message ends with its id, so without an id it stops after the colon and the space.
    const struct {
        const char* name;
        std::string text;
        std::string failure;
    } cases[] = {
        {"not JSON", "{", "Unsupported public prompt catalogue."},
        {"not an object", "[1]", "Unsupported public prompt catalogue."},
        {"schema 2", R"({"schemaVersion":2,"categories":[],"prompts":[]})",
         "Unsupported public prompt catalogue."},
        {"schema as text", R"({"schemaVersion":"1","categories":[],"prompts":[]})",
         "Unsupported public prompt catalogue."},
        {"no prompts", R"({"schemaVersion":1,"categories":[]})",
         "Incomplete public prompt catalogue."},
        {"categories not a list", R"({"schemaVersion":1,"categories":{},"prompts":[]})",
         "Incomplete public prompt catalogue."},
        {"category not an object", catalogue(Json::array({1}), Json::array()).dump(),
         "Invalid public prompt category."},
        {"category without names",
         catalogue(Json::array({{{"id", "a"}, {"names", {{"en", 5}}}}}), Json::array()).dump(),
         "Invalid public prompt category."},
        {"category without id",
         catalogue(Json::array({{{"names", {{"en", "A"}}}}}), Json::array()).dump(),
         "Invalid public prompt category."},
        {"style not an object", catalogue(Json::array({category("a")}), Json::array({"s"})).dump(),
         "Invalid public prompt style."},
        {"unknown category", withStyle([](Json& s) {
             // One known category does not make up for an unknown one: "a" exists here, "zz" does
             // not.
             s["categoryIds"] = {"a", "zz"};
         }),
         "Invalid public prompt style: s1"},
        {"only a non-text name", withStyle([](Json& s) {
             // With its one name not a text, the style has no name left and fails. In the next
             // test such a name is dropped without harm, because a Czech one remains.
             s["names"] = {{"en", 5}};
         }),
         "Invalid public prompt style: s1"},
        {"empty prompt", withStyle([](Json& s) { s["prompt"] = ""; }),
         "Invalid public prompt style: s1"},
        {"no after picture", withStyle([](Json& s) { s.erase("previewAfterUrl"); }),
         "Invalid public prompt style: s1"},
        {"no hash", withStyle([](Json& s) { s["previewPromptHash"] = 7; }),
         "Invalid public prompt style: s1"},
        {"no id", withStyle([](Json& s) { s.erase("id"); }), "Invalid public prompt style: "},
        {"a valid one", withStyle([](Json&) {}), "parsed"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(failureOf(c.text), c.failure);
    }
}

TEST(PublicPromptCatalogTest, FieldsAreReadByTheRulesAndSortedByPosition) {
    // Positions 2.9, 2 and -1.5 are cut to 2, 2 and -1, so the order given (komiks, plain, first)
    // becomes first, komiks, plain. Compared as fractions, komiks would come after plain.
    Json komiks = style("komiks", 2.9);
    // The English name is a number and is left out, while the Czech one keeps the style valid.
    komiks["names"] = {{"cs", "Komiks"}, {"en", 5}};
    // This is the text "false", not the JSON value.
    komiks["useSimplePrompt"] = "false";
    // The number is skipped and the ids around it keep their order.
    komiks["categoryIds"] = {"b", 3, "a"};
    // A missing version reads as 1; the helper's 2 would not show that default.
    komiks.erase("version");
    Json plain = style("plain", 2);
    plain["useSimplePrompt"] = false;
    plain["prompt"] = "  spaced  ";
    Json first = style("first", -1.5);
    // A bare text in place of a list is no error but counts as no categories.
    first["categoryIds"] = "a";
    const PublicPromptCatalog catalog =
        parse(catalogue(Json::array({category("b", 1), category("a", nullptr)}),
                        Json::array({komiks, plain, first})));

    // The size is asserted, as the lines below index into the list.
    ASSERT_EQ(catalog.categories.size(), 2u);
    EXPECT_EQ(catalog.categories[0].id, QStringLiteral("a")) << "no position sorts as 0";
    EXPECT_EQ(catalog.categories[1].id, QStringLiteral("b"));

    ASSERT_EQ(catalog.prompts.size(), 3u);
    EXPECT_EQ(catalog.prompts[0].id, QStringLiteral("first"));
    EXPECT_EQ(catalog.prompts[0].position, -1) << "cut towards zero";
    EXPECT_TRUE(catalog.prompts[0].categoryIds.isEmpty()) << "not a list: no categories";
    // 2.9 reads as 2: equal positions keep their order.
    EXPECT_EQ(catalog.prompts[1].id, QStringLiteral("komiks"));
    EXPECT_EQ(catalog.prompts[2].id, QStringLiteral("plain"));
    const PublicPromptStyle& k = catalog.prompts[1];
    EXPECT_EQ(k.names, (PublicPromptNames{{QStringLiteral("cs"), QStringLiteral("Komiks")}}));
    EXPECT_TRUE(k.useSimplePrompt) << "only the JSON value false turns it off";
    EXPECT_FALSE(catalog.prompts[2].useSimplePrompt);
    EXPECT_EQ(catalog.prompts[2].prompt, QStringLiteral("  spaced  ")) << "texts untrimmed";
    EXPECT_EQ(k.categoryIds, (QStringList{QStringLiteral("b"), QStringLiteral("a")}));
    EXPECT_EQ(k.version, 1);
    EXPECT_EQ(catalog.prompts[2].version, 2);
    EXPECT_EQ(k.previewPromptHash, QStringLiteral("abc"));
}

TEST(PublicPromptCatalogTest, NamesFallBackToCzechThenEnglishThenTheId) {
    // English is given before Czech, so the Czech answer for German below comes from the fallback
    // rule and not from the order of the names.
    const PublicPromptNames both{{QStringLiteral("en"), QStringLiteral("Comic")},
                                 {QStringLiteral("cs"), QStringLiteral("Komiks")}};
    PublicPromptStyle style;
    style.id = QStringLiteral("s");
    style.names = both;
    EXPECT_EQ(style.nameFor(u"de"), QStringLiteral("Komiks"));
    EXPECT_EQ(style.nameFor(u"en"), QStringLiteral("Comic"));
    const PublicPromptCategory english{
        QStringLiteral("c"), {{QStringLiteral("en"), QStringLiteral("Art")}}, 0};
    // Ukrainian is missing and so is Czech, which leaves English.
    EXPECT_EQ(english.nameFor(u"uk"), QStringLiteral("Art"));
    const PublicPromptCategory german{
        QStringLiteral("c"), {{QStringLiteral("de"), QStringLiteral("Kunst")}}, 0};
    // A name in a third language is not used: with neither French, Czech nor English present the
    // id is shown, although there is a German name.
    EXPECT_EQ(german.nameFor(u"fr"), QStringLiteral("c"));
}

TEST(PublicPromptCatalogTest, TheDeliveredCatalogueParsesAndNamesItsOwnCategories) {
    QFile delivered(QStringLiteral(":/assets/ai_prompts/public-prompt-catalog.json"));
    // The resource must be linked into the test program, or opening it fails here.
    ASSERT_TRUE(delivered.open(QIODevice::ReadOnly));
    const PublicPromptCatalog catalog =
        PublicPromptCatalog::parse(QString::fromUtf8(delivered.readAll()));
    // The count is fixed, so adding or removing a delivered style means changing it here too.
    ASSERT_EQ(catalog.prompts.size(), 10u);
    QSet<QString> categories;
    for (const PublicPromptCategory& c : catalog.categories) {
        categories.insert(c.id);
    }
    for (const PublicPromptStyle& s : catalog.prompts) {
        SCOPED_TRACE(s.id.toStdString());
        EXPECT_FALSE(s.categoryIds.isEmpty());
        for (const QString& id : s.categoryIds) {
            EXPECT_TRUE(categories.contains(id));
        }
        // The names are looked up directly, since nameFor would cover a missing translation with
        // the Czech or English one.
        for (const char* language : {"cs", "en", "sk", "ru", "de", "es", "fr", "pl", "uk"}) {
            EXPECT_TRUE(s.names.contains(QString::fromLatin1(language))) << language;
        }
        EXPECT_TRUE(s.previewAfterUrl.startsWith(QStringLiteral(MIVO_PUBLIC_SITE_URL)));
    }
    // The index counts in the parsed order, sorted by position, so moving a style in the delivered
    // catalogue can change it.
    EXPECT_EQ(catalog.prompts[1].nameFor(u"en"), QStringLiteral("Pop art comic"));
}

} // namespace
} // namespace mivo::admin
