// The console's saving of the open event: the autosave, the unsaved fields and the save-all.
#include "app/admin/admin_event_saving.h"

#include "app/admin/admin_console_state.h"
#include "app/admin/admin_event_settings.h"
#include "app/admin/admin_sync_scope.h"
#include "app/design/named_print_layout.h"
#include "app/devices/booth_operation_registry.h"
#include "app/devices/handled_error_reporter.h"
#include "app/l10n/app_localizations.h"
#include "app/l10n/editor_localizations.h"
#include "app/l10n/localizations.h"
#include "app/storage/event_store.h"
#include "app/storage/settings_store.h"

namespace mivo::admin {

namespace {

// The registry and the error report both get this name, so a tracked save and its reported failure
// can be matched. The tests look for it literally.
const QString kSaveOperation = QStringLiteral("admin.save_event");

// A value that is no string makes get throw nlohmann's type error; nothing is converted from
// numbers or null.
QString text(const nlohmann::ordered_json& value) {
    return QString::fromStdString(value.get<std::string>());
}

QStringList texts(const nlohmann::ordered_json& list) {
    QStringList ids;
    for (const auto& id : list) {
        ids.append(text(id));
    }
    return ids;
}

// Order and repeated ids are lost here: the lists b, a and a, b, b give the same set.
QSet<QString> asSet(const QStringList& list) {
    return QSet<QString>(list.begin(), list.end());
}

} // namespace

bool sameStringSet(const QSet<QString>& a, const QSet<QString>& b) {
    // The size test makes one direction of lookup enough. With {a, b} and {b} the loop alone would
    // find b and call them equal.
    if (a.size() != b.size()) {
        return false;
    }
    for (const QString& member : b) {
        if (!a.contains(member)) {
            return false;
        }
    }
    return true;
}

// The hooks set here capture this, so the object must outlive every call that the console or the
// settings make through them.
AdminEventSaving::AdminEventSaving(AdminConsoleState& console, AdminEventSettings& settings)
    : console_(console), settings_(settings) {
    AdminDraftStep& step = console_.parts().eventDraft;
    step.needsPersist = [this] { return eventHasUnsavedChanges(); };
    step.unsavedSections = [this] {
        const auto& snapshot = console_.snapshot();
        return snapshot && snapshot->currentEvent ? eventUnsavedFields(*snapshot->currentEvent)
                                                  : QStringList();
    };
    step.persist = [this] { return persistEventDraft(); };
    console_.parts().saveSettings = [this] { return saveSettings(); };
    // The autosave hands over the id and the ticket it was scheduled with, so persistEventDraft
    // judges those and not whatever is open when the timer fires. Its parameters are values: the
    // coroutine keeps its own copies after the references here end.
    settings_.autosave = [this](const QString& eventId, const support::TaskTicket& context) {
        // Nobody awaits the autosave; it reports its own failure.
        QCoro::Task<bool> saving = persistEventDraft(eventId, context);
    };
}

bool AdminEventSaving::matchesEventContext(const QString& eventId,
                                           const support::TaskTicket& context) const {
    // Both tests are needed beside the id below: the same event can be open again under a newer
    // ticket, and a live ticket says nothing about which id the caller names.
    if (!context || !console_.shown()) {
        return false;
    }
    const auto& snapshot = console_.snapshot();
    return snapshot && snapshot->currentEvent && snapshot->currentEvent->id == eventId;
}

// The map must hold every key read here with the expected type, because the const operator[] has
// no answer for a missing key. Only the QR payment comes straight from the settings' working
// values and not from the map.
storage::EventSettingsUpdate AdminEventSaving::eventUpdate(const nlohmann::ordered_json& config,
                                                           const QString& name) const {
    // The single prompt id is derived from this list and never read from the form: the ids b, a
    // store b as the single id, and an empty list stores an empty one.
    const QStringList ids = texts(config["aiPromptIds"]);
    return storage::EventSettingsUpdate{
        .name = name,
        .language = text(config["language"]),
        .printEnabled = config["printEnabled"].get<bool>(),
        .autoPrintEnabled = config["autoPrintEnabled"].get<bool>(),
        .autoPrintCopies = config["autoPrintCopies"].get<int>(),
        .manualPrintEnabled = config["manualPrintEnabled"].get<bool>(),
        .manualPrintDefaultCopies = config["manualPrintDefaultCopies"].get<int>(),
        .manualPrintMaxCopies = config["manualPrintMaxCopies"].get<int>(),
        .qrEnabled = config["qrEnabled"].get<bool>(),
        .emailEnabled = config["emailEnabled"].get<bool>(),
        .guestCountdownEnabled = config["guestCountdownEnabled"].get<bool>(),
        .countdownSeconds = config["countdownSeconds"].get<int>(),
        .sharingInactivitySeconds = config["sharingInactivitySeconds"].get<int>(),
        .galleryIncludeIndividualPhotos = config["galleryIncludeIndividualPhotos"].get<bool>(),
        .qrPayment = settings_.values().qrPayment,
        // The form has no background: every save switches it off.
        .backgroundEnabled = false,
        .backgroundImagePath = QString(),
        .bwEnabled = config["bwEnabled"].get<bool>(),
        .aiEnabled = config["aiEnabled"].get<bool>(),
        .aiPrompt = text(config["aiPrompt"]),
        .aiPromptId = ids.isEmpty() ? QString() : ids.front(),
        .aiPromptIds = ids,
    };
}

void AdminEventSaving::startSync() const {
    // A console without a sync scope skips this, and the save counts as done all the same.
    if (AdminSyncScope* scope = console_.syncScope()) {
        // The cycle runs on by itself; the save does not wait for the cloud.
        QCoro::Task<> syncing = scope->syncNow();
    }
}

// The order is: check the context, bring the fields into bounds, copy the values, write under the
// registry, then reread. The context is checked again after each point where it may have gone. The
// parameters are values because the coroutine may outlive its caller's variables.
QCoro::Task<bool>
AdminEventSaving::persistEventDraft(std::optional<QString> expectedEventId,
                                    std::optional<support::TaskTicket> expectedContext,
                                    bool publishRealtime) {
    const auto& snapshot = console_.snapshot();
    // The id is copied out of the snapshot, which this method replaces later on; a reference into
    // it would not survive that.
    const QString eventId = expectedEventId.value_or(
        snapshot && snapshot->currentEvent ? snapshot->currentEvent->id : QString());
    const support::TaskTicket context = expectedContext.value_or(console_.eventContext().current());
    if (eventId.isEmpty() || !matchesEventContext(eventId, context)) {
        co_return true;
    }
    // This must come before the values are read. A countdown typed as 99 is rewritten to 30 first,
    // so the map, the store and the field all hold 30.
    settings_.canonicalizeBoundedEventFields();
    const nlohmann::ordered_json config = settings_.eventConfigValues();
    const QString name = settings_.eventName().text();
    storage::EventStore& store = console_.inputs().events;
    AdminConsoleState* const console = &console_;
    // The update is complete before anything is awaited, so typing during the write cannot mix
    // into it.
    const storage::EventSettingsUpdate update = eventUpdate(config, name);
    try {
        // The write is a coroutine so that the registry has a task to track. What the store throws
        // is kept in that task and comes out at the co_await below, inside the try. The update is
        // passed by value and so lives in the coroutine itself.
        const auto write = [](storage::EventStore& store,
                              storage::EventSettingsUpdate update) -> QCoro::Task<> {
            store.updateCurrentEvent(update);
            co_return;
        };
        QCoro::Task<> writing = console_.operationRegistry().track(
            kSaveOperation, write(store, update),
            std::chrono::duration_cast<std::chrono::milliseconds>(kSaveExpected));
        co_await writing;
        // The write is done whatever happened meanwhile; the rest belongs to its context (whose
        // ticket is stale too once the console is gone).
        if (context && matchesEventContext(eventId, context)) {
            // The unsaved fields are found by comparing with the snapshot. Without this reread the
            // values just saved would go on counting as unsaved.
            storage::BoothAdminSnapshot reread = store.loadAdminSnapshot();
            // The reread may name another event as current, one selected in the store meanwhile.
            // Then the old snapshot stays.
            if (matchesEventContext(eventId, context) && reread.currentEvent &&
                reread.currentEvent->id == eventId) {
                // The store names an event whose name was cleared; the field shows that name,
                // or it would stay unsaved against it for ever.
                if (name.trimmed().isEmpty()) {
                    // The flag marks the text as loaded and not typed, so that filling in the name
                    // does not count as the operator's change and start another save.
                    console->setApplyingLoadedData(true);
                    settings_.eventName().setText(reread.currentEvent->name);
                    console->setApplyingLoadedData(false);
                }
                // This comes last because it moves the reread away, and the name above is still
                // taken from it.
                console->replaceSnapshot(std::move(reread));
            }
        }
    } catch (const std::exception& error) {
        // The failure is reported even when its event is no longer open; only the status line
        // below depends on the context.
        devices::reportHandledError(error, QString(), kSaveOperation,
                                    {{"event_id", eventId.toStdString()}});
        if (context && matchesEventContext(eventId, context)) {
            console->setStatus(console->texts().adminStatusAutosaveFailed(),
                               AdminStatusTone::error);
        }
        // The working values are left as they are, so the fields still differ from the stored
        // event and the next change or flush tries again.
        co_return false;
    }
    if (!context) {
        co_return true;
    }
    // Sharing asks only for a live ticket, not for a match with the open event. It sends the map
    // that was written, not what the fields hold by now, and an unset function is skipped because
    // calling it would throw.
    if (publishRealtime && publishEvent) {
        publishEvent(name.trimmed(), config);
    }
    if (matchesEventContext(eventId, context)) {
        startSync();
        const l10n::AppLocalizations& texts = console->texts();
        console->setStatus(console->cloudSyncPending() ? texts.adminStatusSavedLocallySyncPending()
                                                       : texts.adminStatusSaved());
    }
    co_return true;
}

// A setting without a row here never counts as unsaved by itself. The AI prompt's text and the
// single prompt id are written by the save but have no row.
QStringList AdminEventSaving::eventUnsavedFields(const storage::BoothEventConfig& event) const {
    const AdminEventValues& values = settings_.values();
    // The number is compared as typed, not brought into bounds: 25 against a stored 20 differs
    // until a save rewrites it. Text that is no number reads as the fallback, so it differs only
    // if the event holds something else.
    const auto parsed = [](const AdminTextField& field, AdminEventSettings::Bounds bounds) {
        return AdminEventSettings::parsedControllerValue(field.text(), bounds.fallback);
    };
    // The order of the rows is the order of the result. QR, email and AI are compared by their
    // effective values, so an event can differ right after loading if the console's mode rules out
    // what it stores.
    const struct {
        const char* name;
        bool differs;
    } fields[] = {
        {"name", settings_.eventName().text().trimmed() != event.name},
        {"auto_print_copies",
         parsed(settings_.autoPrintCopies(), AdminEventSettings::kAutoPrintCopies) !=
             event.autoPrintCopies},
        {"manual_print_enabled", values.manualPrintEnabled != event.manualPrintEnabled},
        {"manual_print_default_copies",
         parsed(settings_.manualPrintDefaultCopies(),
                AdminEventSettings::kManualPrintDefaultCopies) != event.manualPrintDefaultCopies},
        {"manual_print_max_copies",
         parsed(settings_.manualPrintMaxCopies(), AdminEventSettings::kManualPrintMaxCopies) !=
             event.manualPrintMaxCopies},
        {"countdown_seconds",
         parsed(settings_.countdownSeconds(), AdminEventSettings::kCountdownSeconds) !=
             event.countdownSeconds},
        {"guest_countdown_enabled", values.guestCountdownEnabled != event.guestCountdownEnabled},
        {"sharing_inactivity_seconds",
         parsed(settings_.sharingInactivitySeconds(),
                AdminEventSettings::kSharingInactivitySeconds) != event.sharingInactivitySeconds},
        {"print_enabled", values.printEnabled != event.printEnabled},
        {"qr_enabled", settings_.effectiveQrEnabled() != event.qrEnabled},
        {"email_enabled", settings_.effectiveEmailEnabled() != event.emailEnabled},
        {"auto_print_enabled", values.autoPrintEnabled != event.autoPrintEnabled},
        {"gallery_individual_photos",
         values.galleryIncludeIndividualPhotos != event.galleryIncludeIndividualPhotos},
        {"qr_payment", !(values.qrPayment == event.qrPayment)},
        {"black_and_white", values.bwEnabled != event.bwEnabled},
        {"language", console_.language() != event.language},
        {"ai_enabled", settings_.effectiveAiEnabled() != event.aiEnabled},
        // The ids the save writes, derived from the layouts, against what the event holds.
        {"ai_prompt_ids",
         !sameStringSet(asSet(settings_.layoutAiPromptIds()), asSet(event.effectiveAiPromptIds()))},
    };
    QStringList names;
    for (const auto& field : fields) {
        if (field.differs) {
            names.append(QString::fromLatin1(field.name));
        }
    }
    return names;
}

bool AdminEventSaving::eventHasUnsavedChanges() const {
    const auto& snapshot = console_.snapshot();
    return snapshot && snapshot->currentEvent &&
           !eventUnsavedFields(*snapshot->currentEvent).isEmpty();
}

// The first failing test decides the message, so an invalid guest selection hides a missing PIN.
// Nothing is changed here.
std::optional<QString> AdminEventSaving::saveAllRefusal() const {
    const l10n::AppLocalizations& texts = console_.texts();
    if (!console_.layoutSet().isGuestSelectionValid()) {
        return l10n::lookupEditorLocalizations(texts.localeName()).guestTemplateSelectionRequired();
    }
    const auto& snapshot = console_.snapshot();
    const bool storedPin = snapshot && snapshot->settings.pinEnabled;
    // Switching the PIN on needs a new PIN only when none is in force: a draft that is on passes
    // with a stored PIN or with a pending one.
    if (console_.pinEnabledDraft() && !storedPin && !console_.pendingPin()) {
        return texts.adminStatusPinRequired();
    }
    // The draft counts here and not the stored state: switching the PIN off while 24/7 mode stays
    // on is refused too.
    if (console_.unattendedDraft() && !console_.pinEnabledDraft()) {
        return texts.adminStatusUnattendedPinRequired();
    }
    // Without a cloud account there are no styles to pick, so AI layouts are not held up.
    if (settings_.signedIn()) {
        for (const design::NamedPrintLayout* layout : settings_.aiLayoutsForCompatibility()) {
            // A list that is present but empty is still the layout's own and does not fall back to
            // the event's ids. Such a layout needs a prompt text of its own.
            const bool own = layout->aiPromptIds().has_value();
            const QStringList& ids = own ? *layout->aiPromptIds() : settings_.values().aiPromptIds;
            const QString& prompt = own ? layout->aiPrompt() : settings_.aiPrompt().text();
            if (ids.isEmpty() && prompt.trimmed().isEmpty()) {
                return texts.adminStatusPromptRequired();
            }
        }
    }
    return std::nullopt;
}

QCoro::Task<bool> AdminEventSaving::saveSettings() {
    if (!console_.shown()) {
        co_return false;
    }
    if (const std::optional<QString> refusal = saveAllRefusal()) {
        console_.setStatus(*refusal, AdminStatusTone::error);
        co_return false;
    }
    // As in the autosave, the fields must be in bounds before the map is built from them.
    settings_.canonicalizeBoundedEventFields();
    const nlohmann::ordered_json config = settings_.eventConfigValues();
    const QString name = settings_.eventName().text();
    const bool pinEnabled = console_.pinEnabledDraft();
    const std::optional<QString> pendingPin = console_.pendingPin();
    const bool unattended = console_.unattendedDraft();
    // The flag is set only at the very end of the action. If the action never starts, a write
    // throws or the console is closed during the reload, it stays false and so does the answer.
    auto saved = std::make_shared<bool>(false);
    AdminConsoleState* const console = &console_;
    AdminEventSaving* const self = this;
    QCoro::Task<> running = console_.run([=]() -> QCoro::Task<> {
        storage::EventStore& store = console->inputs().events;
        storage::SettingsStore& boothSettings = console->inputs().settings;
        // An unchanged event is not written, though the action goes on to the other parts. A throw
        // from any write skips all that follows, the reload and the flag included.
        if (self->eventHasUnsavedChanges()) {
            store.updateCurrentEvent(self->eventUpdate(config, name));
        }
        if (console->layoutSetUnsaved() && console->layoutSet().isGuestSelectionValid()) {
            store.updateCurrentLayoutSet(console->layoutSet());
        }
        if (console->screenDesignUnsaved()) {
            store.updateScreenDesignJson(
                QString::fromStdString(console->screenDesign().toPrettyJson()));
        }
        // The security settings can only be compared with a snapshot; without one they are left
        // alone.
        if (const auto& snapshot = console->snapshot()) {
            const storage::BoothSettings& stored = snapshot->settings;
            if (pinEnabled != stored.pinEnabled || pendingPin ||
                unattended != stored.unattendedModeEnabled) {
                // A change in either setting writes both. The PIN goes first, so that 24/7 mode is
                // not switched on ahead of the PIN it requires.
                boothSettings.updateAdminPin(pinEnabled, pendingPin);
                boothSettings.updateUnattendedMode(unattended);
            }
        }
        // The reload runs even when nothing was written. It makes the stored values the new basis
        // of comparison, which is what clears the unsaved state.
        QCoro::Task<> reloading = console->loadAdminData();
        co_await reloading;
        if (!console->shown()) {
            co_return;
        }
        console->setStatus(console->texts().adminStatusSettingsSaved(), AdminStatusTone::success);
        *saved = true;
    });
    co_await running;
    co_return *saved;
}

} // namespace mivo::admin
