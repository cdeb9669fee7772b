/*
 * Keeps the console's print-layout draft: edits, undo and redo, delayed storing, and the AI-style
 * and price questions asked about it. An edit enters through changeLayoutSet, which notes it in
 * the history, replaces the console's set and restarts a timer that ends in persistLayoutDraft.
 * Drafts, saved baselines and timers live in the console state, so work that starts for one event
 * carries its id and ticket and asks matches before touching them. Asset path refreshes bypass the
 * edit path, while translation of seeded text goes through it.
 */
#include "app/admin/admin_templates_area.h"

#include "app/admin/admin_console_state.h"
#include "app/admin/admin_draft_steps.h"
#include "app/admin/admin_event_collaboration.h"
#include "app/admin/admin_event_saving.h"
#include "app/admin/admin_event_settings.h"
#include "app/admin/admin_screens_area.h"
#include "app/cloud/event_assets.h"
#include "app/design/named_print_layout.h"
#include "app/design/screen_design_config.h"
#include "app/design/seed_translator.h"
#include "app/devices/handled_error_reporter.h"
#include "app/editor/print_layout_normalize.h"
#include "app/l10n/app_localizations.h"
#include "app/l10n/editor_localizations.h"
#include "app/l10n/localizations.h"
#include "app/storage/event_store.h"
#include "app/storage/prompt_library_store.h"
#include "app/storage/settings_store.h"

namespace mivo::admin {

namespace {

std::string compactText(const design::PrintLayoutSet& set) {
    return set.toJsonString();
}

} // namespace

// The history works on the console's own anchor, undo and redo state. The callbacks registered
// here capture this, so the area must still exist whenever the console calls them.
AdminTemplatesArea::AdminTemplatesArea(AdminConsoleState& console, AdminScreensArea& screens)
    : console_(console), screens_(screens),
      history_(console.layoutUndoAnchor(), console.layoutUndo(), console.layoutRedo(),
               compactText) {
    AdminConsoleParts& parts = console_.parts();
    parts.layoutDraft.persist = [this] { return persistLayoutDraft(); };
    parts.normalizeLayoutSet = [](design::PrintLayoutSet set) { return normalizeLayoutSet(set); };
    parts.refreshResolvedAssetPaths = [this] {
        // The coroutine has no co_await and QCoro starts tasks at once, so it has finished before
        // the local task is dropped.
        QCoro::Task<> refreshing = refreshResolvedVisualAssetPaths();
    };
    console_.eventSettings().translateSeededText = [this](const QString& from, const QString& to) {
        translateSeededText(from, to);
    };
}

// True while the given event and ticket are still the console's present ones. Callers ask again
// after a store or load, since a result for an earlier event must not land in the next one's
// state.
bool AdminTemplatesArea::matches(const QString& eventId, const support::TaskTicket& context) const {
    return console_.eventSaving().matchesEventContext(eventId, context);
}

// The one path for edits, undo steps and translations alike. An invalid guest selection is still
// shown and noted in the history, but it stops before autosave, sharing and the draft timer.
void AdminTemplatesArea::changeLayoutSet(design::PrintLayoutSet set, bool clearRedo,
                                         bool recordHistory) {
    // Ignored while a co-editor's state is applied; refused with a status under another lease.
    if (!console_.eventCollaboration().mayEditLayout()) {
        return;
    }
    // Must run before setLayoutSet: the history needs the set as it was before the change.
    history_.noteChange(console_.layoutSet(), clearRedo, recordHistory);
    console_.setLayoutSet(std::move(set));
    if (!console_.layoutSet().isGuestSelectionValid()) {
        // Shown as it is, but neither stored nor shared until guests are offered a layout.
        console_.layoutPublishTimer().reset();
        // A timer left by an earlier, valid edit would otherwise fire while the set is invalid.
        console_.layoutDraftTimer().reset();
        console_.setStatus(l10n::lookupEditorLocalizations(console_.texts().localeName())
                               .guestTemplateSelectionRequired(),
                           AdminStatusTone::error);
        return;
    }
    console_.eventSettings().scheduleEventAutosave(kEventAutosaveDelay);
    console_.eventCollaboration().layoutEdited();
    AdminTemplatesArea* const self = this;
    // The timer hands back an event id and ticket, so a store that fires after a switch to another
    // event fails the matches test and writes nothing. Its result can be dropped because
    // persistLayoutDraft reports failures itself.
    restartDraftTimer(console_, console_.layoutDraftTimer(), kDraftDelay,
                      [self](const QString& eventId, const support::TaskTicket& context) {
                          QCoro::Task<bool> storing = self->persistLayoutDraft(eventId, context);
                      });
}

// Passes false for both flags: stepping back must neither empty the redo steps nor count as a new
// edit. An empty history changes nothing.
void AdminTemplatesArea::undoLayout() {
    if (std::optional<design::PrintLayoutSet> target = history_.takeUndo(console_.layoutSet())) {
        changeLayoutSet(std::move(*target), false, false);
    }
}

void AdminTemplatesArea::redoLayout() {
    if (std::optional<design::PrintLayoutSet> target = history_.takeRedo(console_.layoutSet())) {
        changeLayoutSet(std::move(*target), false, false);
    }
}

// Without arguments it stores for the present event and ticket. True also covers having nothing to
// do, as with no event or an outdated ticket; false means the selection is invalid or the store
// threw, so the draft is still unsaved.
QCoro::Task<bool>
AdminTemplatesArea::persistLayoutDraft(std::optional<QString> expectedEventId,
                                       std::optional<support::TaskTicket> expectedContext) {
    const QString eventId = expectedEventId.value_or(currentEventId(console_));
    const support::TaskTicket context = expectedContext.value_or(console_.eventContext().current());
    if (eventId.isEmpty() || !matches(eventId, context)) {
        co_return true;
    }
    // The burst stays open until the set may be stored.
    if (!console_.layoutSet().isGuestSelectionValid()) {
        co_return false;
    }
    // One copy serves the anchor, the store and the baseline, so all three describe the same set.
    const design::PrintLayoutSet draft = console_.layoutSet();
    history_.commitAnchor(draft);
    try {
        console_.inputs().events.updateCurrentLayoutSet(draft);
        // The saved baseline belongs to the event now open. If that changed during the update,
        // writing it would mark the wrong event's layouts as saved.
        if (!matches(eventId, context)) {
            co_return true;
        }
        console_.setSavedLayoutSetJson(QString::fromStdString(draft.toJsonString()));
    } catch (const std::exception& error) {
        devices::reportHandledError(error, QString(), QStringLiteral("admin.save_layout"),
                                    {{"event_id", eventId.toStdString()}});
        // The error is reported in either case, but the status line is only touched while the
        // event it concerns is still open.
        if (matches(eventId, context)) {
            console_.setStatus(console_.texts().adminStatusLayoutAutosaveFailed(),
                               AdminStatusTone::error);
        }
        co_return false;
    }
    // Reached only after a successful store, so co-editors are not told of a set that failed to
    // save.
    console_.eventCollaboration().publishSavedLayout();
    if (matches(eventId, context)) {
        announceDraftStored(console_);
    }
    co_return true;
}

// Normalizes each layout inside its named wrapper and keeps order, names and the set's other
// values.
design::PrintLayoutSet AdminTemplatesArea::normalizeLayoutSet(const design::PrintLayoutSet& set) {
    std::vector<design::NamedPrintLayout> layouts;
    layouts.reserve(set.layouts().size());
    for (const design::NamedPrintLayout& layout : set.layouts()) {
        layouts.push_back(
            layout.copyWith({.layout = editor::normalizePrintLayout(layout.layout())}));
    }
    return set.copyWith({.layouts = std::move(layouts)});
}

// Takes asset paths resolved in the store over into four documents: draft and saved baseline, for
// layouts and for screen design. Baselines are merged too, because a path changed only in the
// draft would look like an unsaved edit.
QCoro::Task<> AdminTemplatesArea::refreshResolvedVisualAssetPaths() {
    const QString eventId = currentEventId(console_);
    if (eventId.isEmpty()) {
        co_return;
    }
    const support::TaskTicket context = console_.eventContext().current();
    try {
        const storage::BoothAdminSnapshot stored = console_.inputs().events.loadAdminSnapshot();
        if (!matches(eventId, context) || !stored.currentEvent ||
            stored.currentEvent->id != eventId) {
            co_return;
        }
        const std::string storedSet = stored.layoutSet.toJsonString();
        const std::string storedDesign = stored.screenDesign.toPrettyJson();
        using cloud::mergeResolvedAssetReferencePaths;
        const cloud::JsonRewrite draftSet =
            mergeResolvedAssetReferencePaths(console_.layoutSet().toJsonString(), storedSet);
        const cloud::JsonRewrite savedSet = mergeResolvedAssetReferencePaths(
            console_.savedLayoutSetJson().toStdString(), storedSet);
        const cloud::JsonRewrite draftDesign =
            mergeResolvedAssetReferencePaths(console_.screenDesign().toPrettyJson(), storedDesign);
        const cloud::JsonRewrite savedDesign = mergeResolvedAssetReferencePaths(
            console_.savedScreenDesignJson().toStdString(), storedDesign);
        // With no path changed, nothing is set again.
        if (!draftSet.changed && !savedSet.changed && !draftDesign.changed &&
            !savedDesign.changed) {
            co_return;
        }
        if (!matches(eventId, context)) {
            co_return;
        }
        // Everything is read before anything is replaced, so a failure leaves all four as they
        // were; the baselines go first, so that no view drawn in between sees a clean draft dirty.
        const QString language = console_.language();
        std::optional<QString> newSavedSet;
        std::optional<QString> newSavedDesign;
        std::optional<design::PrintLayoutSet> newSet;
        std::optional<design::ScreenDesignConfig> newDesign;
        if (savedSet.changed) {
            // Parsing and writing again gives the baseline the same text form that toJsonString
            // gives a draft.
            newSavedSet = QString::fromStdString(
                design::PrintLayoutSet::fromJsonString(savedSet.text, language).toJsonString());
        }
        if (savedDesign.changed) {
            newSavedDesign = QString::fromStdString(
                design::ScreenDesignConfig::fromJsonString(savedDesign.text, language)
                    .toPrettyJson());
        }
        if (draftSet.changed) {
            newSet =
                normalizeLayoutSet(design::PrintLayoutSet::fromJsonString(draftSet.text, language));
        }
        if (draftDesign.changed) {
            newDesign = design::ScreenDesignConfig::fromJsonString(draftDesign.text, language);
        }
        if (newSavedSet) {
            console_.setSavedLayoutSetJson(std::move(*newSavedSet));
        }
        if (newSavedDesign) {
            console_.setSavedScreenDesignJson(std::move(*newSavedDesign));
        }
        if (newSet) {
            // Set directly, not through changeLayoutSet: new paths are no user edit, so they make
            // no undo step and start no autosave.
            console_.setLayoutSet(std::move(*newSet));
        }
        if (newDesign) {
            console_.setScreenDesign(std::move(*newDesign));
        }
    } catch (const std::exception& error) {
        devices::reportHandledError(error, QString(),
                                    QStringLiteral("admin.refresh_visual_asset_paths"),
                                    {{"event_id", eventId.toStdString()}});
    }
}

// Only values under the listed JSON keys are translated: text, label and hint in the design, name
// in the layout set. Results go through the normal change methods, so they are stored like a
// manual edit.
void AdminTemplatesArea::translateSeededText(const QString& from, const QString& to) {
    const design::SeedTranslator translator(from, to);
    try {
        if (const std::optional<std::string> design = translator.translateJson(
                console_.screenDesign().toPrettyJson(),
                {QStringLiteral("text"), QStringLiteral("label"), QStringLiteral("hint")})) {
            screens_.changeScreenDesign(design::ScreenDesignConfig::fromJsonString(*design, to));
        }
        if (const std::optional<std::string> set = translator.translateJson(
                console_.layoutSet().toJsonString(), {QStringLiteral("name")})) {
            changeLayoutSet(design::PrintLayoutSet::fromJsonString(*set, to));
        }
    } catch (const std::exception& error) {
        // The drafts are the console's own JSON; a failure leaves them untranslated.
        devices::reportHandledError(error, QString(), QStringLiteral("admin.translate_seeded_text"),
                                    {{"event_id", currentEventId(console_).toStdString()}});
    }
}

// The event's own mode decides first; only booth mode falls through to the booth's setting. An
// event in booth mode with no snapshot loaded yet therefore shows no price.
bool AdminTemplatesArea::priceShown() const {
    const payments::EventQrPayment& payment = console_.eventSettings().values().qrPayment;
    switch (payment.mode()) {
    case payments::EventPaymentMode::paid:
        return true;
    case payments::EventPaymentMode::free:
        return false;
    case payments::EventPaymentMode::booth:
        break;
    }
    // The booth's default (off) until its settings are known.
    const auto& snapshot = console_.snapshot();
    return snapshot && snapshot->settings.boothQrPayment.enabled();
}

bool AdminTemplatesArea::aiStylesEnabled() const {
    return !console_.busy() && console_.eventSettings().signedIn();
}

// A layout's own list wins even when it is empty: with two styles on the event and an empty list
// on the layout, the layout has none. Only a layout without a list follows the event.
QStringList AdminTemplatesArea::selectedAiPromptIds(const design::NamedPrintLayout& layout) const {
    return layout.aiPromptIds() ? *layout.aiPromptIds()
                                : console_.eventSettings().values().aiPromptIds;
}

// Chosen by the presence of the id list, not of the text, so ids and prompt come from the same
// source. A layout with its own list and an empty prompt yields the empty prompt.
QString AdminTemplatesArea::aiPromptText(const design::NamedPrintLayout& layout) const {
    return layout.aiPromptIds() ? layout.aiPrompt() : console_.eventSettings().aiPrompt().text();
}

// Returns false without a change when another holds the lock, the console is busy, the event has
// moved on or the layout is gone.
bool AdminTemplatesArea::toggleLayoutAiStyle(const QString& layoutId,
                                             const storage::PromptLibraryEntry& entry,
                                             const QString& eventId,
                                             const support::TaskTicket& context) {
    if (console_.layoutLockedByOther() || console_.busy() || !matches(eventId, context)) {
        return false;
    }
    const std::optional<design::NamedPrintLayout> layout =
        console_.layoutSet().layoutById(layoutId);
    if (!layout) {
        return false;
    }
    // Starts from the ids in effect, so the first toggle gives the layout its own list. With A and
    // B on the event and no list on the layout, toggling B leaves the layout with A, and the event
    // keeps both.
    QStringList ids = selectedAiPromptIds(*layout);
    if (ids.contains(entry.id)) {
        ids.removeAll(entry.id);
    } else {
        ids.append(entry.id);
    }
    // The prompt follows the first id: with A and B selected, removing A brings in B's text. It
    // stays empty when no id is left or the library does not know the first one.
    QString prompt;
    if (!ids.isEmpty()) {
        for (const storage::PromptLibraryEntry& known : console_.promptLibrary()) {
            if (known.id == ids.constFirst()) {
                prompt = known.prompt;
                break;
            }
        }
    }
    // Removing the last style stores an empty list, not a missing one, so the layout does not fall
    // back to the event's styles.
    changeLayoutSet(console_.layoutSet().replaceNamed(
        layout->copyWith({.aiPromptIds = std::move(ids), .aiPrompt = std::move(prompt)})));
    return true;
}

} // namespace mivo::admin
