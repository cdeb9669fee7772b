/*
 * Turns a stored screen design, which may be old, incomplete or wrong in places, into typed
 * designs for each screen. Text, JSON and the built-in defaults all end in one reading step, which
 * sets the document beside the default design of the language and lets one reader per screen
 * choose between them. The sharing screen is looked up first, because payment and prepayment
 * screens that the document lacks are derived from its JSON. The result keeps the JSON it was read
 * from, not the values filled in.
 */
#include "app/design/screen_design_config.h"

#include "app/design/default_screen_design.h"
#include "app/design/editor_seed_strings.h"
#include "app/design/lenient_json.h"

#include <algorithm>
#include <charconv>
#include <initializer_list>

namespace mivo::design {
namespace {

using lenient::at;
using lenient::emptyObject;

constexpr const char* notAnObject = "Screen design must be a JSON object.";

// One screen of the document beside the same screen of the default design:
// an object directly under the screen that is missing or no object comes
// from the default screen.
struct ScreenSource {
    // Both members are references into the document and the defaults, so a source must not outlive
    // either.
    const Json& own;
    const Json& fallback;

    static ScreenSource of(const Json& document, const Json& defaults, std::string_view key) {
        // The default screen is found first because it also stands in for a missing own screen.
        // Both members then name the same object, so values read from `own` alone come from the
        // default design too.
        const Json& fallback = lenient::objectAt(defaults, key, emptyObject());
        return {lenient::objectAt(document, key, fallback), fallback};
    }

    // An object that is present is taken whole, not merged: a background holding just a colour
    // gets no other key from the default screen.
    const Json& part(std::string_view key) const {
        return lenient::objectAt(own, key, at(fallback, key));
    }
    // Asks `own` alone, so a screen that the document holds without a list does not inherit the
    // default elements.
    std::vector<ScreenCustomElement> elements() const {
        return ScreenCustomElement::listFromJson(at(own, "elements"));
    }
};

// A name colour that reads well on the welcome background: white on dark,
// near-black on light; white when the colour cannot be read.
QString contrastingPickerNameColor(const QString& color) {
    QString digits = color;
    const qsizetype hash = digits.indexOf(u'#');
    if (hash >= 0) {
        digits.remove(hash, 1);
    }
    const std::string hex = digits.toStdString();
    std::uint64_t value = 0;
    // from_chars stops at the first character that is no hex digit, so the end must be checked as
    // well: "12G" would otherwise pass as 0x12. More than 64 bits of digits give an error and so
    // white.
    const auto [end, error] = std::from_chars(hex.data(), hex.data() + hex.size(), value, 16);
    if (hex.empty() || error != std::errc() || end != hex.data() + hex.size()) {
        return QStringLiteral("#FFFFFF");
    }
    // The low 24 bits are used. With eight digits, as in #FF336699, the leading pair is ignored.
    const auto r = (value >> 16) & 0xFF;
    const auto g = (value >> 8) & 0xFF;
    const auto b = value & 0xFF;
    // The weights add up to 1000, so the limit is a brightness of 128 out of 255. #336699 gives
    // 15249 + 59874 + 17442 = 92565 and gets white; #FFCC00 gives 195993 and gets near-black.
    // #808080 lands exactly on 128000 and counts as light.
    return 299 * r + 587 * g + 114 * b < 128000 ? QStringLiteral("#FFFFFF")
                                                : QStringLiteral("#222222");
}

// Designs stored before the AI edit and e-mail buttons existed gain them: at
// their default place when it is free, else below the lowest button.
void backfillNewButtons(std::vector<ScreenButtonDesign>& buttons, const Json& defaultSharing) {
    const std::vector<ScreenButtonDesign> defaults =
        ScreenButtonDesign::listFromJson(at(defaultSharing, "buttons"));
    // The order matters: a button added in the first round is in the list when the second looks
    // for a free place.
    for (const char* action : {"regenerate_ai", "send_email"}) {
        const auto hasAction = [&](const ScreenButtonDesign& b) { return b.action == action; };
        if (std::any_of(buttons.begin(), buttons.end(), hasAction)) {
            continue;
        }
        const auto found = std::find_if(defaults.begin(), defaults.end(), hasAction);
        if (found == defaults.end()) {
            continue;
        }
        ScreenButtonDesign added = *found;
        const bool occupied = std::any_of(buttons.begin(), buttons.end(),
                                          [&](const auto& b) { return b.box.overlaps(added.box); });
        // Only the height and the angle change; x and the size stay at their defaults. If the
        // lowest button starts at 800 and is 120 high, the new one goes to 800 + 120 + 16 = 936.
        if (occupied) {
            double lowest = 0;
            for (const ScreenButtonDesign& b : buttons) {
                lowest = std::max(lowest, b.box.y + b.box.h);
            }
            added.box.y = lowest + 16;
            added.box.rotation = 0;
        }
        buttons.push_back(std::move(added));
    }
}

// A strip read key by key: what the document's strip holds wins (a wrong kind
// then takes the constant default), the rest comes from the default strip,
// except "hidden", which only the document's own strip can clear.
Json mergedStrip(const ScreenSource& screen, std::string_view key) {
    // Starts from a copy of the default strip, so the shared default document stays untouched.
    Json merged = lenient::object(at(screen.fallback, key), emptyObject());
    merged.erase("hidden");
    const Json& own = at(screen.own, key);
    // The merge is one level deep: a nested value replaces the default one whole. When the
    // document lacks the entire screen, `own` is the default screen, and this loop brings its
    // "hidden" back.
    if (own.is_object()) {
        for (const auto& [name, value] : own.items()) {
            merged[name] = value;
        }
    }
    return merged;
}

WelcomeScreenDesign readWelcome(const ScreenSource& s) {
    WelcomeScreenDesign w{
        .background = BackgroundDesign::fromJson(s.part("background")),
        .showLivePreview = lenient::truth(s.own, "show_live_preview", true),
        .livePreviewBox = ScreenBox::fromJson(s.part("live_preview_box")),
        .startButton = ScreenButtonDesign::fromJson(s.part("start_button")),
        .galleryButton = ScreenButtonDesign::fromJson(s.part("gallery_button")),
        .layoutPicker = LayoutPickerDesign::fromJson(s.part("layout_picker")),
        .elements = s.elements(),
    };
    // Looks at the document's own picker, not at the one just read. A document with a welcome
    // screen but no picker therefore gets a colour matched to its background instead of the
    // default picker's. This has to follow the construction above, which supplies the background
    // colour.
    const Json& ownPicker = at(s.own, "layout_picker");
    if (!at(ownPicker, "name_color").is_string()) {
        w.layoutPicker.nameColor = contrastingPickerNameColor(w.background.color);
    }
    return w;
}

PromptChoiceScreenDesign readPromptChoice(const ScreenSource& s) {
    return {
        .background = BackgroundDesign::fromJson(s.part("background")),
        .promptPicker = LayoutPickerDesign::fromJson(s.part("prompt_picker")),
        .continueButton = ScreenButtonDesign::fromJson(s.part("continue_button")),
        .elements = s.elements(),
    };
}

// Takes the language's strings as well, because the countdown display is given the recording hint
// in that language.
RecordingScreenDesign readRecording(const ScreenSource& s, const EditorSeedStrings& t) {
    return {
        .background = BackgroundDesign::fromJson(s.part("background")),
        .showLivePreview = lenient::truth(s.own, "show_live_preview", true),
        .livePreviewBox = ScreenBox::fromJson(s.part("live_preview_box")),
        .showOverlayGraphics = lenient::truth(s.own, "show_overlay_graphics", false),
        .overlay = OverlayDesign::fromJson(s.part("overlay")),
        .countdownDisplay =
            CountdownDisplayDesign::fromJson(s.part("countdown_display"), t.recordingHint),
        .elements = s.elements(),
    };
}

TechnicalPauseScreenDesign readTechnicalPause(const ScreenSource& s) {
    // The pause message is the screen's whole point: a screen that never had
    // an element list keeps the default message.
    const bool listed = s.own.contains("elements");
    // The presence of the key decides, not its content: an empty list is kept, so a document can
    // remove the message.
    return {
        .background = BackgroundDesign::fromJson(s.part("background")),
        .elements =
            listed ? s.elements() : ScreenCustomElement::listFromJson(at(s.fallback, "elements")),
    };
}

SharingScreenDesign readSharing(const ScreenSource& s) {
    // An array counts even when empty; it then receives just the buttons added below. Anything
    // else is replaced by the default list.
    const Json& ownButtons = at(s.own, "buttons");
    std::vector<ScreenButtonDesign> buttons = ScreenButtonDesign::listFromJson(
        ownButtons.is_array() ? ownButtons : at(s.fallback, "buttons"));
    backfillNewButtons(buttons, s.fallback);
    return {
        .background = BackgroundDesign::fromJson(s.part("background")),
        .resultPreviewBox = ScreenBox::fromJson(s.part("result_preview_box")),
        .resultPreviewMode =
            lenient::text(s.own, "result_preview_mode", QStringLiteral("letterbox")),
        .recentStrip = RecentPhotoStripDesign::fromJson(mergedStrip(s, "recent_strip")),
        .filterStrip = FilterStripDesign::fromJson(mergedStrip(s, "filter_strip")),
        .buttons = std::move(buttons),
        .elements = s.elements(),
    };
}

// Payment screens are read on their own: their nested objects fall back to
// the constant defaults, not to the default design.
PaymentScreenDesign readPayment(const Json& p) {
    return {
        .background = BackgroundDesign::fromJson(lenient::objectAt(p, "background", emptyObject())),
        .resultPreviewBox =
            ScreenBox::fromJson(lenient::objectAt(p, "result_preview_box", emptyObject())),
        .resultPreviewMode = lenient::text(p, "result_preview_mode", QStringLiteral("letterbox")),
        .buttons = ScreenButtonDesign::listFromJson(at(p, "buttons")),
        .elements = ScreenCustomElement::listFromJson(at(p, "elements")),
    };
}

// Like the payment screen, takes nothing from the default design. The object may be the document's
// own or one derived from the sharing screen, and both are read the same way.
PrepaymentScreenDesign readPrepayment(const Json& p) {
    return {
        .background = BackgroundDesign::fromJson(lenient::objectAt(p, "background", emptyObject())),
        .showLivePreview = lenient::truth(p, "show_live_preview", true),
        .livePreviewBox =
            ScreenBox::fromJson(lenient::objectAt(p, "live_preview_box", emptyObject())),
        .orderPanelBox =
            ScreenBox::fromJson(lenient::objectAt(p, "order_panel_box", emptyObject())),
        .elements = ScreenCustomElement::listFromJson(at(p, "elements")),
    };
}

bool isBlank(std::string_view text) {
    const auto first = text.find_first_not_of(" \t\n\r\v\f");
    // Empty text ends here too and counts as blank.
    if (first == std::string_view::npos) {
        return true;
    }
    // An ASCII character at this point is real content, so ordinary JSON, starting with a brace,
    // is settled without converting the text. A no-break space starts with the byte 0xC2 and goes
    // on to the Unicode check.
    if (static_cast<unsigned char>(text[first]) < 0x80) {
        return false;
    }
    // Other white space (a no-break space, say) only when the text is no
    // plain JSON anyway.
    return QString::fromUtf8(text.data() + first, static_cast<qsizetype>(text.size() - first))
        .trimmed()
        .isEmpty();
}

} // namespace

ScreenDesignConfig ScreenDesignConfig::read(std::shared_ptr<const Json> json,
                                            QStringView language) {
    const Json& document = *json;
    const Json& defaults = defaultScreenDesignJson(language);
    const EditorSeedStrings& strings = EditorSeedStrings::forLanguage(language);
    const ScreenSource sharing = ScreenSource::of(document, defaults, "sharing");

    ScreenDesignConfig config;
    // A canvas object without a width gets 1920, not the width of the default design; the default
    // canvas is used only as a whole.
    const Json& canvas = lenient::objectAt(document, "canvas", at(defaults, "canvas"));
    config.canvas_ = {.width = lenient::number(canvas, "width", 1920),
                      .height = lenient::number(canvas, "height", 1080)};
    config.welcome_ = readWelcome(ScreenSource::of(document, defaults, "welcome"));
    config.promptChoice_ = readPromptChoice(ScreenSource::of(document, defaults, "prompt_choice"));
    config.recording_ = readRecording(ScreenSource::of(document, defaults, "recording"), strings);
    config.technicalPause_ =
        readTechnicalPause(ScreenSource::of(document, defaults, "technical_pause"));
    config.sharing_ = readSharing(sharing);

    // The derivation starts from the raw sharing JSON, so buttons added while reading the sharing
    // screen are not in it.
    const Json& payment = at(document, "payment");
    config.payment_ = readPayment(
        payment.is_object() ? payment : paymentScreenJsonFromSharing(sharing.own, strings));
    const Json& prepayment = at(document, "prepayment");
    config.prepayment_ = readPrepayment(
        prepayment.is_object() ? prepayment : prepaymentScreenJsonFromSharing(sharing.own));
    // Comes last, since `document` and the screen sources refer into this JSON. Moving the pointer
    // leaves the object itself in place.
    config.json_ = std::move(json);
    return config;
}

// Checks the top level alone; missing objects and wrong kinds further down are left to the readers
// and their fallbacks.
ScreenDesignConfig ScreenDesignConfig::fromJson(Json json, QStringView language) {
    if (!json.is_object()) {
        throw FormatError(notAnObject);
    }
    return read(std::make_shared<const Json>(std::move(json)), language);
}

// Blank text gives the defaults instead of an error. Text such as [] is not blank: it is parsed
// and then refused for not being an object.
ScreenDesignConfig ScreenDesignConfig::fromJsonString(std::string_view text, QStringView language) {
    if (isBlank(text)) {
        return defaults(language);
    }
    return fromJson(json::parse(text), language);
}

// The default document is read against itself, so it passes through the same steps as a stored
// one.
ScreenDesignConfig ScreenDesignConfig::defaults(QStringView language) {
    // The default documents live as long as the process, so the design shares
    // the cached one without owning it.
    const Json& document = defaultScreenDesignJson(language);
    // The aliasing constructor with an empty owner stores the address without a reference count,
    // so dropping the last copy deletes nothing.
    return read(std::shared_ptr<const Json>(std::shared_ptr<const Json>(), &document), language);
}

std::string ScreenDesignConfig::defaultPrettyJson() {
    return defaults(u"cs").toPrettyJson();
}

// Writes the document as it was read: the matched name colour, the added buttons and the derived
// payment screens are not in it. Reading the text again in the same language works them out anew.
std::string ScreenDesignConfig::toPrettyJson() const {
    return json::dumpPretty(*json_);
}

} // namespace mivo::design
