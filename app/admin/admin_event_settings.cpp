/*
 * Keeps the working copy of an event's settings for an admin form and turns it into the JSON map
 * that gets saved. A console load fills the text fields and values_; edits come back through a
 * field's changed signal or through eventValueChanged, and both redraw the console and restart one
 * delayed autosave. Reading the map bounds the numbers and derives the AI entries from the
 * console's layout set. The console's applying flag is shared state: while it is set, field
 * changes neither redraw nor schedule. The GDPR switch bypasses the form and is written to the
 * store directly.
 */
#include "app/admin/admin_event_settings.h"

#include "app/admin/admin_console_state.h"
#include "app/admin/admin_sync_scope.h"
#include "app/design/editor_seed_strings.h"
#include "app/design/named_print_layout.h"
#include "app/l10n/booth_locale_controller.h"
#include "app/storage/event_store.h"

#include <algorithm>

namespace mivo::admin {

namespace {

// True when a required photo number is also an AI photo number. With required {1, 2}, AI numbers
// {2, 3} give true and {3} gives false, so an AI number that no required photo uses does not
// count.
bool usesAi(const design::NamedPrintLayout& named) {
    const std::vector<std::int64_t> required = named.layout().requiredPhotoNumbers();
    const std::vector<std::int64_t>& ai = named.layout().aiPhotoNumbers();
    return std::any_of(ai.begin(), ai.end(), [&required](std::int64_t number) {
        return std::find(required.begin(), required.end(), number) != required.end();
    });
}

// Checks the growing target, so repeats inside ids are dropped as well and first appearance sets
// the order: [a] plus [b, a, b] becomes [a, b].
void appendNew(QStringList& into, const QStringList& ids) {
    for (const QString& id : ids) {
        if (!into.contains(id)) {
            into.append(id);
        }
    }
}

} // namespace

void AdminTextField::setText(const QString& text) {
    // Equal text ends here, which stops a widget and its field from echoing the same text back and
    // forth.
    if (text == text_) {
        return;
    }
    // Stored before the signal, because listeners read the new text through text().
    text_ = text;
    Q_EMIT changed();
}

const QStringList& adminEventLanguages() {
    static const QStringList languages{
        QStringLiteral("cs"), QStringLiteral("en"), QStringLiteral("sk"),
        QStringLiteral("ru"), QStringLiteral("de"), QStringLiteral("es"),
        QStringLiteral("fr"), QStringLiteral("pl"), QStringLiteral("uk"),
    };
    return languages;
}

// Both callbacks handed to the console capture this, so the console must not call them once this
// object is gone. The load applier is appended to a list, while prepare is a single slot that this
// assignment overwrites.
AdminEventSettings::AdminEventSettings(AdminConsoleState& console)
    : QObject(nullptr), console_(console) {
    for (AdminTextField* field :
         {&eventName_, &autoPrintCopies_, &manualPrintDefaultCopies_, &manualPrintMaxCopies_,
          &countdownSeconds_, &sharingInactivitySeconds_, &aiPrompt_}) {
        connect(field, &AdminTextField::changed, this, &AdminEventSettings::onEventFieldChanged);
    }
    console_.parts().applyLoadedValues.push_back([this](AdminConsoleState&) { applyLoaded(); });
    // The guard writes the numbers back as they will be saved before it looks at the draft.
    console_.parts().eventDraft.prepare = [this] { canonicalizeBoundedEventFields(); };
}

// Does not set the applying flag itself: the setText calls below stay quiet only if the flag is
// already set when this runs. Otherwise each differing field would redraw and schedule a save of
// half-loaded values.
void AdminEventSettings::applyLoaded() {
    const auto& snapshot = console_.snapshot();
    if (!snapshot || !snapshot->currentEvent) {
        // Without an event only the language follows the booth, which the console sets itself.
        return;
    }
    const storage::BoothEventConfig& event = *snapshot->currentEvent;
    eventName_.setText(event.name);
    autoPrintCopies_.setText(QString::number(event.autoPrintCopies));
    manualPrintDefaultCopies_.setText(QString::number(event.manualPrintDefaultCopies));
    manualPrintMaxCopies_.setText(QString::number(event.manualPrintMaxCopies));
    countdownSeconds_.setText(QString::number(event.countdownSeconds));
    sharingInactivitySeconds_.setText(QString::number(event.sharingInactivitySeconds));
    aiPrompt_.setText(event.aiPrompt);
    values_.printEnabled = event.printEnabled;
    values_.qrEnabled = event.qrEnabled;
    values_.emailEnabled = event.emailEnabled;
    values_.autoPrintEnabled = event.autoPrintEnabled;
    values_.manualPrintEnabled = event.manualPrintEnabled;
    values_.guestCountdownEnabled = event.guestCountdownEnabled;
    values_.galleryIncludeIndividualPhotos = event.galleryIncludeIndividualPhotos;
    values_.qrPayment = event.qrPayment;
    values_.bwEnabled = event.bwEnabled;
    values_.aiPromptId = event.aiPromptId;
    // Emptied first because appendNew only adds; going through it also keeps the list free of
    // repeats.
    values_.aiPromptIds.clear();
    appendNew(values_.aiPromptIds, event.effectiveAiPromptIds());
}

bool AdminEventSettings::signedIn() const {
    return console_.inputs().cloudAuth != nullptr;
}

// The raw switch in values_ stays as the operator left it; only this result, which goes into the
// settings map, turns false without an account.
bool AdminEventSettings::effectiveQrEnabled() const {
    return signedIn() && values_.qrEnabled;
}

bool AdminEventSettings::effectiveEmailEnabled() const {
    return signedIn() && values_.emailEnabled;
}

bool AdminEventSettings::effectiveAiEnabled() const {
    return signedIn() && !aiLayoutsForCompatibility().empty();
}

// The pointers refer into the console's layout set, so use them at once and do not keep them
// across a change of that set. With layouts A, B, C, B selected and only A and B using AI, the
// result is [B, A].
std::vector<const design::NamedPrintLayout*> AdminEventSettings::aiLayoutsForCompatibility() const {
    const design::PrintLayoutSet& set = console_.layoutSet();
    std::vector<const design::NamedPrintLayout*> layouts;
    const design::NamedPrintLayout& selected = set.selected();
    if (usesAi(selected)) {
        layouts.push_back(&selected);
    }
    for (const design::NamedPrintLayout& named : set.layouts()) {
        // The selected layout is recognised by address, not by content, so an equal copy elsewhere
        // in the set is still listed.
        if (&named != &selected && usesAi(named)) {
            layouts.push_back(&named);
        }
    }
    return layouts;
}

// With event ids [x, y], a first AI layout with its own list [z] and a second without one, the
// result is [z, x, y]. Without AI layouts it is empty, whatever the event has chosen.
QStringList AdminEventSettings::layoutAiPromptIds() const {
    QStringList eventIds = values_.aiPromptIds;
    if (eventIds.isEmpty() && !values_.aiPromptId.isEmpty()) {
        eventIds.append(values_.aiPromptId);
    }
    QStringList ids;
    for (const design::NamedPrintLayout* named : aiLayoutsForCompatibility()) {
        // An own list counts even when it is empty: that layout offers no styles.
        appendNew(ids, named->aiPromptIds() ? *named->aiPromptIds() : eventIds);
    }
    return ids;
}

QString AdminEventSettings::layoutAiPrompt() const {
    const std::vector<const design::NamedPrintLayout*> layouts = aiLayoutsForCompatibility();
    if (layouts.empty()) {
        return QString();
    }
    // Having an own list decides, not having an own text: a layout with a list and an empty prompt
    // yields the empty prompt, not the event's.
    return layouts.front()->aiPromptIds() ? layouts.front()->aiPrompt() : aiPrompt_.text();
}

qlonglong AdminEventSettings::parsedControllerValue(const QString& text, int fallback) {
    bool whole = false;
    // Surrounding spaces are accepted. Empty text, "2.5" and a number too large for 64 bits all
    // fail to parse and give the fallback.
    const qlonglong parsed = text.trimmed().toLongLong(&whole);
    return whole ? parsed : fallback;
}

int AdminEventSettings::boundedControllerValue(const QString& text, int fallback, int maximum) {
    // Clamped while still 64 bits wide, so 5000000000 becomes the maximum instead of being cut to
    // a wrong int. The fallback is clamped too, and maximum must be at least 1 for the range to be
    // valid. With fallback 5 and maximum 20, "0" gives 1, "50" gives 20 and "abc" gives 5.
    return int(std::clamp<qlonglong>(parsedControllerValue(text, fallback), 1, maximum));
}

nlohmann::ordered_json AdminEventSettings::eventConfigValues() const {
    const auto bounded = [](const AdminTextField& field, Bounds bounds) {
        return boundedControllerValue(field.text(), bounds.fallback, bounds.maximum);
    };
    const QStringList aiIds = layoutAiPromptIds();
    nlohmann::ordered_json ids = nlohmann::ordered_json::array();
    for (const QString& id : aiIds) {
        ids.push_back(id.toStdString());
    }
    // An ordered object keeps insertion order, so the order of the assignments below is the key
    // order of the result.
    nlohmann::ordered_json map = nlohmann::ordered_json::object();
    map["language"] = design::normalizeEditorLanguage(console_.language()).toStdString();
    map["printEnabled"] = values_.printEnabled;
    map["qrEnabled"] = effectiveQrEnabled();
    map["emailEnabled"] = effectiveEmailEnabled();
    map["autoPrintEnabled"] = values_.autoPrintEnabled;
    map["autoPrintCopies"] = bounded(autoPrintCopies_, kAutoPrintCopies);
    map["manualPrintEnabled"] = values_.manualPrintEnabled;
    map["guestCountdownEnabled"] = values_.guestCountdownEnabled;
    map["manualPrintDefaultCopies"] = bounded(manualPrintDefaultCopies_, kManualPrintDefaultCopies);
    map["manualPrintMaxCopies"] = bounded(manualPrintMaxCopies_, kManualPrintMaxCopies);
    map["countdownSeconds"] = bounded(countdownSeconds_, kCountdownSeconds);
    map["sharingInactivitySeconds"] = bounded(sharingInactivitySeconds_, kSharingInactivitySeconds);
    map["galleryIncludeIndividualPhotos"] = values_.galleryIncludeIndividualPhotos;
    map["qrPayment"] = values_.qrPayment.toJson();
    map["bwEnabled"] = values_.bwEnabled;
    map["aiEnabled"] = effectiveAiEnabled();
    map["aiPrompt"] = layoutAiPrompt().toStdString();
    // The single id is the first of the derived list, not values_.aiPromptId, so the two AI keys
    // always agree.
    map["aiPromptId"] = aiIds.isEmpty() ? std::string() : aiIds.front().toStdString();
    map["aiPromptIds"] = std::move(ids);
    return map;
}

void AdminEventSettings::canonicalizeBoundedEventFields() {
    // All five numbers are worked out before any field is rewritten. The maximum comes first
    // because it caps the default copies: texts "3" and "8" give a maximum of 3 and a default of
    // 3, and an empty maximum falls back to 5, making that default 5.
    const int maximum =
        boundedControllerValue(manualPrintMaxCopies_.text(), kManualPrintMaxCopies.fallback,
                               kManualPrintMaxCopies.maximum);
    const int automatic = boundedControllerValue(autoPrintCopies_.text(), kAutoPrintCopies.fallback,
                                                 kAutoPrintCopies.maximum);
    const int defaults = boundedControllerValue(manualPrintDefaultCopies_.text(),
                                                kManualPrintDefaultCopies.fallback, maximum);
    const int countdown = boundedControllerValue(
        countdownSeconds_.text(), kCountdownSeconds.fallback, kCountdownSeconds.maximum);
    const int idle =
        boundedControllerValue(sharingInactivitySeconds_.text(), kSharingInactivitySeconds.fallback,
                               kSharingInactivitySeconds.maximum);
    // The listeners see the flag and schedule nothing for these rewrites; it is cleared even
    // when a listener throws.
    {
        struct Quiet {
            AdminConsoleState& console;
            explicit Quiet(AdminConsoleState& c) : console(c) {
                console.setApplyingLoadedData(true);
            }
            ~Quiet() { console.setApplyingLoadedData(false); }
        } quiet(console_);
        manualPrintMaxCopies_.setText(QString::number(maximum));
        autoPrintCopies_.setText(QString::number(automatic));
        manualPrintDefaultCopies_.setText(QString::number(defaults));
        countdownSeconds_.setText(QString::number(countdown));
        sharingInactivitySeconds_.setText(QString::number(idle));
    }
    // The field listener returned early during the rewrites, so this one redraw shows them all,
    // after the flag is cleared.
    redraw();
}

void AdminEventSettings::redraw() {
    Q_EMIT console_.changed();
}

// The change runs before the redraw, so the form draws the new state. Nothing compares old and
// new: a change that alters nothing still schedules a save.
void AdminEventSettings::eventValueChanged(const std::function<void(AdminEventValues&)>& change) {
    change(values_);
    redraw();
    scheduleEventAutosave(kValueAutosaveDelay);
}

void AdminEventSettings::onEventFieldChanged() {
    // A load or a rewrite writes several fields and draws once when it is done.
    if (console_.applyingLoadedData()) {
        return;
    }
    redraw();
    scheduleEventAutosave(kFieldAutosaveDelay);
}

void AdminEventSettings::scheduleEventAutosave(std::chrono::milliseconds delay) {
    const auto& snapshot = console_.snapshot();
    // Returning here leaves an already pending autosave in place.
    if (!console_.shown() || console_.applyingLoadedData() || console_.applyingRemoteState() ||
        !snapshot || !snapshot->currentEvent) {
        return;
    }
    // The save belongs to the event open now: opening another one drops it.
    const QString eventId = snapshot->currentEvent->id;
    // Taken now with the id, since the open event may differ by the time the timer fires.
    const support::TaskTicket context = console_.eventContext().current();
    AdminEventSettings* const self = this;
    // Assigning the new timer replaces the pending one, so quick typing keeps pushing the save
    // back. A switch flipped 200 ms after a keystroke brings it forward instead, to 300 ms after
    // that keystroke.
    console_.eventAutosaveTimer() = console_.timers().startOnce(delay, [self, eventId, context] {
        // Nothing of this callback is read after its timer is dropped: the timer is spent, and
        // an autosave that schedules again finds none pending.
        AdminEventSettings* const settings = self;
        const auto save = settings->autosave;
        const QString id = eventId;
        const support::TaskTicket ticket = context;
        // Must come before the save: resetting afterwards would drop a timer that the save itself
        // had just started.
        settings->console_.eventAutosaveTimer().reset();
        if (save) {
            save(id, ticket);
        }
    });
}

void AdminEventSettings::chooseLanguage(const QString& code) {
    // A copy, because the console's language is overwritten before the translation needs the old
    // one.
    const QString previous = console_.language();
    if (code.isEmpty() || code == previous) {
        return;
    }
    // The language lives in the console's state; changing it is a value change of the form.
    eventValueChanged([this, &code](AdminEventValues&) { console_.setLanguage(code); });
    // Reads the language back from the console, so it has to follow the change above.
    applyEventLocale();
    if (translateSeededText) {
        translateSeededText(previous, code);
    }
}

void AdminEventSettings::applyEventLocale() {
    if (l10n::BoothLocaleController* locale = console_.localeController()) {
        locale->applyEventLanguage(console_.language());
    }
}

QCoro::Task<> AdminEventSettings::setGdprEnabled(bool on) {
    // The inner coroutine works through this pointer to the console and does not capture the
    // settings object.
    AdminConsoleState* console = &console_;
    QCoro::Task<> running = console_.run([console, on]() -> QCoro::Task<> {
        storage::EventStore& store = console->inputs().events;
        store.updateCurrentEventGdprEnabled(on);
        // Loaded again after the write, so the snapshot carries the new switch. The store is
        // updated even when the console is not shown; only replacing the snapshot is skipped then.
        storage::BoothAdminSnapshot snapshot = store.loadAdminSnapshot();
        if (console->shown()) {
            console->replaceSnapshot(std::move(snapshot));
        }
        // Asked for, as every save asks: the cycle runs on by itself, and the console's one
        // action is free again once the switch is stored.
        if (AdminSyncScope* scope = console->syncScope()) {
            // A QCoro task starts when called, and dropping its handle does not cancel it, so the
            // sync is started here without being awaited.
            QCoro::Task<> syncing = scope->syncNow();
        }
        co_return;
    });
    co_await running;
}

} // namespace mivo::admin
