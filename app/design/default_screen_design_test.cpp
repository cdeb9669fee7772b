/*
 * Checks the default designs in two ways. Golden files pin the full text of each language's
 * document and the typed view of the Czech one, so an unintended change to any default fails. The
 * other tests cover the rules behind them: one shared document for each normalised language that
 * callers cannot change, and payment and prepayment screens derived from complete, partial and
 * malformed sharing screens. Expected JSON is often compared as dumped text, which makes the key
 * order count.
 */
#include "app/design/default_screen_design.h"
#include "app/design/screen_design_config.h"
#include "app/design/screen_design_test_support.h"

#include <gtest/gtest.h>

namespace mivo::design {
namespace {

using testing::goldenFolder;
using testing::readFile;
using testing::writeFile;
using testing::writingGoldenFiles;

// The golden files were written by the code once and checked by hand against
// the table of the default design; any change to a default shows up here.
void expectGolden(const std::string& name, const std::string& produced) {
    const auto path = goldenFolder() / name;
    // The newline belongs to the file and not to the dump, so it is added for writing and
    // comparing alike.
    const std::string bytes = produced + "\n";
    if (writingGoldenFiles()) {
        writeFile(path, bytes);
        // GTEST_SKIP returns from this helper only, so the caller's later checks still run while
        // files are being written.
        GTEST_SKIP() << "wrote " << path;
    }
    EXPECT_EQ(readFile(path), bytes)
        << "differs from " << path << " (MIVO_WRITE_GOLDEN_FILES=1 writes it anew)";
}

class DefaultScreenDesignGolden : public ::testing::TestWithParam<QString> {};

TEST_P(DefaultScreenDesignGolden, DocumentEqualsItsGoldenFile) {
    const QString language = GetParam();
    // Tests are run from editorLanguages(), so a language added there needs a golden file of its
    // own, named after its code.
    expectGolden("default_" + language.toStdString() + ".json",
                 json::dumpPretty(defaultScreenDesignJson(language)));
    // The design of the defaults writes back exactly that document.
    EXPECT_EQ(ScreenDesignConfig::defaults(language).toPrettyJson(),
              json::dumpPretty(defaultScreenDesignJson(language)));
}

INSTANTIATE_TEST_SUITE_P(AllLanguages, DefaultScreenDesignGolden,
                         ::testing::ValuesIn(editorLanguages()),
                         [](const auto& info) { return info.param.toStdString(); });

TEST(DefaultScreenDesign, CzechTypedDefaultsEqualTheirGoldenFile) {
    // Guards the reading side: the JSON could stay the same while its conversion to typed values
    // changes.
    expectGolden("typed_default_cs.json",
                 json::dumpPretty(testing::typedView(ScreenDesignConfig::defaults())));
}

TEST(DefaultScreenDesign, CzechIsTheDefaultPrettyJson) {
    EXPECT_EQ(ScreenDesignConfig::defaultPrettyJson(),
              json::dumpPretty(defaultScreenDesignJson(u"cs")));
}

TEST(DefaultScreenDesign, OneSharedDocumentPerNormalisedLanguage) {
    struct Case {
        const char16_t* code;
        const char16_t* sameAs;
    };
    // Covers a region suffix, an unknown code, an empty one, and capitals.
    for (const Case& c : {Case{u"en-GB", u"en"}, Case{u"xx", u"cs"}, Case{u"", u"cs"},
                          Case{u"DE", u"de"}, Case{u"de-AT", u"de"}}) {
        SCOPED_TRACE(QString::fromUtf16(c.code).toStdString());
        // Compares addresses and not contents, since two equal copies would also pass a comparison
        // by value.
        EXPECT_EQ(&defaultScreenDesignJson(c.code), &defaultScreenDesignJson(c.sameAs));
    }
    EXPECT_NE(&defaultScreenDesignJson(u"en"), &defaultScreenDesignJson(u"cs"));
    EXPECT_EQ(&ScreenDesignConfig::defaults(u"en-US").json(), &defaultScreenDesignJson(u"en"));
}

// The shared documents are handed out as const, so changing one is refused
// when the change is compiled; a caller's copy changes only itself.
template <class Document>
concept Changeable = requires(Document document) {
    // Any one of the three kinds of change is enough: assigning to a key, erasing one or
    // appending.
    document["extra"] = 1;
}
|| requires(Document document) {
    document.erase("welcome");
}
|| requires(Document document) {
    document.push_back(Json());
};
// Shows that the concept does hold for a document that may be changed; without this, the two
// negated checks below would pass even if none of its expressions could ever compile.
static_assert(Changeable<Json&>);
// decltype keeps the const and the reference of the return type, which is exactly what is under
// test.
static_assert(!Changeable<decltype(defaultScreenDesignJson(u"en"))>);
static_assert(!Changeable<decltype(ScreenDesignConfig::defaults().json())>);

TEST(DefaultScreenDesign, ChangingACopyLeavesTheSharedDocument) {
    const std::string before = json::dump(defaultScreenDesignJson(u"en"));
    Json copy = defaultScreenDesignJson(u"en");
    copy["extra"] = 1;
    // A change deep inside the copy, which would reach the shared document if nested values were
    // shared.
    copy["sharing"]["buttons"].clear();
    EXPECT_EQ(json::dump(defaultScreenDesignJson(u"en")), before);
}

// Keeps the order of the list, so comparing the result checks the order as well. An object without
// the key makes at() throw, which fails the test.
std::vector<std::string> valuesOf(const Json& objects, const char* key) {
    std::vector<std::string> values;
    for (const Json& object : objects) {
        values.push_back(object.at(key).get<std::string>());
    }
    return values;
}

TEST(DefaultScreenDesign, PaymentScreenIsPayAndRetakeFromTheSharingButtons) {
    const Json& document = defaultScreenDesignJson(u"en");
    const Json& sharingButtons = document["sharing"]["buttons"];
    EXPECT_EQ(
        valuesOf(sharingButtons, "id"),
        (std::vector<std::string>{"print", "qr", "send_email", "retake", "regenerate_ai", "done"}));
    const Json& payment = document["payment"]["buttons"];
    EXPECT_EQ(valuesOf(payment, "id"), (std::vector<std::string>{"pay", "retake"}));
    // Index 0 is the print button and index 3 the retake button, as the list of ids above
    // confirms. Pay keeps print's place and look and differs in its text, while retake is equal as
    // a whole.
    EXPECT_EQ(payment[0]["box"], sharingButtons[0]["box"]);
    EXPECT_EQ(payment[0]["style"], sharingButtons[0]["style"]);
    EXPECT_EQ(payment[0]["text"], "Pay");
    EXPECT_EQ(payment[1], sharingButtons[3]);
}

Json parsed(const char* text) {
    return json::parse(text);
}

TEST(PaymentScreenFromSharing, MissingPartsComeFromTheDefaultSharingScreen) {
    const EditorSeedStrings& german = EditorSeedStrings::forLanguage(u"de");
    // The input has a mode and a retake button of its own, but no background, preview box or print
    // button. The 7 checks that an entry which is no object is passed over.
    const Json payment = paymentScreenJsonFromSharing(
        parsed(R"({"result_preview_mode":"fill","buttons":[7,{"action":"retake","id":"r"}]})"),
        german);
    EXPECT_EQ(payment["background"], parsed(R"({"type":"color","color":"#000000","fit":"cover"})"));
    EXPECT_EQ(payment["result_preview_box"],
              parsed(R"({"x":300,"y":80,"w":860,"h":920,"zIndex":10})"));
    EXPECT_EQ(payment["result_preview_mode"], "fill");
    EXPECT_EQ(payment["elements"], Json::array());
    // No print button: the pay button is the default print button, renamed.
    const Json& defaultPrint = defaultScreenDesignJson(u"de")["sharing"]["buttons"][0];
    const Json& pay = payment["buttons"][0];
    // "hidden" comes last because the default print button has no such key, while "id", "text" and
    // "action" are replaced in place.
    EXPECT_EQ(json::dump(pay), json::dump(Json{{"id", "pay"},
                                               {"text", json::text(german.payButton)},
                                               {"action", "pay"},
                                               {"box", defaultPrint["box"]},
                                               {"style", defaultPrint["style"]},
                                               {"hidden", false}}));
    // The button's own retake is taken as it stands; missing keys such as its box are not filled
    // in from the default.
    EXPECT_EQ(payment["buttons"][1], parsed(R"({"action":"retake","id":"r"})"));
}

TEST(PaymentScreenFromSharing, OwnPrintButtonKeepsItsKeyOrderAndGainsMissingKeys) {
    const Json payment = paymentScreenJsonFromSharing(
        parsed(R"({"buttons":[{"hidden":true,"action":"print","box":{"x":5},"text":"P"}]})"),
        EditorSeedStrings::forLanguage(u"en"));
    // "hidden" turns from true to false in first place and "id", which the input lacks, is added
    // at the end. The incomplete box is kept as it is.
    EXPECT_EQ(json::dump(payment["buttons"][0]),
              R"({"hidden":false,"action":"pay","box":{"x":5},"text":"Pay","id":"pay"})");
}

TEST(PaymentScreenFromSharing, NullCountsAsMissingAndOtherValuesAreCopied) {
    // The text "odd" for a box and an object for the elements are both of the wrong type and still
    // pass through. Buttons are the exception: null falls back to the defaults, but other values
    // that are no list are refused.
    const Json payment = paymentScreenJsonFromSharing(
        parsed(R"({"background":null,"result_preview_box":"odd","elements":{"a":1},)"
               R"("buttons":null})"),
        EditorSeedStrings::forLanguage(u"cs"));
    EXPECT_EQ(payment["background"]["color"], "#000000");
    EXPECT_EQ(payment["result_preview_box"], "odd");
    EXPECT_EQ(payment["elements"], parsed(R"({"a":1})"));
    EXPECT_EQ(valuesOf(payment["buttons"], "id"), (std::vector<std::string>{"pay", "retake"}));
}

TEST(PaymentScreenFromSharing, ButtonsThatAreNoListFail) {
    // An empty object fails too, so being empty does not make it count as missing.
    for (const char* sharing : {R"({"buttons":{}})", R"({"buttons":"print"})"}) {
        SCOPED_TRACE(sharing);
        EXPECT_THROW(
            paymentScreenJsonFromSharing(parsed(sharing), EditorSeedStrings::forLanguage(u"cs")),
            FormatError);
    }
}

TEST(PrepaymentScreenFromSharing, KeepsBackgroundAndElementsAndFixesTheBoxes) {
    // An empty sharing screen is valid input and leaves everything to the fixed values.
    const Json fromBare = prepaymentScreenJsonFromSharing(Json::object());
    EXPECT_EQ(json::dump(fromBare),
              R"({"background":{"type":"color","color":"#050505","fit":"cover"},"elements":[],)"
              R"("show_live_preview":true,"live_preview_box":{"x":60,"y":80,"w":1120,"h":920,)"
              R"("zIndex":10},"order_panel_box":{"x":1240,"y":80,"w":620,"h":920,"zIndex":40}})");
    // The input tries to switch off the preview and to move both boxes; the checks below show that
    // only its background and elements get through.
    const Json fromOwn = prepaymentScreenJsonFromSharing(
        parsed(R"({"background":{"type":"image","url":"u"},"elements":[{"id":"e"}],)"
               R"("show_live_preview":false,"live_preview_box":{"x":1},"order_panel_box":{}})"));
    EXPECT_EQ(fromOwn["background"], parsed(R"({"type":"image","url":"u"})"));
    EXPECT_EQ(fromOwn["elements"], parsed(R"([{"id":"e"}])"));
    EXPECT_EQ(fromOwn["show_live_preview"], true);
    EXPECT_EQ(fromOwn["live_preview_box"], fromBare["live_preview_box"]);
    EXPECT_EQ(fromOwn["order_panel_box"], fromBare["order_panel_box"]);
}

} // namespace
} // namespace mivo::design
