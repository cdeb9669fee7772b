// The guest-screen editor's state driven through its intents, with a host that keeps every
// reported design: the working copy and its JSON paths, reloads, the elements of every screen
// and what moving, resizing, rotating, adding, deleting, layering and arranging write.
#include "app/design/default_screen_design.h"
#include "app/editor/screen_editor_state.h"
#include "app/l10n/localizations.h"

#include <gtest/gtest.h>

namespace mivo::editor {
namespace {

using design::Json;
using design::ScreenDesignConfig;

Json parsed(std::string_view text) {
    return design::json::parse(text);
}

ScreenDesignConfig configOf(const Json& json) {
    return ScreenDesignConfig::fromJson(json, u"en");
}

// A fresh copy for each call, so a test can change its design without touching the shared default.
Json defaults() {
    return design::defaultScreenDesignJson(u"en");
}

// Collects the JSON of each report and never hands it back, so a test that wants the echo calls
// setDesign itself. The callback captures this, so a Host must stay where it was built. reports is
// declared before state and so exists for as long as the state can report.
struct Host {
    explicit Host(const Json& json)
        : state(
              configOf(json), QStringLiteral("en"),
              [this](const ScreenDesignConfig& d) { reports.push_back(d.json()); },
              l10n::lookupEditorLocalizations(u"en")) {}

    // EXPECT is used because ASSERT needs a function returning void. After a failure the shared
    // null value lets the test go on. The result refers into the working copy, so it has to be
    // fetched again after a write that may replace or move it.
    const Json& at(const JsonPath& path) const {
        const Json* value = state.get(path);
        EXPECT_NE(value, nullptr);
        static const Json none;
        return value ? *value : none;
    }
    std::vector<QString> ids() const {
        std::vector<QString> list;
        for (const ScreenEditorElement& e : state.elements()) {
            list.push_back(e.id);
        }
        return list;
    }

    std::vector<Json> reports;
    ScreenEditorState state;
};

// Lets the tests write a path as a braced list, where a text is a member's name and a 64-bit
// integer a position in a list.
JsonPath path(std::initializer_list<JsonStep> steps) {
    return JsonPath(steps);
}

// Which container is made for a missing member depends on the step after it. In the first case
// "overlay" is followed by a name and becomes an object that takes "opacity". In the second
// "buttons" is followed by an index and becomes an empty list; index 0 is already outside it, so
// the walk stops there and "hidden" is not written.
TEST(ScreenJsonPathTest, WritesFollowTheWalkAndKeepOrderAndKinds) {
    struct Case {
        const char* name;
        const char* before;
        JsonPath path;
        Json value;
        const char* after;
    };
    const Case cases[] = {
        {"a missing member is made on the way", R"({"recording":{"x":1}})",
         path({"recording", "overlay", "opacity"}), Json(0.5),
         R"({"recording":{"x":1,"overlay":{"opacity":0.5}}})"},
        {"a list is made before an index, which then lies outside it", R"({"s":{}})",
         path({"s", "buttons", std::int64_t(0), "hidden"}), Json(true), R"({"s":{"buttons":[]}})"},
        {"an index past the list writes nothing", R"({"b":[{},{},{}]})",
         path({"b", std::int64_t(7), "hidden"}), Json(true), R"({"b":[{},{},{}]})"},
        {"an existing member keeps its place", R"({"a":1,"b":2,"c":3})", path({"b"}), Json(9),
         R"({"a":1,"b":9,"c":3})"},
        {"a new member goes last", R"({"b":1,"a":2})", path({"c"}), Json(12.0),
         R"({"b":1,"a":2,"c":12.0})"},
        {"a step into a text ends the walk", R"({"a":"text"})", path({"a", "b"}), Json(1),
         R"({"a":"text"})"},
        {"an index into an object writes nothing", R"({"a":{}})", path({"a", std::int64_t(0)}),
         Json(1), R"({"a":{}})"},
    };
    for (const Case& c : cases) {
        Json root = parsed(c.before);
        setJsonAt(root, c.path, c.value);
        // Compared as text, because equality of the JSON values would accept 12 for 12.0.
        EXPECT_EQ(design::json::dump(root), c.after) << c.name;
    }
    // Reads walk the same way and make nothing.
    const Json root = parsed(R"({"b":[{"h":true},2]})");
    EXPECT_EQ(*jsonAt(root, path({"b", std::int64_t(0), "h"})), Json(true));
    // The list has two entries, so index 2 is the first one outside it. The next read already
    // fails at its first step, "c", and gives null instead of making the member.
    EXPECT_EQ(jsonAt(root, path({"b", std::int64_t(2)})), nullptr);
    EXPECT_EQ(jsonAt(root, path({"c", "d"})), nullptr);
    // A deep copy keeps member order and 12 against 12.0.
    const char* text = R"({"z":12,"a":12.0,"m":[1,2.5]})";
    EXPECT_EQ(design::json::dump(deepCopyJson(parsed(text))), text);
}

TEST(ScreenEditorStateTest, AWriteThatFitsNothingStillReports) {
    Host host(defaults());
    const std::string before = host.state.prettyJson();
    // The sharing screen has buttons 0 to 5, so index 7 fits none of them and the walk writes
    // nothing. setMany reports without checking whether a write changed anything.
    host.state.set(path({"sharing", "buttons", std::int64_t(7), "hidden"}), Json(true));
    EXPECT_EQ(host.state.prettyJson(), before);
    EXPECT_EQ(host.reports.size(), 1u);
}

TEST(ScreenEditorStateTest, TheWorkingCopyFillsInThePaymentScreens) {
    // Without payment and prepayment: both derived from the stored sharing screen.
    Json stored = defaults();
    stored.erase("payment");
    stored.erase("prepayment");
    stored["sharing"]["buttons"][0]["text"] = "Print it";
    Host host(stored);
    // The derived payment screen starts with the pay button, which is why the move below can
    // address it as payment.pay.
    EXPECT_EQ(host.at(path({"payment", "buttons", std::int64_t(0), "action"})), "pay");
    host.state.setTab(ScreenEditorTab::payment);
    // Loading does not report, so one small move is needed to see what the host gets. The report
    // holds the whole working copy, and with it the two screens that the stored design lacked.
    host.state.moveElement("payment.pay", QPointF(1, 0));
    ASSERT_EQ(host.reports.size(), 1u);
    EXPECT_TRUE(host.reports[0].contains("payment"));
    EXPECT_TRUE(host.reports[0].contains("prepayment"));

    // Without sharing: from the default sharing screen, and no filter strip added.
    Json bare = parsed(R"({"welcome":{}})");
    // The payment screen needs a sharing screen as its source, and here the default one serves. It
    // is only read: the working copy still has no "sharing" member, and so no place for a filter
    // strip.
    Host fromDefaults(bare);
    EXPECT_FALSE(fromDefaults.state.json().contains("sharing"));
    EXPECT_TRUE(fromDefaults.state.json().contains("payment"));
    EXPECT_TRUE(fromDefaults.state.json().contains("prompt_choice"));
    // A stored sharing screen without a filter strip gets the default one.
    Json noStrip = defaults();
    noStrip["sharing"].erase("filter_strip");
    Host strip(noStrip);
    EXPECT_EQ(strip.at(path({"sharing", "filter_strip"})), defaults()["sharing"]["filter_strip"]);
}

TEST(ScreenEditorStateTest, ReloadsOnlyADifferentDesign) {
    Host host(defaults());
    host.state.setTab(ScreenEditorTab::sharing);
    host.state.select(QStringLiteral("sharing.result"));
    // The move makes the working copy differ from the defaults. Without it the later setDesign
    // with the defaults would count as an echo and keep the selection.
    host.state.moveElement("sharing.result", QPointF(5, 5));
    const Json reported = host.reports.back();
    // The host's echo keeps the selection.
    host.state.setDesign(configOf(reported));
    EXPECT_EQ(host.state.selectedId(), QStringLiteral("sharing.result"));
    // The host refuses and hands in the old design: back to it, nothing selected, tab kept.
    host.state.setDesign(configOf(defaults()));
    // The old design differs from the moved working copy in its text, so it is loaded in full and
    // the selection goes. The tab is no part of the design and stays.
    EXPECT_EQ(host.state.prettyJson(), design::json::dumpPretty(defaults()));
    EXPECT_EQ(host.state.selectedId(), std::nullopt);
    EXPECT_EQ(host.state.tab(), ScreenEditorTab::sharing);

    // Restore defaults on the sharing tab: one report, the tab stays.
    host.state.select(QStringLiteral("sharing.result"));
    host.state.moveElement("sharing.result", QPointF(5, 5));
    // Two reports so far, one for each move, as neither setDesign nor a selection reports. The
    // reset adds the third.
    const std::size_t reports = host.reports.size();
    host.state.reset();
    EXPECT_EQ(host.reports.size(), reports + 1);
    EXPECT_EQ(host.state.tab(), ScreenEditorTab::sharing);
    EXPECT_EQ(host.state.selectedId(), std::nullopt);
    EXPECT_EQ(host.state.prettyJson(), design::json::dumpPretty(defaults()));
}

TEST(ScreenEditorStateTest, EveryTabListsItsElementsInCanvasOrder) {
    Json design = defaults();
    // The bare number 5 stands where an element should be: it must not be listed, yet it still
    // takes up position 1 of the stored list.
    design["welcome"]["elements"] = parsed(R"([{"id":"logo","type":"image","label":""}, 5,
                                                {"id":"t","type":"text","label":"Hello"}])");
    Host host(design);
    // Built-in parts are named after their screen, custom elements "custom." and their own id, and
    // buttons by their position. The pay button takes position 0 of the payment list under its own
    // name, so the button after it is payment.button.1.
    const std::vector<std::pair<ScreenEditorTab, std::vector<QString>>> table = {
        {ScreenEditorTab::welcome,
         {"welcome.preview", "custom.logo", "custom.t", "welcome.start", "welcome.gallery",
          "welcome.layout_picker"}},
        {ScreenEditorTab::promptChoice, {"prompt_choice.prompt_picker", "prompt_choice.continue"}},
        {ScreenEditorTab::recording, {"recording.preview", "recording.countdown"}},
        {ScreenEditorTab::technicalPause, {"custom.technical_pause_message"}},
        {ScreenEditorTab::sharing,
         {"sharing.result", "sharing.recent_strip", "sharing.filter_strip", "sharing.button.0",
          "sharing.button.1", "sharing.button.2", "sharing.button.3", "sharing.button.4",
          "sharing.button.5"}},
        {ScreenEditorTab::payment, {"payment.result", "payment.pay", "payment.button.1"}},
        {ScreenEditorTab::prepayment, {"prepayment.preview", "prepayment.order"}},
    };
    for (const auto& [tab, ids] : table) {
        host.state.setTab(tab);
        EXPECT_EQ(host.ids(), ids) << screenKey(tab);
    }
    host.state.setTab(ScreenEditorTab::welcome);
    const std::vector<ScreenEditorElement> welcome = host.state.elements();
    // Positions count the entry that is no object; an empty label shows the fallback.
    EXPECT_EQ(welcome[2].path, path({"welcome", "elements", std::int64_t(2)}));
    EXPECT_EQ(welcome[1].label, "Element");
    EXPECT_EQ(welcome[1].kind, ScreenElementKind::customImage);
    // The preview's box is a member of the screen itself, while the start button and the layout
    // picker keep theirs in a "box" member of their own object.
    EXPECT_EQ(welcome[0].boxPath, path({"welcome", "live_preview_box"}));
    EXPECT_EQ(welcome[3].boxPath, path({"welcome", "start_button", "box"}));
    EXPECT_EQ(welcome[5].boxPath, path({"welcome", "layout_picker", "box"}));
    EXPECT_TRUE(welcome[5].picker.has_value());
    host.state.setTab(ScreenEditorTab::recording);
    EXPECT_EQ(host.state.elements()[1].boxPath, path({"recording", "countdown_display", "box"}));
}

TEST(ScreenEditorStateTest, CanvasChangesWriteTheWholeBoxInWholeNumbers) {
    Host host(defaults());
    host.state.moveElement("welcome.start", QPointF(10.4, -3.6));
    ASSERT_EQ(host.reports.size(), 1u);
    // From 710 and 760 the move leads to 720.4 and 756.4, stored as 720 and 756. All the box's
    // members are written, the unchanged size and the rotation included.
    EXPECT_EQ(design::json::dump(host.at(path({"welcome", "start_button", "box"}))),
              R"({"x":720,"y":756,"w":500,"h":120,"zIndex":40,"rotation":0})");

    // The sizes build on each other. 500 by 120 less 1000 each would be negative and stops at 40
    // by 40; adding 9000 to that gives 9040, which stops at 5000.
    const std::pair<QPointF, std::pair<int, int>> sizes[] = {{QPointF(-1000, -1000), {40, 40}},
                                                             {QPointF(9000, 9000), {5000, 5000}}};
    for (const auto& [delta, expected] : sizes) {
        host.state.resizeElement("welcome.start", delta);
        const Json& box = host.at(path({"welcome", "start_button", "box"}));
        EXPECT_EQ(box["w"], expected.first);
        EXPECT_EQ(box["h"], expected.second);
    }
    // Degrees are rounded to one decimal. 359.96 becomes 360.0, a full turn, and is written as 0,
    // while 12.34 becomes 12.3.
    const std::pair<double, Json> turns[] = {{359.96, Json(0)}, {12.34, Json(12.3)}};
    for (const auto& [degrees, written] : turns) {
        host.state.rotateElement("welcome.start", degrees);
        EXPECT_EQ(host.at(path({"welcome", "start_button", "box", "rotation"})), written)
            << degrees;
    }
    // An id that is gone does nothing.
    const std::size_t reports = host.reports.size();
    host.state.moveElement("welcome.nothing", QPointF(1, 1));
    // The unknown id ends the move before any write. This differs from a write whose path fits
    // nothing, which does report.
    EXPECT_EQ(host.reports.size(), reports);

    // Moving the countdown changes only its box.
    host.state.setTab(ScreenEditorTab::recording);
    // Both are whole copies, not references, so the boxes can be erased from them and the
    // remainder compared without touching the state.
    Json before = host.state.json();
    host.state.moveElement("recording.countdown", QPointF(20, 0));
    Json after = host.state.json();
    EXPECT_NE(after["recording"]["countdown_display"]["box"],
              before["recording"]["countdown_display"]["box"]);
    after["recording"]["countdown_display"].erase("box");
    before["recording"]["countdown_display"].erase("box");
    EXPECT_EQ(after, before);
}

TEST(ScreenEditorStateTest, AddsAndDeletesCustomElements) {
    Json design = defaults();
    design["welcome"]["elements"] =
        parsed(R"([{"id":"a","type":"text","label":"A"},{"id":"b","type":"text","label":"B"}])");
    Host host(design);
    host.state.addCustomElement(QStringLiteral("video"));
    ASSERT_EQ(host.reports.size(), 1u);
    // Two elements are stored already, so the new one is appended at position 2. The reference is
    // used only before the deletion below, which changes the list it points into.
    const Json& added = host.at(path({"welcome", "elements", std::int64_t(2)}));
    EXPECT_EQ(design::json::dump(added["box"]), R"({"x":560,"y":280,"w":800,"h":420,"zIndex":80})");
    EXPECT_EQ(added["label"], "Video");
    EXPECT_EQ(added["text"], "");
    EXPECT_EQ(added["type"], "video");
    // The canvas id is "custom." followed by the id generated for the element, so the test reads
    // that id back instead of expecting a fixed one.
    EXPECT_EQ(host.state.selectedId(),
              QStringLiteral("custom.") + design::json::toQString(added["id"]));
    EXPECT_EQ(host.state.selectedElement()->kind, ScreenElementKind::customVideo);

    host.state.deleteCustomElement(*host.state.elementById("custom.a"));
    // The video was selected, not the deleted custom.a; deleting a custom element clears the
    // selection whichever one it was.
    EXPECT_EQ(host.state.selectedId(), std::nullopt);
    // The list closes up after the deletion: "b" moves from position 1 to 0 and the video from 2
    // to 1. Paths taken before it would lead to the wrong element.
    const Json& left = host.at(path({"welcome", "elements"}));
    ASSERT_EQ(left.size(), 2u);
    EXPECT_EQ(left[0]["id"], "b");
    EXPECT_EQ(left[1]["type"], "video");
}

TEST(ScreenEditorStateTest, LayerChangesStepPastEqualNeighbours) {
    Host host(defaults());
    host.state.setTab(ScreenEditorTab::sharing);
    // Layer order: result 10, strips 20 and 20, buttons 40 each.
    host.state.changeElementOrder(*host.state.elementById("sharing.result"), -1);
    // The result is the lowest element and button 5 the highest, so neither has a neighbour in the
    // direction asked for. Nothing is written and nothing reported.
    host.state.changeElementOrder(*host.state.elementById("sharing.button.5"), +1);
    EXPECT_TRUE(host.reports.empty());

    // Equal layers: the element alone takes the neighbour's plus one, in one report.
    host.state.changeElementOrder(*host.state.elementById("sharing.button.2"), +1);
    ASSERT_EQ(host.reports.size(), 1u);
    // Buttons 2 and 3 are both on 40, and exchanging equal layers would change nothing. Button 2
    // therefore goes to 40 + 1 = 41 and button 3 keeps 40.
    EXPECT_EQ(host.at(path({"sharing", "buttons", std::int64_t(2), "box", "zIndex"})), 41);
    EXPECT_EQ(host.at(path({"sharing", "buttons", std::int64_t(3), "box", "zIndex"})), 40);
    // Unequal layers are exchanged, in two reports.
    host.state.changeElementOrder(*host.state.elementById("sharing.button.0"), -1);
    // Below button 0 on 40 lies the filter strip on 20. The two values change places in two writes
    // with a report each, so the count goes from 1 to 3.
    EXPECT_EQ(host.reports.size(), 3u);
    EXPECT_EQ(host.at(path({"sharing", "buttons", std::int64_t(0), "box", "zIndex"})), 20);
    EXPECT_EQ(host.at(path({"sharing", "filter_strip", "box", "zIndex"})), 40);
    host.state.changeElementOrder(*host.state.elementById("sharing.result"), +1);
    // By now the recent strip and button 0 share layer 20. The strip comes first in canvas order,
    // so it is the result's upper neighbour and trades its 20 for the result's 10.
    EXPECT_EQ(host.at(path({"sharing", "result_preview_box", "zIndex"})), 20);
    EXPECT_EQ(host.at(path({"sharing", "recent_strip", "box", "zIndex"})), 10);

    // Below an equal neighbour: one less.
    Host fresh(defaults());
    fresh.state.setTab(ScreenEditorTab::sharing);
    fresh.state.changeElementOrder(*fresh.state.elementById("sharing.button.3"), -1);
    EXPECT_EQ(fresh.reports.size(), 1u);
    // Button 2 is the lower neighbour and also on 40, so button 3 takes 40 - 1 = 39 in a single
    // write.
    EXPECT_EQ(fresh.at(path({"sharing", "buttons", std::int64_t(3), "box", "zIndex"})), 39);
}

TEST(ScreenEditorStateTest, ArrangesTheSharingButtonsBelowEachOther) {
    Json design = defaults();
    Json buttons = Json::array();
    for (int i = 0; i < 4; ++i) {
        buttons.push_back(design["sharing"]["buttons"][std::size_t(i)]);
    }
    // One button is given what arranging has to undo: the icon-only look and a rotation.
    buttons[1]["icon_only"] = true;
    buttons[1]["box"]["rotation"] = 15;
    design["sharing"]["buttons"] = buttons;
    Host host(design);
    // The tab is still welcome: arranging works on the sharing screen whichever tab is current.
    host.state.arrangeSharingButtons();
    ASSERT_EQ(host.reports.size(), 1u);
    for (std::int64_t i = 0; i < 4; ++i) {
        const Json& button = host.at(path({"sharing", "buttons", i}));
        // The tops are 112 apart, so the four buttons start at 250, 362, 474 and 586, and a height
        // of 86 leaves 26 between them. The box is replaced as a whole and has no "rotation"
        // afterwards, so the 15 degrees are gone.
        EXPECT_EQ(design::json::dump(button["box"]),
                  QStringLiteral(R"({"x":1280,"y":%1,"w":420,"h":86,"zIndex":40})")
                      .arg(250 + 112 * i)
                      .toStdString());
        EXPECT_EQ(button["icon_only"], false);
    }
    // No buttons list: nothing happens.
    Json none = defaults();
    // An object in place of the list: there are no entries to arrange, and it must be neither
    // replaced nor reported.
    none["sharing"]["buttons"] = Json::object();
    // Without a prepayment screen of its own, the pay-first screen is derived all the same.
    none.erase("prepayment");
    Host without(none);
    EXPECT_TRUE(without.state.json().contains("prepayment"));
    without.state.arrangeSharingButtons();
    EXPECT_TRUE(without.reports.empty());
}

TEST(ScreenEditorStateTest, OnlyTheFirstPayButtonIsThePayButton) {
    Json design = defaults();
    // A copy of its own, taken before the push_back below changes the list it comes from.
    Json second = design["payment"]["buttons"][0];
    ASSERT_EQ(second["action"], "pay");
    design["payment"]["buttons"].push_back(second);
    Host host(design);
    host.state.setTab(ScreenEditorTab::payment);
    // The copy also has the action "pay" but is named by its position, 2. If both were
    // payment.pay, the id would no longer tell them apart and a move could reach the wrong one.
    EXPECT_EQ(host.ids(), (std::vector<QString>{"payment.result", "payment.pay", "payment.button.1",
                                                "payment.button.2"}));
    const Json firstBox = host.at(path({"payment", "buttons", std::int64_t(0), "box"}));
    host.state.moveElement("payment.button.2", QPointF(0, 100));
    EXPECT_EQ(host.at(path({"payment", "buttons", std::int64_t(0), "box"})), firstBox);
    // Only the entry at position 2 moves. It started with the first button's box, so its y is now
    // that button's y plus 100.
    EXPECT_EQ(host.at(path({"payment", "buttons", std::int64_t(2), "box", "y"})),
              firstBox["y"].get<std::int64_t>() + 100);
}

TEST(ScreenEditorStateTest, AButtonTheParserAddedIsStoredBeforeItsFirstEdit) {
    // An older design without the AI edit and e-mail buttons.
    Json design = defaults();
    Json buttons = Json::array();
    for (const Json& button : design["sharing"]["buttons"]) {
        // Leaves four stored buttons. Parsing adds the two missing ones again, so six are shown
        // while the working copy holds only four.
        if (button["action"] != "regenerate_ai" && button["action"] != "send_email") {
            buttons.push_back(button);
        }
    }
    design["sharing"]["buttons"] = buttons;
    Host host(design);
    host.state.setTab(ScreenEditorTab::sharing);
    // Kept in a variable because email refers into it and is compared with the state after the
    // move, when the elements are made anew.
    const std::vector<ScreenEditorElement> shown = host.state.elements();
    const ScreenEditorElement& email = shown.back();
    ASSERT_EQ(email.id, "sharing.button.5");
    host.state.moveElement(email.id, QPointF(0, 10));
    // Storing the shown buttons and moving one of them are writes of the same setMany call, so the
    // host sees one finished design and no half-way state.
    ASSERT_EQ(host.reports.size(), 1u);
    const Json& stored = host.at(path({"sharing", "buttons"}));
    ASSERT_EQ(stored.size(), 6u);
    EXPECT_EQ(stored[4]["action"], "regenerate_ai");
    EXPECT_EQ(stored[5]["action"], "send_email");
    // Position 5 did not exist in the stored list before. A write to its box alone would have
    // fitted nothing and been lost, so the list is stored first and the box then set to the shown
    // y plus 10, rounded.
    EXPECT_EQ(stored[5]["box"]["y"], std::int64_t(std::llround(email.box.y + 10)));
    EXPECT_EQ(host.state.elementById("sharing.button.5")->box.y, std::llround(email.box.y + 10));
    // The other added button keeps the place it was shown at.
    EXPECT_EQ(host.state.elementById("sharing.button.4")->box.y, shown[shown.size() - 2].box.y);

    // With no stored list at all, the default buttons are stored first.
    Json noList = defaults();
    noList["sharing"].erase("buttons");
    Host fromDefaults(noList);
    fromDefaults.state.setTab(ScreenEditorTab::sharing);
    fromDefaults.state.moveElement("sharing.button.1", QPointF(7, 0));
    EXPECT_EQ(fromDefaults.reports.size(), 1u);
    // The default button stands at x 1280, and the move adds 7. The missing list was stored from
    // the shown buttons in the same report.
    EXPECT_EQ(fromDefaults.at(path({"sharing", "buttons", std::int64_t(1), "box", "x"})), 1287);
}

} // namespace
} // namespace mivo::editor
