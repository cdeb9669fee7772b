// The elements of each screen, and the edits made to them on the canvas, in the list and from
// the add bar.
#include "app/design/default_screen_design.h"
#include "app/design/editor_seed_strings.h"
#include "app/editor/screen_editor_state.h"
#include "app/l10n/editor_localizations.h"

#include <QDateTime>
#include <algorithm>
#include <cmath>

namespace mivo::editor {
namespace {

using design::Json;
using design::ScreenBox;
using design::ScreenButtonDesign;
using design::ScreenCustomElement;
using Kind = ScreenElementKind;

// Limits that resizeElement() puts on width and height, in layout units. Moving or turning an
// element writes back the size it already has, so a smaller or larger stored size survives those
// edits.
constexpr double kMinSide = 40;
constexpr double kMaxSide = 5000;

// Where the i-th parsed entry of a stored list sits in it: entries that are no objects are
// skipped by the parser but keep their places. Entries the parser added itself come after the
// stored list.
std::int64_t storedPosition(const Json* list, std::size_t parsed) {
    // With no stored list the parsed entries stand for themselves, so the parsed index is the
    // position.
    if (!list || !list->is_array()) {
        return std::int64_t(parsed);
    }
    // Counts objects until the parsed-th one is reached. For a stored list [object, null, object],
    // parsed 0 gives 0 and parsed 1 gives 2, because the null still takes up a place.
    std::size_t objects = 0;
    for (std::size_t i = 0; i < list->size(); ++i) {
        if ((*list)[i].is_object()) {
            if (objects == parsed) {
                return std::int64_t(i);
            }
            ++objects;
        }
    }
    // Past the stored objects, positions go on from the end of the list. In the list [object,
    // null, object], parsed 2 gives 3 + (2 - 2) = 3, the place sharingButtonsFirst() gives that
    // button when it appends it.
    return std::int64_t(list->size() + (parsed - objects));
}

// Common start for the element builders. Both paths point at the same value here, which fits parts
// whose stored value is itself the box; builders whose box sits under a "box" key replace boxPath
// afterwards.
ScreenEditorElement boxElement(const ScreenBox& box, const QString& id, const QString& label,
                               const JsonPath& path) {
    ScreenEditorElement e;
    e.box = box;
    e.id = id;
    e.elementId = id;
    e.label = label;
    e.path = path;
    e.boxPath = path;
    e.kind = Kind::box;
    return e;
}

// The path stays on the button object while boxPath goes one step deeper. Geometry edits use
// boxPath, and sharingButtonsFirst() reads the list index from the end of path, so the two must
// not be mixed up.
ScreenEditorElement buttonElement(const ScreenButtonDesign& button, const QString& id,
                                  const QString& label, const JsonPath& path) {
    ScreenEditorElement e = boxElement(button.box, id, label, path);
    e.boxPath = path + JsonStep(std::string("box"));
    e.kind = Kind::button;
    e.text = button.text;
    e.style = button.style;
    e.url = button.imageUrl;
    e.assetId = button.imageAssetId;
    e.hidden = button.hidden;
    return e;
}

// The id carries the prefix "custom." to keep it apart from the ids of built-in parts, while
// elementId keeps the bare stored id, which deleteCustomElement() compares with the list.
ScreenEditorElement customElement(const ScreenCustomElement& custom, const JsonPath& path,
                                  const l10n::EditorLocalizations& texts) {
    ScreenEditorElement e;
    e.box = custom.box;
    e.id = QStringLiteral("custom.") + custom.id;
    e.elementId = custom.id;
    e.label = custom.label.isEmpty() ? texts.elementFallbackLabel() : custom.label;
    e.path = path;
    e.boxPath = path + JsonStep(std::string("box"));
    // A type other than "image" or "video" is treated as text, the same fallback
    // addCustomElement() uses when it picks a label.
    e.kind = custom.type == QLatin1String("image")   ? Kind::customImage
             : custom.type == QLatin1String("video") ? Kind::customVideo
                                                     : Kind::customText;
    e.text = custom.text;
    e.style = custom.style;
    e.url = custom.url;
    e.assetId = custom.assetId;
    e.fit = custom.fit;
    return e;
}

// A template because the pickers and strips are different types that share a box and a hidden
// flag. The kind stays box, so sharingButtonsFirst() ignores these elements. Settings particular
// to one picker are added by elements() after the call.
template <typename Picker>
ScreenEditorElement pickerElement(const Picker& picker, const QString& id, const QString& label,
                                  const JsonPath& path) {
    ScreenEditorElement e = boxElement(picker.box, id, label, path);
    e.boxPath = path + JsonStep(std::string("box"));
    e.hidden = picker.hidden;
    return e;
}

JsonPath pathOf(std::initializer_list<JsonStep> steps) {
    return JsonPath(steps);
}

// A whole number of layout units, halves away from zero.
Json wholeNumber(double value) {
    return Json(std::int64_t(std::llround(value)));
}

// A box as the editor stores it: whole-number place and size, the layer, and the turn as an
// integer when it is whole.
Json boxJson(double x, double y, double w, double h, std::int64_t zIndex, double rotation) {
    // The result replaces a stored box as a whole, so callers have to supply all six values,
    // including those they did not change.
    Json box = Json::object();
    box["x"] = wholeNumber(x);
    box["y"] = wholeNumber(y);
    box["w"] = wholeNumber(w);
    box["h"] = wholeNumber(h);
    box["zIndex"] = zIndex;
    box["rotation"] =
        rotation == std::floor(rotation) ? Json(std::int64_t(rotation)) : Json(rotation);
    return box;
}

} // namespace

// Builds the list afresh from the working design for the current tab alone, so ids of other tabs
// are not found in it. The order matters: changeElementOrder() uses it to break ties between equal
// layers, and the panel shows it reversed.
std::vector<ScreenEditorElement> ScreenEditorState::elements() const {
    const design::ScreenDesignConfig d = design();
    const std::string key = screenKey(tab_);
    std::vector<ScreenEditorElement> list;
    // Turns the parsed custom elements into list entries. Each path needs the position in the
    // stored list rather than the parsed index, or an edit after a skipped entry would hit the
    // wrong element.
    const auto customs = [&](const std::vector<ScreenCustomElement>& parsed) {
        const Json* stored = get({key, std::string("elements")});
        for (std::size_t j = 0; j < parsed.size(); ++j) {
            list.push_back(customElement(
                parsed[j], pathOf({key, std::string("elements"), storedPosition(stored, j)}),
                texts_));
        }
    };
    const auto at = [&](std::initializer_list<JsonStep> steps) { return pathOf(steps); };
    switch (tab_) {
    case ScreenEditorTab::welcome:
        list.push_back(boxElement(d.welcome().livePreviewBox, "welcome.preview",
                                  texts_.livePreviewElement(),
                                  at({key, std::string("live_preview_box")})));
        customs(d.welcome().elements);
        list.push_back(buttonElement(d.welcome().startButton, "welcome.start",
                                     texts_.startButtonElement(),
                                     at({key, std::string("start_button")})));
        list.push_back(buttonElement(d.welcome().galleryButton, "welcome.gallery",
                                     texts_.galleryButtonElement(),
                                     at({key, std::string("gallery_button")})));
        list.push_back(pickerElement(d.welcome().layoutPicker, "welcome.layout_picker",
                                     texts_.layoutPickerElement(),
                                     at({key, std::string("layout_picker")})));
        // Filled in on the entry just added, so this has to follow its push_back directly, before
        // another element becomes the last one.
        list.back().picker = d.welcome().layoutPicker;
        break;
    case ScreenEditorTab::promptChoice:
        customs(d.promptChoice().elements);
        list.push_back(pickerElement(d.promptChoice().promptPicker, "prompt_choice.prompt_picker",
                                     texts_.promptPickerElement(),
                                     at({key, std::string("prompt_picker")})));
        list.back().picker = d.promptChoice().promptPicker;
        list.push_back(buttonElement(d.promptChoice().continueButton, "prompt_choice.continue",
                                     texts_.continueButtonElement(),
                                     at({key, std::string("continue_button")})));
        break;
    case ScreenEditorTab::recording:
        list.push_back(boxElement(d.recording().livePreviewBox, "recording.preview",
                                  texts_.livePreviewElement(),
                                  at({key, std::string("live_preview_box")})));
        // The countdown's path already ends in "box", so path and boxPath are equal here, unlike
        // for buttons and pickers.
        list.push_back(boxElement(d.recording().countdownDisplay.box, "recording.countdown",
                                  texts_.countdownElement(),
                                  at({key, std::string("countdown_display"), std::string("box")})));
        customs(d.recording().elements);
        break;
    case ScreenEditorTab::technicalPause:
        customs(d.technicalPause().elements);
        break;
    case ScreenEditorTab::sharing: {
        const design::SharingScreenDesign& s = d.sharing();
        list.push_back(boxElement(s.resultPreviewBox, "sharing.result",
                                  texts_.resultPreviewElement(),
                                  at({key, std::string("result_preview_box")})));
        list.push_back(pickerElement(s.recentStrip, "sharing.recent_strip",
                                     texts_.recentStripElement(),
                                     at({key, std::string("recent_strip")})));
        list.push_back(pickerElement(s.filterStrip, "sharing.filter_strip",
                                     texts_.filterStripElement(),
                                     at({key, std::string("filter_strip")})));
        list.back().filterStrip = s.filterStrip;
        // Buttons are identified by their stored position, and the same number ends both id and
        // path. A button the stored list lacks gets a position past its end, which is how
        // sharingButtonsFirst() recognises it.
        const Json* stored = get({key, std::string("buttons")});
        for (std::size_t j = 0; j < s.buttons.size(); ++j) {
            const std::int64_t i = storedPosition(stored, j);
            list.push_back(buttonElement(s.buttons[j], QStringLiteral("sharing.button.%1").arg(i),
                                         s.buttons[j].text, at({key, std::string("buttons"), i})));
        }
        customs(s.elements);
        break;
    }
    case ScreenEditorTab::payment: {
        const design::PaymentScreenDesign& p = d.payment();
        list.push_back(boxElement(p.resultPreviewBox, "payment.result",
                                  texts_.resultPreviewElement(),
                                  at({key, std::string("result_preview_box")})));
        const Json* stored = get({key, std::string("buttons")});
        // Turns true at the first pay button. With the actions pay, other, pay in a stored list of
        // three objects, the ids become "payment.pay", "payment.button.1" and "payment.button.2".
        bool payNamed = false;
        for (std::size_t j = 0; j < p.buttons.size(); ++j) {
            const std::int64_t i = storedPosition(stored, j);
            // Only the first pay button is "payment.pay": a second one under the same id
            // would have every edit land on the first.
            const bool pay = !payNamed && p.buttons[j].action == QLatin1String("pay");
            payNamed = payNamed || pay;
            list.push_back(buttonElement(p.buttons[j],
                                         pay ? QStringLiteral("payment.pay")
                                             : QStringLiteral("payment.button.%1").arg(i),
                                         p.buttons[j].text, at({key, std::string("buttons"), i})));
        }
        customs(p.elements);
        break;
    }
    case ScreenEditorTab::prepayment:
        list.push_back(boxElement(d.prepayment().livePreviewBox, "prepayment.preview",
                                  texts_.livePreviewElement(),
                                  at({key, std::string("live_preview_box")})));
        list.push_back(boxElement(d.prepayment().orderPanelBox, "prepayment.order",
                                  texts_.orderPanelElement(),
                                  at({key, std::string("order_panel_box")})));
        customs(d.prepayment().elements);
        break;
    }
    return list;
}

// Also empty when the selected id is not among the elements of the current tab, so callers must
// handle that even while an id is selected.
std::optional<ScreenEditorElement> ScreenEditorState::selectedElement() const {
    return selectedId_ ? elementById(*selectedId_) : std::nullopt;
}

// Rebuilds the element list on each call and returns a copy of the first match, moved out of that
// temporary list. Changing the result does not change the design; edits go through its paths.
std::optional<ScreenEditorElement> ScreenEditorState::elementById(const QString& id) const {
    for (ScreenEditorElement& e : elements()) {
        if (e.id == id) {
            return std::move(e);
        }
    }
    return std::nullopt;
}

// The delta is in layout units and is added to the box as it stands in the design. The sum is not
// limited, so an element may be moved outside the canvas. An unknown id does nothing.
void ScreenEditorState::moveElement(const QString& id, QPointF delta) {
    if (const std::optional<ScreenEditorElement> e = elementById(id)) {
        writeBox(*e, e->box.x + delta.x(), e->box.y + delta.y(), {}, {}, {});
    }
}

// Changes the size and keeps x and y. A width of 100 with a delta of -80 would be 20 and is stored
// as 40; one pulled past 5000 stops there.
void ScreenEditorState::resizeElement(const QString& id, QPointF delta) {
    if (const std::optional<ScreenEditorElement> e = elementById(id)) {
        writeBox(*e, {}, {}, std::clamp(e->box.w + delta.x(), kMinSide, kMaxSide),
                 std::clamp(e->box.h + delta.y(), kMinSide, kMaxSide), {});
    }
}

void ScreenEditorState::rotateElement(const QString& id, double degrees) {
    if (const std::optional<ScreenEditorElement> e = elementById(id)) {
        // To a tenth, as written with one decimal and read back, then into [0, 360).
        const double tenth = QString::number(degrees, 'f', 1).toDouble();
        // Rounding has to come before the remainder: 359.96 becomes 360.0 and then 0, whereas the
        // other order would leave 360. fmod keeps the sign, so -90 stays negative and the step
        // below makes it 270.
        double r = std::fmod(tenth, 360.0);
        if (r < 0) {
            r += 360.0;
        }
        writeBox(*e, {}, {}, {}, {}, r);
    }
}

// Common end of move, resize and rotate. Values left empty are taken from the element's box, and
// the layer is always kept, because the whole box object is overwritten.
void ScreenEditorState::writeBox(const ScreenEditorElement& element, std::optional<double> x,
                                 std::optional<double> y, std::optional<double> w,
                                 std::optional<double> h, std::optional<double> rotation) {
    const ScreenBox& box = element.box;
    Json written = boxJson(x.value_or(box.x), y.value_or(box.y), w.value_or(box.w),
                           h.value_or(box.h), box.zIndex, rotation.value_or(box.rotation));
    // The button list, when one is needed, must come ahead of the box write: boxPath leads into an
    // entry that exists only once that list is stored. Both go out in one setMany() call.
    std::vector<std::pair<JsonPath, Json>> writes = sharingButtonsFirst(element);
    writes.emplace_back(element.boxPath, std::move(written));
    setMany(std::move(writes));
}

// Returns the writes that must precede an edit of this element: either nothing or one write of the
// whole button list.
std::vector<std::pair<JsonPath, Json>>
ScreenEditorState::sharingButtonsFirst(const ScreenEditorElement& element) const {
    // The sharing screen shows buttons the stored list lacks: the default ones when "buttons"
    // is no list, and the AI edit and e-mail buttons that older designs never had. Writes aimed
    // at them would find nothing, so the buttons as shown are stored first.
    if (tab_ != ScreenEditorTab::sharing || element.kind != Kind::button) {
        // The tab test also protects the index read below. Buttons of the welcome and prompt
        // choice screens have paths ending in a name, on which std::get for an integer would
        // throw.
        return {};
    }
    const Json* stored = get({std::string("sharing"), std::string("buttons")});
    const JsonStep& index = element.path.back();
    const std::int64_t i = std::get<std::int64_t>(index);
    if (stored && stored->is_array() && i < std::int64_t(stored->size())) {
        return {};
    }
    const Json& defaults = design::defaultScreenDesignJson(language_).at("sharing").at("buttons");
    // Starts from the stored list where there is one, including its entries that are no objects,
    // so that positions already handed out by elements() stay valid.
    Json list = stored && stored->is_array() ? *stored : defaults;
    // Taken as a copy, so it stays valid even when design() returns a temporary.
    const design::SharingScreenDesign shown = design().sharing();
    // Number of objects in the list, which is also the parsed index of the first button that has
    // to be appended. With two objects and four buttons shown, indexes 2 and 3 are added.
    std::size_t parsedStored = 0;
    for (const Json& entry : list) {
        parsedStored += entry.is_object() ? 1 : 0;
    }
    for (std::size_t j = parsedStored; j < shown.buttons.size(); ++j) {
        const ScreenButtonDesign& added = shown.buttons[j];
        // An added button is a copy of the default with the same action, with all its keys. If no
        // default has that action, the entry holds nothing but its box.
        Json button = Json::object();
        for (const Json& candidate : defaults) {
            if (candidate.is_object() &&
                candidate.value("action", std::string()) == added.action.toStdString()) {
                button = candidate;
                break;
            }
        }
        // The box comes from the button as shown rather than from the default, so storing the list
        // does not shift it on the screen.
        button["box"] = boxJson(added.box.x, added.box.y, added.box.w, added.box.h,
                                added.box.zIndex, added.box.rotation);
        list.push_back(std::move(button));
    }
    return {{{std::string("sharing"), std::string("buttons")}, std::move(list)}};
}

// A working copy of the current tab's custom elements, reduced to objects. Storing it back
// therefore drops other entries and closes up positions, so paths taken earlier may no longer fit.
// A missing or malformed list gives an empty array.
Json ScreenEditorState::customList() const {
    Json list = Json::array();
    if (const Json* stored = get({screenKey(tab_), std::string("elements")});
        stored && stored->is_array()) {
        for (const Json& entry : *stored) {
            if (entry.is_object()) {
                list.push_back(entry);
            }
        }
    }
    return list;
}

void ScreenEditorState::addCustomElement(const QString& type) {
    Json list = customList();
    const std::int64_t n = std::int64_t(list.size());
    const QString id =
        QStringLiteral("custom_%1").arg(QDateTime::currentDateTimeUtc().toMSecsSinceEpoch());
    const design::EditorSeedStrings& seeds = design::EditorSeedStrings::forLanguage(language_);
    const bool picture = type == QLatin1String("image") || type == QLatin1String("video");
    Json element = Json::object();
    element["id"] = design::json::text(id);
    element["type"] = design::json::text(type);
    element["label"] = design::json::text(type == QLatin1String("image")   ? seeds.imageLabel
                                          : type == QLatin1String("video") ? seeds.videoLabel
                                                                           : seeds.textLabel);
    element["text"] = design::json::text(picture ? QString() : seeds.newText);
    element["url"] = "";
    element["fit"] = "cover";
    element["opacity"] = 1;
    element["hidden"] = false;
    Json box = Json::object();
    box["x"] = picture ? 560 : 660;
    box["y"] = picture ? 280 : 440;
    box["w"] = picture ? 800 : 600;
    box["h"] = picture ? 420 : 120;
    // The layer grows with the number of existing entries: the first element gets 60, and one
    // added to two others gets 80.
    box["zIndex"] = 60 + 10 * n;
    element["box"] = std::move(box);
    Json style = Json::object();
    style["background_color"] = "#000000";
    style["background_opacity"] = 0;
    style["text_color"] = "#FFFFFF";
    style["font_size"] = 48;
    style["font_weight"] = 800;
    style["border_radius"] = 0;
    element["style"] = std::move(style);
    list.push_back(std::move(element));
    set({screenKey(tab_), std::string("elements")}, std::move(list));
    // The prefix must match the one customElement() builds, otherwise elementById() would not find
    // the new element. Selecting comes after storing, when the element exists.
    select(QStringLiteral("custom.") + id);
}

// Compares the bare elementId, not the prefixed id. Every entry with that id goes, duplicates
// included, while entries without a string id are kept. The selection is cleared even if nothing
// matched.
void ScreenEditorState::deleteCustomElement(const ScreenEditorElement& element) {
    Json list = customList();
    Json kept = Json::array();
    for (Json& entry : list) {
        if (!(entry.contains("id") && entry["id"].is_string() &&
              design::json::toQString(entry["id"]) == element.elementId)) {
            kept.push_back(std::move(entry));
        }
    }
    set({screenKey(tab_), std::string("elements")}, std::move(kept));
    select(std::nullopt);
}

// Moves an element by step places in the layer order, exchanging layers with the element found
// there. A positive step goes towards higher layers.
void ScreenEditorState::changeElementOrder(const ScreenEditorElement& element, int step) {
    std::vector<ScreenEditorElement> list = elements();
    // The stable sort keeps elements() order among equal layers, so the neighbour is well defined
    // even then.
    std::stable_sort(list.begin(), list.end(),
                     [](const auto& a, const auto& b) { return a.box.zIndex < b.box.zIndex; });
    const auto found =
        std::find_if(list.begin(), list.end(), [&](const auto& e) { return e.id == element.id; });
    if (found == list.end()) {
        return;
    }
    const auto j = std::distance(list.begin(), found) + step;
    // Already at the end in that direction, or a step beyond it: nothing is written.
    if (j < 0 || j >= std::ssize(list)) {
        return;
    }
    const ScreenEditorElement& self = *found;
    const ScreenEditorElement& other = list[std::size_t(j)];
    const JsonStep zIndex(std::string("zIndex"));
    std::vector<std::pair<JsonPath, Json>> first = sharingButtonsFirst(self);
    // One list is enough even if both elements are buttons the stored list lacks, since it holds
    // all the buttons shown.
    if (first.empty()) {
        first = sharingButtonsFirst(other);
    }
    if (self.box.zIndex == other.box.zIndex) {
        // Exchanging equal layers would change nothing: the element alone steps past its
        // neighbour.
        first.emplace_back(self.boxPath + zIndex, Json(other.box.zIndex + step));
        setMany(std::move(first));
        return;
    }
    // The exchange with numbers: layers 10 and 20 with step 1 give this element 20 and the
    // neighbour 10. The list is a local copy, so the first write does not alter the neighbour's
    // path or the value kept here.
    const std::int64_t former = self.box.zIndex;
    first.emplace_back(self.boxPath + zIndex, Json(other.box.zIndex));
    setMany(std::move(first));
    set(other.boxPath + zIndex, Json(former));
}

// Works on the stored list of the sharing screen whatever the current tab is, and does nothing if
// no such list is stored.
void ScreenEditorState::arrangeSharingButtons() {
    const Json* buttons = get({std::string("sharing"), std::string("buttons")});
    if (!buttons || !buttons->is_array()) {
        return;
    }
    Json arranged = *buttons;
    for (std::size_t i = 0; i < arranged.size(); ++i) {
        if (!arranged[i].is_object()) {
            continue;
        }
        // A new box replaces the old one entirely, so an earlier turn is dropped. Tops run 250,
        // 362, 474 and so on; with a height of 86 that leaves 26 units between buttons. A skipped
        // entry that is no object leaves its row empty, because i still counts it.
        Json box = Json::object();
        box["x"] = 1280;
        box["y"] = 250 + 112 * std::int64_t(i);
        box["w"] = 420;
        box["h"] = 86;
        box["zIndex"] = 40;
        arranged[i]["box"] = std::move(box);
        arranged[i]["icon_only"] = false;
    }
    set({std::string("sharing"), std::string("buttons")}, std::move(arranged));
}

} // namespace mivo::editor
