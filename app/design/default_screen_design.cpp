/*
 * Builds the default design as JSON, one function for each screen, and derives the payment and
 * prepayment screens from a sharing screen. defaultScreenDesignJson normalises the language and
 * keeps one finished document for each in a map under a mutex. The derivation functions also serve
 * callers with a sharing screen of their own, and fill its gaps from defaults. They must not call
 * defaultScreenDesignJson for those, because they run while it holds its lock.
 */
#include "app/design/default_screen_design.h"

#include "app/design/lenient_json.h"

#include <map>
#include <mutex>

namespace mivo::design {
namespace {

// Box objects carry no "rotation": a default box is never turned.
Json box(int x, int y, int w, int h, int z) {
    // Positions and sizes are in units of the 1920 by 1080 canvas that buildScreens declares; a
    // higher z lies further in front.
    return Json{{"x", x}, {"y", y}, {"w", w}, {"h", h}, {"zIndex", z}};
}

Json colorBackground(const char* color) {
    return Json{{"type", "color"}, {"color", color}, {"fit", "cover"}};
}

Json text(const QString& value) {
    return json::text(value);
}

Json welcome(const EditorSeedStrings& t) {
    // The live preview fills the canvas, and its z of -100 puts it behind everything else. The
    // picker and both buttons are centred across: the start button begins at 710 and is 500 wide,
    // so its middle is 710 + 250 = 960, half of 1920.
    return Json{
        {"background", colorBackground("#050505")},
        {"elements", Json::array()},
        {"show_live_preview", true},
        {"live_preview_box", box(0, 0, 1920, 1080, -100)},
        {"live_preview_mode", "cropped_match"},
        {"start_button",
         {{"box", box(710, 760, 500, 120, 40)},
          {"text", text(t.startButton)},
          {"style",
           {{"background_color", "#2563EB"},
            {"text_color", "#FFFFFF"},
            {"font_size", 34},
            {"font_weight", 800},
            {"border_radius", 8}}}}},
        {"gallery_button",
         {{"id", "gallery"},
          {"action", "gallery"},
          {"box", box(710, 900, 500, 90, 41)},
          {"text", text(t.galleryButton)},
          {"style",
           {{"background_color", "#111827"},
            {"background_opacity", 0.86},
            {"text_color", "#FFFFFF"},
            {"font_size", 28},
            {"font_weight", 800},
            {"border_radius", 8}}}}},
        {"layout_picker",
         {{"box", box(510, 470, 900, 250, 35)},
          {"direction", "horizontal"},
          {"spacing", 24},
          {"selected_color", "#2563EB"},
          {"name_color", "#FFFFFF"},
          {"label", text(t.layoutPickerLabel)},
          {"hidden", false}}},
    };
}

Json promptChoice(const EditorSeedStrings& t) {
    // Both boxes are centred at x 960, and the picker ends at 130 + 700 = 830, which leaves 70
    // above the button at 900.
    return Json{
        {"background", colorBackground("#050505")},
        {"elements", Json::array()},
        {"prompt_picker",
         {{"box", box(210, 130, 1500, 700, 35)},
          {"direction", "horizontal"},
          {"spacing", 24},
          {"selected_color", "#2563EB"},
          {"label", text(t.promptPickerLabel)},
          {"hidden", false}}},
        {"continue_button",
         {{"box", box(710, 900, 500, 100, 40)},
          {"text", text(t.continueButton)},
          {"style",
           {{"background_color", "#2563EB"},
            {"text_color", "#FFFFFF"},
            {"font_size", 32},
            {"font_weight", 800},
            {"border_radius", 8}}}}},
    };
}

Json recording(const EditorSeedStrings& t) {
    // The z values stack the parts: the preview at 10, the overlay image at 30 and the countdown
    // at 50, so the countdown stays readable over both.
    return Json{
        {"background", colorBackground("#000000")},
        {"elements", Json::array()},
        {"show_live_preview", true},
        {"live_preview_box", box(0, 0, 1920, 1080, 10)},
        {"live_preview_mode", "letterbox"},
        {"show_overlay_graphics", false},
        {"overlay",
         {{"type", "image"}, {"url", ""}, {"box", box(0, 0, 1920, 1080, 30)}, {"opacity", 0.55}}},
        {"countdown_display",
         {{"box", box(760, 320, 400, 330, 50)},
          {"style",
           {{"text_color", "#FFFFFF"},
            {"font_size", 170},
            {"font_weight", 900},
            {"background_color", "#000000"},
            {"background_opacity", 0.48},
            {"border_radius", 8}}},
          {"hint", text(t.recordingHint)}}},
    };
}

Json technicalPause(const EditorSeedStrings& t) {
    // A free text element, unlike the named parts of the other screens, so it goes into
    // "elements". Its box is centred both ways: 310 + 650 = 960 and 390 + 150 = 540.
    Json message{
        {"id", "technical_pause_message"},
        {"type", "text"},
        {"label", text(t.technicalPauseLabel)},
        {"text", text(t.technicalPauseText)},
        {"url", ""},
        {"fit", "cover"},
        {"opacity", 1},
        {"hidden", false},
        {"box", box(310, 390, 1300, 300, 40)},
        {"style",
         {{"background_color", "#000000"},
          {"background_opacity", 0},
          {"text_color", "#FFFFFF"},
          {"font_size", 72},
          {"font_weight", 800},
          {"border_radius", 0}}},
    };
    return Json{
        {"background", colorBackground("#050505")},
        {"elements", Json::array({std::move(message)})},
    };
}

// The print and retake buttons made here are also the fallbacks for the payment screen, so a
// change to the shared keys or style shows there too.
Json sharingButton(const char* id, const char* action, const QString& label, Json buttonBox,
                   const char* background, const char* textColor, int fontSize) {
    return Json{
        {"id", id},
        {"text", text(label)},
        {"action", action},
        {"box", std::move(buttonBox)},
        {"style",
         {{"background_color", background},
          {"text_color", textColor},
          {"font_size", fontSize},
          {"font_weight", 700},
          {"border_radius", 8}}},
    };
}

Json sharing(const EditorSeedStrings& t) {
    // Three columns stand side by side: the recent strip from 60 to 260, the preview from 300 to
    // 1160 and the buttons from 1280 to 1700. The filter strip at 1740 starts out hidden.
    return Json{
        {"background", colorBackground("#000000")},
        {"elements", Json::array()},
        {"result_preview_box", box(300, 80, 860, 920, 10)},
        {"result_preview_mode", "letterbox"},
        {"recent_strip",
         {{"box", box(60, 80, 200, 920, 20)},
          {"direction", "vertical"},
          {"spacing", 16},
          {"selected_color", "#2563EB"},
          {"max_photos", 50},
          {"hidden", false}}},
        {"filter_strip",
         {{"box", box(1740, 40, 140, 1000, 20)},
          {"direction", "vertical"},
          {"spacing", 12},
          {"selected_color", "#2563EB"},
          {"text_color", "#FFFFFF"},
          {"filters", {"original", "vivid", "warm", "cool", "retro", "black_white"}},
          {"hidden", true}}},
        {"buttons", Json::array({
                        sharingButton("print", "print", t.printButton, box(1280, 260, 420, 86, 40),
                                      "#2563EB", "#FFFFFF", 28),
                        sharingButton("qr", "show_qr", t.qrButton, box(1280, 376, 205, 86, 40),
                                      "#FFFFFF", "#111827", 28),
                        sharingButton("send_email", "send_email", t.emailButton,
                                      box(1495, 376, 205, 86, 40), "#FFFFFF", "#111827", 28),
                        sharingButton("retake", "retake", t.retakeButton,
                                      box(1280, 492, 420, 86, 40), "#FFFFFF", "#111827", 28),
                        sharingButton("regenerate_ai", "regenerate_ai", t.regenerateAiButton,
                                      box(1280, 608, 420, 86, 40), "#7C3AED", "#FFFFFF", 24),
                        sharingButton("done", "done", t.doneButton, box(1280, 782, 420, 86, 40),
                                      "#111827", "#FFFFFF", 28),
                    })},
    };
}

// A new document with the five screens that the payment screens derive from.
Json buildScreens(const EditorSeedStrings& t) {
    // Kept apart from buildDefaults because paymentScreenJsonFromSharing needs these screens while
    // the payment screen is still being made; asking for the full document there would recurse.
    return Json{
        {"schema_version", "1.0"},   {"canvas", {{"width", 1920}, {"height", 1080}}},
        {"welcome", welcome(t)},     {"prompt_choice", promptChoice(t)},
        {"recording", recording(t)}, {"technical_pause", technicalPause(t)},
        {"sharing", sharing(t)},
    };
}

Json buildDefaults(const EditorSeedStrings& t) {
    // The sharing screen has to be complete first, as both derived screens copy parts of it.
    Json document = buildScreens(t);
    Json payment = paymentScreenJsonFromSharing(document["sharing"], t);
    Json prepayment = prepaymentScreenJsonFromSharing(document["sharing"]);
    document["payment"] = std::move(payment);
    document["prepayment"] = std::move(prepayment);
    return document;
}

// The value under the key when present and not null.
const Json* present(const Json& object, std::string_view key) {
    return json::present(object, key);
}

// The first object of the sharing screen's buttons with the action, else the
// first one of the default sharing screen.
Json buttonWithAction(const Json* buttons, const Json& defaultButtons, std::string_view action) {
    // The order of the two lists is the order of preference. A null pointer stands for a sharing
    // screen without buttons, and then the default list alone is searched.
    for (const Json* list : {buttons, &defaultButtons}) {
        if (list == nullptr) {
            continue;
        }
        for (const Json* button : lenient::objects(*list)) {
            const Json& value = lenient::at(*button, "action");
            // The type is checked first because get_ref throws on a value that is not a string,
            // and a stored button may hold anything under "action".
            if (value.is_string() && value.get_ref<const std::string&>() == action) {
                return *button;
            }
        }
    }
    // Reached when neither list has the action. The caller would then get an object without box or
    // style.
    return Json::object();
}

} // namespace

const Json& defaultScreenDesignJson(QStringView language) {
    static std::mutex lock;
    // A map keeps its entries in place when others are added, so references handed out earlier
    // stay valid as further languages are built.
    static std::map<QString, const Json> defaultsByLanguage;
    // Normalising before the lookup makes "DE" and "de-AT" share the entry of "de" instead of each
    // building a copy.
    const QString code = normalizeEditorLanguage(language);
    // Held through the build as well, so two threads asking for a new language get one document:
    // the second waits and then finds it.
    const std::lock_guard guard(lock);
    auto found = defaultsByLanguage.find(code);
    if (found == defaultsByLanguage.end()) {
        found =
            defaultsByLanguage.emplace(code, buildDefaults(EditorSeedStrings::forLanguage(code)))
                .first;
    }
    return found->second;
}

Json paymentScreenJsonFromSharing(const Json& sharing, const EditorSeedStrings& strings) {
    const Json* buttons = present(sharing, "buttons");
    // A null was already turned into "missing" by present(), so this refuses only real values of
    // the wrong type, such as an object or a text.
    if (buttons != nullptr && !buttons->is_array()) {
        throw FormatError(std::string("Screen design: sharing \"buttons\" holds ") +
                          buttons->type_name() + " where a list is expected");
    }
    // Built anew on each call, in the caller's language, and copied out of the temporary document.
    const Json defaults = buildScreens(strings)["sharing"];
    // Copies whatever value is there without checking its type; only a missing or null one is
    // replaced by the default.
    const auto valueOr = [&](std::string_view key) {
        const Json* value = present(sharing, key);
        return value != nullptr ? *value : defaults.at(key);
    };
    // Works on a copy, so the sharing screen keeps its print button. Keys the button already has
    // are changed where they stand, and new ones go to the end: a button with "action" but no "id"
    // ends up with "id" after its other keys.
    Json pay = buttonWithAction(buttons, defaults.at("buttons"), "print");
    pay["id"] = "pay";
    pay["action"] = "pay";
    pay["text"] = json::text(strings.payButton);
    // The flag is not inherited: a print button that is hidden on the sharing screen still gives a
    // visible pay button.
    pay["hidden"] = false;
    const Json* elements = present(sharing, "elements");
    return Json{
        {"background", valueOr("background")},
        {"result_preview_box", valueOr("result_preview_box")},
        {"result_preview_mode", valueOr("result_preview_mode")},
        {"elements", elements != nullptr ? *elements : Json::array()},
        {"buttons", Json::array({std::move(pay),
                                 buttonWithAction(buttons, defaults.at("buttons"), "retake")})},
    };
}

// Needs no language, because nothing it adds holds text. Only the background and the elements are
// taken over; a live preview or order panel in the input is ignored.
Json prepaymentScreenJsonFromSharing(const Json& sharing) {
    const Json* background = present(sharing, "background");
    const Json* elements = present(sharing, "elements");
    return Json{
        {"background", background != nullptr ? *background : colorBackground("#050505")},
        {"elements", elements != nullptr ? *elements : Json::array()},
        {"show_live_preview", true},
        {"live_preview_box", box(60, 80, 1120, 920, 10)},
        {"order_panel_box", box(1240, 80, 620, 920, 40)},
    };
}

} // namespace mivo::design
