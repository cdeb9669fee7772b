/*
 * Builds sets of named page layouts, edits them and converts them to and from JSON. The main
 * constructor is where the rules are enforced: parsing, the factories and the editing methods end
 * in it, except where removal simply returns a copy of the current set. Editing leaves the
 * original untouched, prepares a changed list or id and hands it to `copyWith`, so selection is
 * checked again after each edit. A separate function at the end works on raw JSON text and carries
 * AI choices from a stored set into an incoming one without building a set.
 */
#include "app/design/print_layout_set.h"

#include "app/design/editor_seed_strings.h"

#include <algorithm>
#include <map>

namespace mivo::design {
namespace {

// Shared by the layout built for an empty list and by the callers that select it, so the selected
// id matches the layout.
const QString primaryId = QStringLiteral("layout-primary");

NamedPrintLayout primaryLayout(const PrintLayout& page, QStringView language) {
    return NamedPrintLayout({
        .id = primaryId,
        .name = EditorSeedStrings::forLanguage(language).layoutName(1),
        .layout = page,
    });
}

// Keeps the first occurrence of each id and the original order: a, b, a becomes a, b.
QStringList uniqueIds(const QStringList& ids) {
    QStringList result;
    for (const QString& id : ids) {
        if (!result.contains(id)) {
            result.append(id);
        }
    }
    return result;
}

// Lenient reading: a missing or non-array value gives an empty list, and entries that are not
// strings are skipped instead of failing the whole load.
QStringList textEntries(const Json* list) {
    QStringList result;
    if (list == nullptr || !list->is_array()) {
        return result;
    }
    for (const Json& entry : *list) {
        if (entry.is_string()) {
            result.append(json::toQString(entry));
        }
    }
    return result;
}

// A number such as 1 or the text "true" counts as false. The type check has to come before
// `get<bool>()`, which throws on a value that is not a boolean.
bool exactlyTrue(const Json& object, std::string_view key) {
    const Json* value = json::present(object, key);
    return value != nullptr && value->is_boolean() && value->get<bool>();
}

} // namespace

PrintLayoutSet::PrintLayoutSet(std::vector<NamedPrintLayout> layouts,
                               std::optional<QString> selectedId, Options options)
    : guestSelectionEnabled_(options.guestSelectionEnabled),
      guestLayoutIds_(uniqueIds(options.guestLayoutIds)) {
    // With no layouts given, the requested selected id is ignored, because only the newly made
    // primary layout can be selected.
    if (layouts.empty()) {
        layouts_.push_back(primaryLayout(PrintLayout::defaultPage(), options.language));
        selectedId_ = primaryId;
        return;
    }
    layouts_ = std::move(layouts);
    // The selected id must name a layout in the list. With layouts a and b, a request for c, or no
    // request, selects a.
    const bool known =
        selectedId && std::any_of(layouts_.begin(), layouts_.end(),
                                  [&](const NamedPrintLayout& l) { return l.id() == *selectedId; });
    selectedId_ = known ? *selectedId : layouts_.front().id();
}

PrintLayoutSet PrintLayoutSet::single(const PrintLayout& page, QStringView language) {
    return PrintLayoutSet({primaryLayout(page, language)}, primaryId);
}

PrintLayoutSet PrintLayoutSet::defaultSet(QStringView language) {
    return single(PrintLayout::defaultPage(), language);
}

// Fields left unset in the changes keep their current values. The language is not stored in the
// set, so the options default applies; it matters only when the changes supply an empty layout
// list.
PrintLayoutSet PrintLayoutSet::copyWith(const Changes& changes) const {
    return PrintLayoutSet(
        changes.layouts.value_or(layouts_), changes.selectedId.value_or(selectedId_),
        Options{
            .guestSelectionEnabled = changes.guestSelectionEnabled.value_or(guestSelectionEnabled_),
            .guestLayoutIds = changes.guestLayoutIds.value_or(guestLayoutIds_),
        });
}

const NamedPrintLayout& PrintLayoutSet::selected() const {
    for (const NamedPrintLayout& layout : layouts_) {
        if (layout.id() == selectedId_) {
            return layout;
        }
    }
    // The constructor makes the selected id match a layout and the list non-empty, so this is a
    // fallback that still has an element to return.
    return layouts_.front();
}

std::optional<NamedPrintLayout> PrintLayoutSet::layoutById(const std::optional<QString>& id) const {
    if (!id) {
        return std::nullopt;
    }
    for (const NamedPrintLayout& layout : layouts_) {
        if (layout.id() == *id) {
            return layout;
        }
    }
    return std::nullopt;
}

std::vector<NamedPrintLayout> PrintLayoutSet::guestLayouts() const {
    if (!guestSelectionEnabled_) {
        return layouts_;
    }
    std::vector<NamedPrintLayout> offered;
    for (const NamedPrintLayout& layout : layouts_) {
        if (guestLayoutIds_.contains(layout.id())) {
            offered.push_back(layout);
        }
    }
    return offered;
}

// With guest selection on, at least one guest id must match a layout in the set; a list holding
// only ids of removed layouts is invalid.
bool PrintLayoutSet::isGuestSelectionValid() const {
    return !guestSelectionEnabled_ || !guestLayouts().empty();
}

PrintLayoutSet PrintLayoutSet::addLayout(const NamedPrintLayout& layout, bool select) const {
    std::vector<NamedPrintLayout> next = layouts_;
    next.push_back(layout);
    return copyWith({.layouts = std::move(next), .selectedId = select ? layout.id() : selectedId_});
}

PrintLayoutSet PrintLayoutSet::removeLayout(const QString& id) const {
    if (layouts_.size() <= 1) {
        return *this;
    }
    std::vector<NamedPrintLayout> remaining;
    for (const NamedPrintLayout& layout : layouts_) {
        if (layout.id() != id) {
            remaining.push_back(layout);
        }
    }
    // Reached when several layouts share the removed id and no other layout exists; the set is
    // then kept whole.
    if (remaining.empty()) {
        return *this;
    }
    // The id is dropped from the guest list even when no layout carries it.
    QStringList guestIds = guestLayoutIds_;
    guestIds.removeAll(id);
    // Must be worked out before `remaining` is moved from below. Removing the selected b from a,
    // b, c selects a; removing c leaves b selected.
    const QString selected = selectedId_ == id ? remaining.front().id() : selectedId_;
    return copyWith(
        {.layouts = std::move(remaining), .selectedId = selected, .guestLayoutIds = guestIds});
}

// Matches by id and keeps the position in the list, so the selection and guest ids still apply. If
// no layout has that id, the result has the same contents.
PrintLayoutSet PrintLayoutSet::replaceNamed(const NamedPrintLayout& layout) const {
    std::vector<NamedPrintLayout> next;
    for (const NamedPrintLayout& existing : layouts_) {
        next.push_back(existing.id() == layout.id() ? layout : existing);
    }
    return copyWith({.layouts = std::move(next)});
}

PrintLayoutSet PrintLayoutSet::replaceLayout(const QString& id, const PrintLayout& page) const {
    std::vector<NamedPrintLayout> next;
    for (const NamedPrintLayout& existing : layouts_) {
        next.push_back(existing.id() == id ? existing.copyWith({.layout = page}) : existing);
    }
    return copyWith({.layouts = std::move(next)});
}

Json PrintLayoutSet::toJson() const {
    Json object = Json::object();
    // The page goes in first, so the set's own keys, assigned afterwards, win if a name coincides.
    selected().layout().writeJsonInto(object);
    Json layouts = Json::array();
    for (const NamedPrintLayout& layout : layouts_) {
        layouts.push_back(layout.toJson());
    }
    object["layouts"] = std::move(layouts);
    object["selectedId"] = json::text(selectedId_);
    object["guestSelectionEnabled"] = guestSelectionEnabled_;
    Json guestIds = Json::array();
    for (const QString& id : guestLayoutIds_) {
        guestIds.push_back(json::text(id));
    }
    object["guestLayoutIds"] = std::move(guestIds);
    return object;
}

std::string PrintLayoutSet::toJsonString() const {
    return json::dump(toJson());
}

PrintLayoutSet PrintLayoutSet::fromJson(const Json& object, QStringView language) {
    if (!object.is_object()) {
        throw FormatError(std::string("print layout set: expected an object, got ") +
                          object.type_name());
    }
    const Options options{
        .guestSelectionEnabled = exactlyTrue(object, "guestSelectionEnabled"),
        .guestLayoutIds = textEntries(json::present(object, "guestLayoutIds")),
        .language = language.toString(),
    };
    std::vector<NamedPrintLayout> layouts;
    if (const Json* list = json::present(object, "layouts"); list != nullptr && list->is_array()) {
        for (const Json& entry : *list) {
            if (entry.is_object()) {
                layouts.push_back(NamedPrintLayout::fromJson(entry));
            }
        }
    }
    // Also reached when "layouts" is an empty array or holds no objects. The page is then read
    // from the top level, the guest options are kept and any stored selected id is ignored.
    if (layouts.empty()) {
        // The older form: the object is a single page.
        return PrintLayoutSet({primaryLayout(PrintLayout::fromJson(object), language)}, primaryId,
                              options);
    }
    // Stays empty when the stored id is missing or not a string, which lets the constructor choose
    // the first layout.
    std::optional<QString> selectedId;
    if (const Json* id = json::present(object, "selectedId"); id != nullptr && id->is_string()) {
        selectedId = json::toQString(*id);
    }
    return PrintLayoutSet(std::move(layouts), selectedId, options);
}

PrintLayoutSet PrintLayoutSet::fromJsonString(std::string_view text, QStringView language) {
    std::optional<Json> value = json::tryParse(text);
    // Checking for an object here keeps valid JSON such as an array away from the throw in
    // `fromJson`.
    if (!value || !value->is_object()) {
        return defaultSet(language);
    }
    return fromJson(*value, language);
}

std::pair<std::string, bool> preserveLayoutAiSelections(std::string_view storedJson,
                                                        std::string_view incomingJson) {
    // Hands back the incoming text itself, not a re-serialised copy, so its formatting survives.
    const auto unchanged = [&] { return std::pair(std::string(incomingJson), false); };
    std::optional<Json> stored = json::tryParse(storedJson);
    std::optional<Json> incoming = json::tryParse(incomingJson);
    if (!stored || !incoming || !stored->is_object() || !incoming->is_object()) {
        return unchanged();
    }
    auto storedLayouts = stored->find("layouts");
    auto incomingLayouts = incoming->find("layouts");
    if (storedLayouts == stored->end() || !storedLayouts->is_array() ||
        incomingLayouts == incoming->end() || !incomingLayouts->is_array()) {
        return unchanged();
    }
    // Holds pointers into `stored`, which must stay alive and unmodified until the loop over the
    // incoming layouts ends. If stored ids repeat, the last qualifying entry wins.
    std::map<std::string, const Json*> choices;
    for (const Json& entry : *storedLayouts) {
        if (!entry.is_object()) {
            continue;
        }
        auto id = entry.find("id");
        auto ids = entry.find("aiPromptIds");
        if (id != entry.end() && id->is_string() && !id->get_ref<const std::string&>().empty() &&
            ids != entry.end() && ids->is_array()) {
            choices[id->get<std::string>()] = &entry;
        }
    }
    bool carried = false;
    for (Json& entry : *incomingLayouts) {
        // Presence of the key decides, not its content: an incoming empty array or null counts as
        // a choice and is kept. If stored a and b both have prompts and incoming b has an empty
        // array while a lacks the key, only a is filled in.
        if (!entry.is_object() || entry.contains("aiPromptIds")) {
            continue;
        }
        auto id = entry.find("id");
        if (id == entry.end() || !id->is_string()) {
            continue;
        }
        auto choice = choices.find(id->get<std::string>());
        if (choice == choices.end()) {
            continue;
        }
        const Json& from = *choice->second;
        entry["aiPromptIds"] = from.at("aiPromptIds");
        auto prompt = from.find("aiPrompt");
        // The prompt text travels with the ids, replacing any incoming "aiPrompt"; a missing or
        // non-string stored prompt becomes empty text.
        entry["aiPrompt"] = prompt != from.end() && prompt->is_string() ? *prompt : Json("");
        carried = true;
    }
    if (!carried) {
        return unchanged();
    }
    return {json::dump(*incoming), true};
}

} // namespace mivo::design
