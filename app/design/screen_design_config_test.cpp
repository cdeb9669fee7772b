/*
 * Pins how a screen design text becomes typed screens, what replaces missing or malformed values,
 * and how the document is written back. Nearly every test feeds a small literal document through
 * read or withSharing and checks the typed result, so a case names just the keys it is about.
 * Fallbacks come from two sources that the tests keep apart: the default design of the language,
 * and the constant defaults of the field types. Records are compared through typedView, which
 * covers a whole box, style or design in one check. The tests share no state and can run in any
 * order.
 */
#include "app/design/default_screen_design.h"
#include "app/design/screen_design_config.h"
#include "app/design/screen_design_test_support.h"

#include <gtest/gtest.h>

namespace mivo::design {
namespace {

using testing::typedView;

// Czech is the fallback language, so expectations without a language argument, such as the pay
// button text "Zaplatit", are Czech ones.
ScreenDesignConfig read(const char* text, QStringView language = u"cs") {
    return ScreenDesignConfig::fromJsonString(text, language);
}

// A document whose only screen is the given sharing screen.
ScreenDesignConfig withSharing(const std::string& sharing) {
    // The joined string is a temporary that lives until read has returned, so the pointer from
    // c_str stays valid for the whole parse.
    return read(("{\"sharing\":" + sharing + "}").c_str());
}

// Keeps list order and duplicates, so comparing the result checks which buttons exist, how many
// there are and where each one stands.
std::vector<QString> actions(const std::vector<ScreenButtonDesign>& buttons) {
    std::vector<QString> found;
    for (const ScreenButtonDesign& b : buttons) {
        found.push_back(b.action);
    }
    return found;
}

TEST(ReadScreenDesignText, BlankTextIsTheDefaultDesign) {
    // The last text starts with a no-break space, which is two bytes in UTF-8, so a blank check
    // limited to ASCII spaces would send it to the parser and fail.
    for (const char* blank : {"", "   ", "\n\t ", "\u00a0 "}) {
        SCOPED_TRACE(blank);
        const ScreenDesignConfig design = read(blank, u"en");
        // Compares addresses, not contents: a blank text must lead to the shared default document
        // itself, and an equal copy would fail here.
        EXPECT_EQ(&design.json(), &defaultScreenDesignJson(u"en"));
        EXPECT_EQ(design.toPrettyJson(), json::dumpPretty(defaultScreenDesignJson(u"en")));
        EXPECT_EQ(design.welcome().startButton.text, QStringLiteral("Start"));
    }
}

TEST(ReadScreenDesignText, OnlyAnObjectIsADesign) {
    // Each of these is valid JSON, null included, so the parser accepts it and the refusal has to
    // come from the check of the value's kind.
    for (const char* text : {"[]", "5", "\"welcome\"", "null", "true"}) {
        SCOPED_TRACE(text);
        // A try block instead of EXPECT_THROW, because the message is part of the contract. If
        // nothing is thrown, ADD_FAILURE reports it; an exception of another type escapes the
        // handler and fails the test as well.
        try {
            read(text);
            ADD_FAILURE() << "read a design that is no object";
        } catch (const FormatError& error) {
            EXPECT_STREQ(error.what(), "Screen design must be a JSON object.");
        }
        // The same values must be refused when they arrive already parsed, so the check may not
        // live in the text path alone.
        EXPECT_THROW(ScreenDesignConfig::fromJson(json::parse(text), u"cs"), FormatError);
    }
}

TEST(ReadScreenDesignText, TextThatIsNoJsonFailsWithTheParserMessage) {
    for (const char* text : {"{", "{\"welcome\":}", "welcome"}) {
        SCOPED_TRACE(text);
        try {
            read(text);
            ADD_FAILURE() << "read text that is no JSON";
        } catch (const FormatError& error) {
            // Looks for a fragment, since the rest of the parser's message varies with the text
            // and the position of the error.
            EXPECT_NE(std::string(error.what()).find("parse error"), std::string::npos)
                << error.what();
        }
    }
}

// Two results are held apart: the typed screens are filled in completely, while the stored
// document stays the two characters it was given. Filling defaults into the JSON would break the
// second check.
TEST(ReadScreenDesign, EmptyObjectReadsAsTheWholeDefaultDesignButWritesItself) {
    for (const QString& language : editorLanguages()) {
        SCOPED_TRACE(language.toStdString());
        const ScreenDesignConfig design = read("{}", language);
        EXPECT_EQ(json::dumpPretty(typedView(design)),
                  json::dumpPretty(typedView(ScreenDesignConfig::defaults(language))));
        EXPECT_EQ(design.toPrettyJson(), "{}");
    }
}

TEST(ReadScreenDesign, WritingBackKeepsUnreadKeysTheirOrderAndNumberKinds) {
    // The adjacent raw literals join into one text. Its keys are neither sorted nor all known, and
    // x is 10.0 beside y as 2, so sorting keys, dropping unread ones or turning 10.0 into 10 would
    // each change the output.
    const char* text = R"({"zeta":1,"schema_version":"9.0","welcome":{"start_button":)"
                       R"({"box":{"x":10.0,"y":2}},"later":[]},"alpha":{},"sharing":)"
                       R"({"buttons":[]},"name":"Příchod"})";
    const ScreenDesignConfig design = read(text);
    EXPECT_EQ(design.toPrettyJson(), "{\n"
                                     "  \"zeta\": 1,\n"
                                     "  \"schema_version\": \"9.0\",\n"
                                     "  \"welcome\": {\n"
                                     "    \"start_button\": {\n"
                                     "      \"box\": {\n"
                                     "        \"x\": 10.0,\n"
                                     "        \"y\": 2\n"
                                     "      }\n"
                                     "    },\n"
                                     "    \"later\": []\n"
                                     "  },\n"
                                     "  \"alpha\": {},\n"
                                     "  \"sharing\": {\n"
                                     "    \"buttons\": []\n"
                                     "  },\n"
                                     "  \"name\": \"Příchod\"\n"
                                     "}");
    // The backfill adds to the typed list only.
    EXPECT_EQ(design.sharing().buttons.size(), 2u);
    EXPECT_TRUE(design.json()["sharing"]["buttons"].empty());
}

// The value "big" is no object, so the whole button comes from the German default design, text
// included. Compare the next test, where the button is an object and its missing keys take
// constant defaults instead.
TEST(ReadScreenDesign, ObjectOfTheWrongKindTakesTheLanguageDefault) {
    const ScreenDesignConfig design = read(R"({"welcome":{"start_button":"big"}})", u"de");
    const ScreenDesignConfig defaults = ScreenDesignConfig::defaults(u"de");
    EXPECT_EQ(typedView(design.welcome().startButton), typedView(defaults.welcome().startButton));
    EXPECT_EQ(design.welcome().startButton.text, EditorSeedStrings::forLanguage(u"de").startButton);
    // The other parts of the screen fall back to the default screen's parts.
    EXPECT_EQ(typedView(design.welcome().livePreviewBox),
              typedView(defaults.welcome().livePreviewBox));
}

TEST(ReadScreenDesign, BoxesAndStylesTakeConstantDefaultsKeyByKey) {
    const ScreenDesignConfig design =
        read(R"({"welcome":{"start_button":{"text":"Go","style":{"font_weight":650.5,)"
             R"("font_size":"40","background_opacity":1.5}},)"
             R"("gallery_button":{"box":{"x":10,"zIndex":"3","rotation":12.5}}}})");
    const ScreenButtonDesign& start = design.welcome().startButton;
    EXPECT_EQ(typedView(start.box), typedView(ScreenBox{}));
    EXPECT_EQ(start.box.w, 1920);
    EXPECT_EQ(start.style.fontWeight, 651);
    EXPECT_EQ(start.style.fontSize, 28);
    EXPECT_EQ(start.style.backgroundOpacity, 1);
    EXPECT_EQ(start.style.backgroundColor, QStringLiteral("#FFFFFF"));
    EXPECT_EQ(start.action, QStringLiteral("noop"));
    const ScreenBox& gallery = design.welcome().galleryButton.box;
    // The text "3" is not converted to a number, so zIndex stays 0, while x and rotation from the
    // same box are kept.
    EXPECT_EQ(typedView(gallery), typedView(ScreenBox{.x = 10, .rotation = 12.5}));
    // Once the button object exists, its missing text is the empty constant, not the wording of
    // the language.
    EXPECT_EQ(design.welcome().galleryButton.text, QString());
}

TEST(ReadScreenDesign, IntegersRoundHalvesAwayFromZero) {
    struct Case {
        const char* value;
        std::int64_t weight;
    };
    // The negative half shows rounding away from zero, where rounding up would give -650. A value
    // beyond the 64-bit range stops at the largest integer, and true is not read as 1 but takes
    // the default weight of 700.
    for (const Case& c :
         {Case{"650.5", 651}, Case{"-650.5", -651}, Case{"649.49", 649}, Case{"900", 900},
          Case{"1e30", INT64_MAX}, Case{"true", 700}, Case{"null", 700}}) {
        SCOPED_TRACE(c.value);
        const std::string text =
            std::string(R"({"prompt_choice":{"continue_button":{"style":{"font_weight":)") +
            c.value + "}}}}";
        EXPECT_EQ(read(text.c_str()).promptChoice().continueButton.style.fontWeight, c.weight);
    }
}

TEST(ReadScreenDesign, RecentPhotoCountStaysBetweenOneAndFiveHundred) {
    struct Case {
        const char* value;
        std::int64_t photos;
    };
    // Numbers are rounded and then limited, so 0 and -4 give 1 and 900 gives 500. The text "9" is
    // no number and takes the default of 50, not 9 and not a limit.
    for (const Case& c : {Case{"0", 1}, Case{"-4", 1}, Case{"900", 500}, Case{"37", 37},
                          Case{"2.5", 3}, Case{"\"9\"", 50}}) {
        SCOPED_TRACE(c.value);
        const auto design =
            withSharing(std::string(R"({"recent_strip":{"max_photos":)") + c.value + "}}");
        EXPECT_EQ(design.sharing().recentStrip.maxPhotos, c.photos);
    }
}

TEST(ReadScreenDesign, StripsReadKeyByKeyAndShowOnlyWhenTheDocumentSaysSo) {
    // The default design shows the recent strip although the constant default of its hidden flag
    // is true. The checks below depend on that difference to tell the two sources apart.
    const ScreenDesignConfig defaults = ScreenDesignConfig::defaults();
    EXPECT_FALSE(defaults.sharing().recentStrip.hidden);
    EXPECT_TRUE(defaults.sharing().filterStrip.hidden);

    // Here the box key is absent, and the strip takes the place expected of a default strip, not
    // the full canvas. The hidden flag does not follow the default design: a strip stays hidden
    // until the document says false.
    const auto empty = withSharing(R"({"recent_strip":{},"filter_strip":{}})");
    EXPECT_TRUE(empty.sharing().recentStrip.hidden);
    EXPECT_EQ(typedView(empty.sharing().recentStrip.box),
              typedView(ScreenBox{.x = 60, .y = 80, .w = 200, .h = 920, .zIndex = 20}));
    EXPECT_EQ(empty.sharing().recentStrip.maxPhotos, 50);
    EXPECT_TRUE(withSharing("{}").sharing().recentStrip.hidden);

    const auto own = withSharing(R"({"recent_strip":{"hidden":false,"spacing":"wide",)"
                                 R"("box":7},"filter_strip":{"hidden":false,)"
                                 R"("filters":["warm",3,"bogus","warm"]}})");
    const RecentPhotoStripDesign& recent = own.sharing().recentStrip;
    EXPECT_FALSE(recent.hidden);
    EXPECT_EQ(recent.spacing, 16);                            // the constant default
    EXPECT_EQ(typedView(recent.box), typedView(ScreenBox{})); // not the default strip's box
    const FilterStripDesign& filters = own.sharing().filterStrip;
    EXPECT_FALSE(filters.hidden);
    // The stored ids drop the number 3 but keep the unknown id and the repeat. Cleaning up is left
    // to filters(), whose result is checked next.
    EXPECT_EQ(filters.filterIds, (QStringList{"warm", "bogus", "warm"}));
    std::vector<QString> offered;
    for (const PhotoFilter& f : filters.filters()) {
        offered.push_back(f.id);
    }
    // From warm, bogus, warm the offered list gains original at the front, loses the unknown id
    // and names warm once.
    EXPECT_EQ(offered, (std::vector<QString>{"original", "warm"}));
    EXPECT_EQ(withSharing(R"({"filter_strip":{"filters":"warm"}})").sharing().filterStrip.filterIds,
              FilterStripDesign::defaultFilterIds());
}

TEST(ReadScreenDesign, NewButtonsAreAddedWhereTheyFit) {
    // Free default places: both buttons keep their default boxes.
    const auto roomy =
        withSharing(R"({"buttons":[{"action":"print","box":{"x":0,"y":0,"w":100,"h":50}}]})");
    // Needs a name of its own: defaultButtons refers into this object, and a reference taken from
    // a temporary design would dangle after the statement.
    const ScreenDesignConfig defaults = ScreenDesignConfig::defaults();
    const auto& defaultButtons = defaults.sharing().buttons;
    // ASSERT stops the test on a wrong size, before the lines below index past the end of the
    // list.
    ASSERT_EQ(roomy.sharing().buttons.size(), 3u);
    EXPECT_EQ(actions(roomy.sharing().buttons),
              (std::vector<QString>{"print", "regenerate_ai", "send_email"}));
    // The added buttons do not follow the order of the default list: regenerate_ai, at index 4
    // there, is added before send_email, at index 2.
    EXPECT_EQ(typedView(roomy.sharing().buttons[1]), typedView(defaultButtons[4]));
    EXPECT_EQ(typedView(roomy.sharing().buttons[2]), typedView(defaultButtons[2]));

    // Occupied: each goes 16 below the lowest button in the list so far, and
    // an edge that only touches does not count.
    const auto crowded =
        withSharing(R"({"buttons":[{"action":"print","box":{"x":1280,"y":600,"w":420,"h":100}},)"
                    R"({"action":"done","box":{"x":0,"y":800,"w":10,"h":10,"rotation":5}},)"
                    R"({"action":"retake","box":{"x":1495,"y":290,"w":205,"h":86}}]})");
    const auto& buttons = crowded.sharing().buttons;
    ASSERT_EQ(buttons.size(), 5u);
    ScreenBox ai = defaultButtons[4].box;
    // The lowest button ends at 800 + 10 = 810, and the gap of 16 gives 826. It is the done
    // button, far to the left, so the bottom edge counts whatever the x position.
    ai.y = 826;
    EXPECT_EQ(typedView(buttons[3].box), typedView(ai));
    EXPECT_EQ(buttons[3].text, defaultButtons[4].text);
    // The retake button ends at 290 + 86 = 376, exactly where this box begins, so nothing overlaps
    // and the default place is kept.
    const ScreenBox email = defaultButtons[2].box;
    EXPECT_EQ(typedView(buttons[4].box), typedView(email)); // touches retake only
}

// The order of placing matters. The first added button goes to 376 + 318 + 16 = 710; being 86 high
// it ends at 796, so the second goes to 812. Measuring both against the original list alone would
// put them on the same row.
TEST(ReadScreenDesign, MovedButtonGoesBelowTheNewlyAddedOne) {
    const auto design = withSharing(
        R"({"buttons":[{"action":"retake","box":{"x":1280,"y":376,"w":420,"h":318}}]})");
    const auto& buttons = design.sharing().buttons;
    ASSERT_EQ(buttons.size(), 3u);
    EXPECT_EQ(buttons[1].box.y, 376 + 318 + 16);
    EXPECT_EQ(buttons[2].box.y, 376 + 318 + 16 + 86 + 16);
    EXPECT_EQ(buttons[2].box.x, 1495);
}

// A button is recognised by its action even when it is hidden, so an operator who hides it does
// not get a second one. The stray 7 is skipped and leaves no gap.
TEST(ReadScreenDesign, ButtonsThatAreThereAreNotAddedAgain) {
    const auto design = withSharing(
        R"({"buttons":[{"action":"send_email","hidden":true},7,{"action":"regenerate_ai"}]})");
    EXPECT_EQ(actions(design.sharing().buttons),
              (std::vector<QString>{"send_email", "regenerate_ai"}));
    // Buttons that are no list take the default buttons, with no payment
    // screen of the document's own, that fails: the pay button derives from
    // them.
    EXPECT_THROW(withSharing(R"({"buttons":"none"})"), FormatError);
    // With both payment screens present nothing has to be derived from the sharing screen, so the
    // same bad buttons value is tolerated and the six default buttons are used.
    const auto owned = read(R"({"sharing":{"buttons":"none"},"payment":{},"prepayment":{}})");
    EXPECT_EQ(owned.sharing().buttons.size(), 6u);
}

TEST(ReadScreenDesign, PaymentFollowsTheSharingScreenWhileItHasNoneOfItsOwn) {
    const auto first = withSharing(
        R"({"background":{"color":"#123456"},"buttons":[{"action":"print","text":"A"}]})");
    EXPECT_EQ(first.payment().background.color, QStringLiteral("#123456"));
    // The background is taken over from the sharing screen but the wording is not: the print
    // button's "A" must not appear on the pay button.
    EXPECT_EQ(first.payment().buttons[0].text, QStringLiteral("Zaplatit"));
    EXPECT_EQ(first.prepayment().background.color, QStringLiteral("#123456"));
    const auto changed = withSharing(R"({"background":{"color":"#654321"}})");
    EXPECT_EQ(changed.payment().background.color, QStringLiteral("#654321"));
    EXPECT_EQ(changed.prepayment().background.color, QStringLiteral("#654321"));
    EXPECT_EQ(actions(changed.payment().buttons), (std::vector<QString>{"pay", "retake"}));

    // A payment screen of its own is read alone: what it lacks takes the
    // constant defaults, and its buttons are not backfilled.
    const auto own = read(R"({"payment":{"buttons":[{"action":"pay"}]},)"
                          R"("prepayment":{"show_live_preview":false}})");
    EXPECT_EQ(own.payment().background.color, QStringLiteral("#000000"));
    EXPECT_EQ(typedView(own.payment().resultPreviewBox), typedView(ScreenBox{}));
    EXPECT_EQ(actions(own.payment().buttons), (std::vector<QString>{"pay"}));
    EXPECT_FALSE(own.prepayment().showLivePreview);
    EXPECT_EQ(typedView(own.prepayment().orderPanelBox), typedView(ScreenBox{}));
}

TEST(ReadScreenDesign, PickerNameColourContrastsWithTheWelcomeBackground) {
    struct Case {
        const char* welcome;
        const char* nameColor;
    };
    // The switch lies between #7F7F7F, which gets the white name, and #808080, which gets the dark
    // one. A colour without its leading # still counts, while one with a letter outside the hex
    // digits gets white, as does a missing colour. A name_color that is text wins over the
    // computed one; the number 5 does not.
    for (const Case& c : {
             Case{R"({"background":{"color":"#FFFFFF"}})", "#222222"},
             Case{R"({"background":{"color":"#000000"}})", "#FFFFFF"},
             Case{R"({"background":{"color":"#808080"}})", "#222222"},
             Case{R"({"background":{"color":"#7F7F7F"}})", "#FFFFFF"},
             Case{R"({"background":{"color":"FFFFFF"}})", "#222222"},
             Case{R"({"background":{"color":"#EEEEEG"}})", "#FFFFFF"},
             Case{R"({"background":{"color":""}})", "#FFFFFF"},
             Case{R"({"background":{}})", "#FFFFFF"},
             Case{R"({"background":{"color":"#FFFFFF"},"layout_picker":{"name_color":"#ABCDEF"}})",
                  "#ABCDEF"},
             Case{R"({"background":{"color":"#FFFFFF"},"layout_picker":{"name_color":5}})",
                  "#222222"},
         }) {
        SCOPED_TRACE(c.welcome);
        const auto design = read((std::string(R"({"welcome":)") + c.welcome + "}").c_str());
        EXPECT_EQ(design.welcome().layoutPicker.nameColor, QString::fromUtf8(c.nameColor));
    }
    // Without a picker of its own the screen takes the default picker.
    const auto design = read(R"({"welcome":{"background":{"color":"#FFFFFF"}}})", u"en");
    EXPECT_EQ(design.welcome().layoutPicker.label, QStringLiteral("Choose your photo style"));
}

TEST(ReadScreenDesign, TechnicalPauseKeepsItsMessageUnlessTheScreenListsElements) {
    struct Case {
        const char* screen;
        std::size_t elements;
    };
    // The presence of the key decides, not its value: without "elements" the default message
    // stays, while null or 5 counts as an own list with nothing in it. The stray 1 in the last
    // case is skipped.
    for (const Case& c :
         {Case{"{}", 1}, Case{R"({"elements":[]})", 0}, Case{R"({"elements":5})", 0},
          Case{R"({"elements":null})", 0}, Case{R"({"elements":[{"type":"image"},1]})", 1}}) {
        SCOPED_TRACE(c.screen);
        const auto design =
            read((std::string(R"({"technical_pause":)") + c.screen + "}").c_str(), u"en");
        EXPECT_EQ(design.technicalPause().elements.size(), c.elements);
    }
    // Copies the element, because the design it is read from is a temporary that is gone after
    // this statement.
    const auto message = read(R"({"technical_pause":{}})", u"en").technicalPause().elements[0];
    EXPECT_EQ(message.text, QStringLiteral("We are taking a short technical break."));
    // The constant font size is 28, so 72 shows that the style comes from the default message too.
    EXPECT_EQ(message.style.fontSize, 72);
    // Other screens have no elements unless their object lists them.
    EXPECT_TRUE(read(R"({"welcome":{}})").welcome().elements.empty());
}

TEST(ReadScreenDesign, FlagsModesAndOpacitiesOfTheWrongKindTakeConstantDefaults) {
    const auto design =
        read(R"({"recording":{"show_live_preview":"yes","show_overlay_graphics":1,)"
             R"("overlay":{"opacity":-0.2},"countdown_display":{"hint":3}},)"
             R"("sharing":{"result_preview_mode":4},"canvas":{"width":1080,"height":"x"}})",
             u"en");
    EXPECT_TRUE(design.recording().showLivePreview);
    // The number 1 is not taken as true; the flag falls back to its default, false.
    EXPECT_FALSE(design.recording().showOverlayGraphics);
    // The default opacity is 0.55, so 0 shows that a number out of range is moved to the nearest
    // limit and not replaced by the default.
    EXPECT_EQ(design.recording().overlay.opacity, 0);
    EXPECT_EQ(design.recording().countdownDisplay.hint, QStringLiteral("Look at the camera"));
    EXPECT_EQ(design.sharing().resultPreviewMode, QStringLiteral("letterbox"));
    EXPECT_EQ(design.canvas().width, 1080);
    EXPECT_EQ(design.canvas().height, 1080);
}

} // namespace
} // namespace mivo::design
