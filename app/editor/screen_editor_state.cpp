/*
 * Holds the design under edit as JSON and changes it in place, while typed views of it are parsed
 * afresh when needed. A loaded design is first completed with the screens it lacks. Writes to the
 * design change the JSON, emit changed() for the views and then hand the host a parsed copy; tab,
 * selection, snapping and eyedropper changes only emit changed(). A design coming from the host is
 * compared as text first, which stops the host's echo from resetting the selection.
 */
#include "app/editor/screen_editor_state.h"

#include "app/design/default_screen_design.h"
#include "app/design/editor_seed_strings.h"

namespace mivo::editor {

using design::Json;
using design::ScreenDesignConfig;

// There is no default label, so a compiler can warn about a tab without a case. Prepayment leaves
// the switch for the final return, which gives every path a value.
std::string screenKey(ScreenEditorTab tab) {
    switch (tab) {
    case ScreenEditorTab::welcome:
        return "welcome";
    case ScreenEditorTab::promptChoice:
        return "prompt_choice";
    case ScreenEditorTab::recording:
        return "recording";
    case ScreenEditorTab::technicalPause:
        return "technical_pause";
    case ScreenEditorTab::sharing:
        return "sharing";
    case ScreenEditorTab::payment:
        return "payment";
    case ScreenEditorTab::prepayment:
        break;
    }
    return "prepayment";
}

// The reference lives no longer than d, so it must not be kept from a temporary such as the result
// of ScreenEditorState::design().
const design::BackgroundDesign& screenBackground(const ScreenDesignConfig& d, ScreenEditorTab tab) {
    switch (tab) {
    case ScreenEditorTab::welcome:
        return d.welcome().background;
    case ScreenEditorTab::promptChoice:
        return d.promptChoice().background;
    case ScreenEditorTab::recording:
        return d.recording().background;
    case ScreenEditorTab::technicalPause:
        return d.technicalPause().background;
    case ScreenEditorTab::sharing:
        return d.sharing().background;
    case ScreenEditorTab::payment:
        return d.payment().background;
    case ScreenEditorTab::prepayment:
        break;
    }
    return d.prepayment().background;
}

ScreenEditorState::ScreenEditorState(const ScreenDesignConfig& design, QString language,
                                     OnChanged onChanged, const l10n::EditorLocalizations& texts,
                                     QObject* parent)
    : QObject(parent), language_(std::move(language)), onChanged_(std::move(onChanged)),
      texts_(texts) {
    // Assigned in the body because json_ is declared before language_, which workingCopyOf reads;
    // an initialiser would run before language_ exists.
    json_ = workingCopyOf(design);
}

Json ScreenEditorState::workingCopyOf(const ScreenDesignConfig& design) const {
    Json copy = deepCopyJson(design.json());
    const Json& defaults = design::defaultScreenDesignJson(language_);
    // The source for the derived payment screens. It is a value of its own, so it stays intact
    // while members are added to the copy. The default is used when the stored one is missing or
    // no object, but is not stored itself.
    const Json sharing = copy.contains("sharing") && copy["sharing"].is_object()
                             ? copy["sharing"]
                             : defaults.at("sharing");
    if (!copy.contains("prompt_choice")) {
        copy["prompt_choice"] = deepCopyJson(defaults.at("prompt_choice"));
    }
    if (!copy.contains("technical_pause")) {
        copy["technical_pause"] = deepCopyJson(defaults.at("technical_pause"));
    }
    if (!copy.contains("payment")) {
        copy["payment"] = design::paymentScreenJsonFromSharing(
            sharing, design::EditorSeedStrings::forLanguage(language_));
    }
    if (!copy.contains("prepayment")) {
        copy["prepayment"] = design::prepaymentScreenJsonFromSharing(sharing);
    }
    if (copy.contains("sharing") && copy["sharing"].is_object() &&
        !copy["sharing"].contains("filter_strip")) {
        copy["sharing"]["filter_strip"] = deepCopyJson(defaults.at("sharing").at("filter_strip"));
    }
    return copy;
}

void ScreenEditorState::setDesign(const ScreenDesignConfig& design) {
    if (design.toPrettyJson() == prettyJson()) {
        return;
    }
    // Nothing is reported here, since the design came from the host.
    json_ = workingCopyOf(design);
    selectedId_.reset();
    emit changed();
}

ScreenDesignConfig ScreenEditorState::design() const {
    return ScreenDesignConfig::fromJson(json_, language_);
}

std::string ScreenEditorState::prettyJson() const {
    return design::json::dumpPretty(json_);
}

void ScreenEditorState::setLanguage(QString language) {
    language_ = std::move(language);
}

void ScreenEditorState::setTab(ScreenEditorTab tab) {
    tab_ = tab;
    selectedId_.reset();
    emit changed();
}

void ScreenEditorState::select(std::optional<QString> id) {
    selectedId_ = std::move(id);
    emit changed();
}

void ScreenEditorState::setSnapping(bool on) {
    snapping_ = on;
    emit changed();
}

// The pointer leads into the working copy and is null when the path leads nowhere. It must not be
// kept across a write.
const Json* ScreenEditorState::get(const JsonPath& path) const {
    return jsonAt(json_, path);
}

void ScreenEditorState::set(const JsonPath& path, Json value) {
    setMany({{path, std::move(value)}});
}

void ScreenEditorState::setMany(std::vector<std::pair<JsonPath, Json>> writes) {
    // The order matters: an earlier pair may store the list that a later one writes into.
    for (auto& [path, value] : writes) {
        setJsonAt(json_, path, std::move(value));
    }
    emit changed();
    notifyChanged();
}

void ScreenEditorState::reset() {
    json_ = deepCopyJson(design::defaultScreenDesignJson(language_));
    selectedId_.reset();
    emit changed();
    notifyChanged();
}

// Started on welcome with custom.a selected, it is inactive while custom.b is selected and active
// again once custom.a is. Starting with nothing selected counts as a selection too.
bool ScreenEditorState::eyedropperActive() const {
    return eyedropperPath_ && eyedropperScope_ && eyedropperScope_->first == tab_ &&
           eyedropperScope_->second == selectedId_;
}

void ScreenEditorState::startEyedropper(const JsonPath& path) {
    // An eyedropper hidden by another tab or selection is not active, so the same path starts it
    // anew in the current scope.
    if (eyedropperActive() && *eyedropperPath_ == path) {
        eyedropperPath_.reset();
        eyedropperScope_.reset();
    } else {
        eyedropperPath_ = path;
        eyedropperScope_.emplace(tab_, selectedId_);
    }
    emit changed();
}

void ScreenEditorState::cancelEyedropper() {
    eyedropperPath_.reset();
    eyedropperScope_.reset();
    emit changed();
}

void ScreenEditorState::notifyChanged() {
    // The callback is copied before the call, so it survives being replaced through setOnChanged
    // while it runs.
    if (onChanged_) {
        // A parse of a copy of its own: the host may keep it while editing goes on.
        const OnChanged report = onChanged_;
        report(ScreenDesignConfig::fromJson(deepCopyJson(json_), language_));
    }
}

} // namespace mivo::editor
