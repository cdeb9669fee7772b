// Co-editing of the open event: joining, applying the others' states, the leases and locks, and
// sharing this console's changes.
#include "app/admin/admin_event_collaboration.h"

#include "app/admin/admin_console_state.h"
#include "app/admin/admin_event_saving.h"
#include "app/admin/admin_event_settings.h"
#include "app/admin/admin_sync_scope.h"
#include "app/cloud/booth_account.h"
#include "app/cloud/cloud_upload_auth.h"
#include "app/cloud/event_collaboration_service.h"
#include "app/cloud/id_token_claims.h"
#include "app/design/editor_seed_strings.h"
#include "app/design/print_layout_set.h"
#include "app/design/screen_design_config.h"
#include "app/devices/booth_log.h"
#include "app/devices/handled_error_reporter.h"
#include "app/l10n/app_localizations.h"
#include "app/storage/event_store.h"
#include "app/storage/settings_store.h"
#include "app/support/http_client.h"
#include "app/support/secret_redaction.h"

#include <algorithm>
#include <cmath>

namespace mivo::admin {

namespace {

using design::Json;

// The first two serve as keys in the state and lease objects, as lease and publish keys and as
// keys of the seen times, so one spelling has to hold for all of these uses.
const char* const kLayoutPath = "layout";
const char* const kScreenPath = "screen";
const char* const kNamePath = "details/eventName";

// Gives null for a node that is not an object, so incoming JSON of any shape can be walked level
// by level without a check before each step.
const Json* child(const Json& node, std::string_view key) {
    return node.is_object() ? design::json::present(node, key) : nullptr;
}

// A number truncated to a whole number; none for any other value.
std::optional<std::int64_t> wholeNumber(const Json* value) {
    if (!value || !value->is_number()) {
        return std::nullopt;
    }
    if (value->is_number_integer()) {
        return value->get<std::int64_t>();
    }
    // A fraction is cut towards zero, 2.9 to 2 and -2.9 to -2; infinities and NaN have no whole
    // number and are refused first.
    const double number = value->get<double>();
    if (!std::isfinite(number)) {
        return std::nullopt;
    }
    return std::int64_t(std::trunc(number));
}

// Any other kind of value reads as empty text, which the name and the two designs treat as nothing
// to apply.
QString textOf(const Json& value) {
    return value.is_string() ? design::json::toQString(value) : QString();
}

// The wrapping that acceptRealtimeValue relies on when a value comes in: updatedAt decides whether
// it is newer, actorId whether it is this console's own echo.
Json envelope(Json value, std::int64_t updatedAt, const QString& actorId) {
    return Json{{"value", std::move(value)},
                {"actorId", design::json::text(actorId)},
                {"updatedAt", updatedAt}};
}

// The failures of the network itself (no answer, a dropped or refused connection, a TLS
// failure, a time-out), which say nothing about the booth and are not reported.
bool isNetworkFailure(const std::exception& error) {
    return dynamic_cast<const support::HttpClientError*>(&error) != nullptr;
}

// The error as it is logged and reported: its text without secrets.
devices::HandledError redacted(const std::exception& error) {
    devices::HandledError handled = devices::HandledError::of(error);
    handled.text = support::redactSecrets(handled.text);
    return handled;
}

// The line of "collaboration.log" for a failure of co-editing.
void logDeferred(const QString& operation, const QString& eventId, const QString& text) {
    devices::collaborationLog(operation + QStringLiteral(" deferred event_id=") + eventId +
                              QStringLiteral(" error=\"") + support::redactSecrets(text) +
                              QLatin1Char('"'));
}

} // namespace

// Both hooks capture this object, so it has to outlive the last call made through them. The
// joining task is dropped on purpose: a QCoro coroutine starts at once and runs on after its task
// object is gone.
AdminEventCollaboration::AdminEventCollaboration(AdminConsoleState& console,
                                                 AdminEventSettings& settings,
                                                 AdminEventSaving& saving)
    : console_(console), settings_(settings), saving_(saving) {
    console_.parts().startCollaboration = [this] {
        QCoro::Task<> joining = ensureEventCollaboration();
    };
    saving_.publishEvent = [this](const QString& name, const Json& config) {
        publishEventSettings(name, config);
    };
}

// Whole milliseconds, rounded down, so the result compares directly with the updatedAt and
// expiresAt numbers in the shared state.
std::int64_t AdminEventCollaboration::nowMs() const {
    return std::chrono::floor<std::chrono::milliseconds>(console_.clock().now().time_since_epoch())
        .count();
}

// True while neither ticket has lapsed, the console is shown, the same event is open and the
// console still holds this very service. Before the service is made both pointers are null and
// compare equal, so the test also works in the early part of a join.
bool AdminEventCollaboration::isActive(const Join& join) const {
    if (!join.generation || !join.context || !console_.shown()) {
        return false;
    }
    const auto& snapshot = console_.snapshot();
    return snapshot && snapshot->currentEvent && snapshot->currentEvent->id == join.eventId &&
           console_.collaboration().get() == join.service;
}

// Needs an open event, which the join has checked. Each value gets the same time and actor. The
// layout and the screen go in as JSON text, not as nested objects, and applyCollaborationState
// reads them back as text.
Json AdminEventCollaboration::initialState(std::int64_t now) const {
    const auto& snapshot = console_.snapshot();
    Json config = Json::object();
    const Json values = settings_.eventConfigValues();
    for (const auto& [key, value] : values.items()) {
        config[key] = envelope(value, now, actorId_);
    }
    return Json{
        {"details",
         {{"eventName",
           envelope(design::json::text(snapshot->currentEvent->name), now, actorId_)}}},
        {"config", std::move(config)},
        {"layout", envelope(console_.layoutSet().toJsonString(), now, actorId_)},
        {"screen", envelope(console_.screenDesign().toPrettyJson(), now, actorId_)},
    };
}

QCoro::Task<> AdminEventCollaboration::ensureEventCollaboration() {
    // Nobody awaits the join: a failure outside the service's own (the store's booth id, the
    // sign-in's token) is reported here.
    try {
        QCoro::Task<> joining = joinEventCollaboration();
        co_await joining;
    } catch (const std::exception& error) {
        devices::reportHandledError(redacted(error), QString(),
                                    QStringLiteral("collaboration.join"));
    }
}

// Replaces whatever service the console holds by one for the open event: the old one is closed,
// the sign-in token fetched, the seen times reset, and the new service is built with its callbacks
// and started. After the wait for the token the join is checked again, because the event may have
// been switched or the console hidden meanwhile.
QCoro::Task<> AdminEventCollaboration::joinEventCollaboration() {
    const std::shared_ptr<const cloud::CloudUploadAuth> auth = console_.inputs().cloudAuth;
    const auto& snapshot = console_.snapshot();
    if (!console_.shown() || !auth || !snapshot || !snapshot->currentEvent) {
        co_return;
    }
    // A copy, since the snapshot behind the reference can change during the waits below.
    const QString eventId = snapshot->currentEvent->id;
    // Calling again for the event already joined keeps its service and its seen times.
    if (console_.collaboration() && console_.collaborationEventId() == eventId) {
        co_return;
    }
    // Taking the next ticket outdates an earlier join that is still waiting, so that one stops at
    // its next check.
    Join join{console_.collaborationStarts().next(), console_.eventContext().current(), eventId,
              nullptr};
    // The console's slot is emptied before the old service is closed, so a callback set off by
    // close() finds its join no longer active and changes nothing.
    std::unique_ptr<cloud::EventCollaborationService> detached =
        std::move(console_.collaboration());
    join_.reset();
    // Set before a service exists. The early return above asks for a service as well as a matching
    // id, so a join that ends without one does not block the next attempt.
    console_.collaborationEventId() = eventId;
    console_.collaborationLockTimer().reset();
    console_.layoutLockedByOther() = false;
    console_.screenLockedByOther() = false;
    if (detached) {
        detached->close();
        detached.reset();
    }
    const auto joining = [this, &join] { return join.generation && isActive(join); };
    if (!joining()) {
        co_return;
    }
    QCoro::Task<std::optional<QString>> asking = auth->currentIdToken();
    const std::optional<QString> token = co_await asking;
    if (!joining()) {
        co_return;
    }
    // The owner's uid is read out of the token itself, so a token without one ends the join just
    // like a missing token.
    const std::optional<QString> uid = token ? cloud::uidFromIdToken(*token) : std::nullopt;
    if (!token || !uid) {
        // Without a usable sign-in the next load tries again.
        co_return;
    }
    // This id marks the console's own writes and leases. It must be set before the service can
    // deliver a state, since acceptRealtimeValue and updateCollaborationLocks compare against it.
    actorId_ = cloud::EventCollaborationService::actorIdForBooth(
        console_.inputs().settings.getAppSetting(QLatin1String(cloud::kBoothIdSetting)));

    // Values written before this moment are never applied.
    const std::int64_t now = nowMs();
    std::map<QString, qint64>& seen = console_.realtimeSeenAt();
    seen.clear();
    seen[QLatin1String(kNamePath)] = now;
    const Json values = settings_.eventConfigValues();
    // Just the keys this console knows get a starting time. An unknown key counts as seen at 0, so
    // its first value with a positive time is accepted, and applyConfigValue then ignores it.
    for (const auto& item : values.items()) {
        seen[QStringLiteral("config/") + QString::fromStdString(item.key())] = now;
    }
    seen[QLatin1String(kLayoutPath)] = now;
    seen[QLatin1String(kScreenPath)] = now;

    // The callbacks find the join through a holder, since the service is made after them.
    auto holder = std::make_shared<std::optional<Join>>();
    cloud::EventCollaborationService::Config config;
    config.realtimeUrl = console_.realtimeUrl().isEmpty() ? QStringLiteral(MIVO_REALTIME_URL)
                                                          : console_.realtimeUrl();
    config.eventId = eventId;
    config.ownerUid = *uid;
    config.actorId = actorId_;
    config.idToken = auth->currentIdToken;
    config.clock = console_.sharedClock();
    AdminEventCollaboration* const self = this;
    // Both callbacks test this ticket before they touch self, and they do nothing until the holder
    // has been filled.
    const support::TaskTicket alive = support::TaskTicket::whileAlive(&console_);
    config.onState = [self, holder, alive](const Json& node) {
        if (alive && *holder) {
            QCoro::Task<> applying = self->applyCollaborationState(**holder, node);
        }
    };
    config.onError = [self, holder, alive](const QString& text) {
        if (alive && *holder) {
            self->onServiceError(**holder, text);
        }
    };
    console_.collaboration() = std::make_unique<cloud::EventCollaborationService>(config);
    cloud::EventCollaborationService* const service = console_.collaboration().get();
    // The pointer has to be in the join before it is copied into the holder and the member; with a
    // null there isActive would refuse every state of this service.
    join.service = service;
    *holder = join;
    join_ = join;
    // Stamped with the same time as the seen entries. If these values come back they are not newer
    // than what is recorded and are refused: with both at 5000, 5000 <= 5000.
    const Json initial = initialState(now);
    try {
        QCoro::Task<> starting = service->start(initial);
        co_await starting;
    } catch (const std::exception& error) {
        if (!join.generation) {
            // Left or gone meanwhile; whoever left closed the service.
            co_return;
        }
        // Asked before the service is taken out of the console, because isActive is false from
        // then on and the failure would be neither logged nor shown.
        const bool wasActive = isActive(join);
        std::unique_ptr<cloud::EventCollaborationService> failed;
        // A newer join may have put its own service into the slot during the wait; that one must
        // stay untouched.
        if (console_.collaboration().get() == service) {
            failed = std::move(console_.collaboration());
            join_.reset();
        }
        if (failed) {
            failed->close();
        }
        if (wasActive) {
            logDeferred(QStringLiteral("collaboration.join"), eventId,
                        QString::fromUtf8(error.what()));
            console_.setCloudSyncPending(true);
            console_.setStatus(console_.texts().adminStatusCollaborationNotConnected(),
                               AdminStatusTone::error);
        }
        co_return;
    }
    // The ticket still holds here, so no newer join has taken over, yet the event or the
    // visibility has changed. If the ticket has lapsed, closing the service was up to whoever
    // ended the join.
    if (join.generation && !isActive(join) && console_.collaboration().get() == service) {
        // The event changed under the join: this service serves nobody.
        std::unique_ptr<cloud::EventCollaborationService> stale =
            std::move(console_.collaboration());
        join_.reset();
        stale->close();
    }
}

// Errors from a replaced service or a left event are dropped, so they cannot put an error status
// over another event. The service itself stays in place.
void AdminEventCollaboration::onServiceError(const Join& join, const QString& text) {
    if (!isActive(join)) {
        return;
    }
    logDeferred(QStringLiteral("collaboration.stream"), join.eventId, text);
    console_.setCloudSyncPending(true);
    console_.setStatus(console_.texts().adminStatusCollaborationUnavailable(),
                       AdminStatusTone::error);
}

// Feeds a state through the same path as the service's own callback, under the current join;
// without a join it is ignored.
void AdminEventCollaboration::deliverState(const Json& node) {
    if (join_) {
        QCoro::Task<> applying = applyCollaborationState(*join_, node);
    }
}

// Lets a value through if it is newer than the last one recorded for its path and comes from
// another actor. The time is recorded on the way, so a caller that gets true has to use the value
// now: it is refused when it arrives again. With 1000 recorded, 1000 is refused and 1001 passes. A
// missing or non-numeric updatedAt counts as 0 and is refused.
bool AdminEventCollaboration::acceptRealtimeValue(const QString& path, const Json* node) {
    if (!node || !node->is_object()) {
        return false;
    }
    const std::int64_t updatedAt = wholeNumber(child(*node, "updatedAt")).value_or(0);
    std::map<QString, qint64>& seen = console_.realtimeSeenAt();
    const auto known = seen.find(path);
    if (updatedAt <= (known == seen.end() ? 0 : known->second)) {
        return false;
    }
    // A design edited here and not yet saved wins for now; its time stays unrecorded, so the
    // value can still be taken once the local copy is saved.
    if ((path == QLatin1String(kLayoutPath) && console_.layoutSetUnsaved()) ||
        (path == QLatin1String(kScreenPath) && console_.screenDesignUnsaved())) {
        return false;
    }
    // Recorded for this console's own echo too, so an older value from someone else that arrives
    // later is still refused.
    seen[path] = updatedAt;
    const Json* actor = child(*node, "actorId");
    return !(actor && actor->is_string() && design::json::toQString(*actor) == actorId_);
}

// Puts one incoming setting into the working values or the form and stores nothing;
// applyCollaborationState saves once after the last entry. A value of the wrong type does not fail
// but becomes off, the field's default or empty, depending on the setting.
void AdminEventCollaboration::applyConfigValue(const std::string& key, const Json& value) {
    static const std::map<std::string, bool AdminEventValues::*> switches{
        {"printEnabled", &AdminEventValues::printEnabled},
        {"qrEnabled", &AdminEventValues::qrEnabled},
        {"emailEnabled", &AdminEventValues::emailEnabled},
        {"autoPrintEnabled", &AdminEventValues::autoPrintEnabled},
        {"manualPrintEnabled", &AdminEventValues::manualPrintEnabled},
        {"guestCountdownEnabled", &AdminEventValues::guestCountdownEnabled},
        {"galleryIncludeIndividualPhotos", &AdminEventValues::galleryIncludeIndividualPhotos},
        {"bwEnabled", &AdminEventValues::bwEnabled},
    };
    // Built anew on each call because it refers to the text fields of this object's settings,
    // unlike the static table of switches above.
    const struct {
        const char* key;
        AdminTextField& field;
        int fallback;
    } numbers[] = {
        {"autoPrintCopies", settings_.autoPrintCopies(),
         AdminEventSettings::kAutoPrintCopies.fallback},
        {"manualPrintDefaultCopies", settings_.manualPrintDefaultCopies(),
         AdminEventSettings::kManualPrintDefaultCopies.fallback},
        {"manualPrintMaxCopies", settings_.manualPrintMaxCopies(),
         AdminEventSettings::kManualPrintMaxCopies.fallback},
        {"countdownSeconds", settings_.countdownSeconds(),
         AdminEventSettings::kCountdownSeconds.fallback},
        {"sharingInactivitySeconds", settings_.sharingInactivitySeconds(),
         AdminEventSettings::kSharingInactivitySeconds.fallback},
    };
    // The working values change as the form changes them; the flag of the caller keeps the
    // changes from scheduling autosaves.
    if (const auto found = switches.find(key); found != switches.end()) {
        // Anything other than a JSON true switches the setting off, including an entry without a
        // value, which arrives here as null.
        const bool on = value.is_boolean() && value.get<bool>();
        const auto member = found->second;
        settings_.eventValueChanged([member, on](AdminEventValues& v) { v.*member = on; });
        return;
    }
    for (const auto& number : numbers) {
        // A fraction is cut, 2.7 to 2, while text or null puts the field's default in its place.
        if (key == number.key) {
            // Not clamped here: the save that follows writes the bounded value back.
            const std::int64_t whole = wholeNumber(&value).value_or(number.fallback);
            number.field.setText(QString::number(whole));
            return;
        }
    }
    if (key == "qrPayment") {
        const payments::EventQrPayment payment = payments::EventQrPayment::fromJson(value);
        settings_.eventValueChanged([&payment](AdminEventValues& v) { v.qrPayment = payment; });
    } else if (key == "language") {
        console_.setLanguage(design::normalizeEditorLanguage(textOf(value)));
    } else if (key == "aiPrompt") {
        settings_.aiPrompt().setText(textOf(value));
    } else if (key == "aiPromptId") {
        const QString id = textOf(value);
        settings_.eventValueChanged([&id](AdminEventValues& v) { v.aiPromptId = id; });
    } else if (key == "aiPromptIds") {
        // Order is kept and repeats are dropped, so a, b, a gives a, b. An item that is not text
        // becomes an empty id, and a value that is not an array clears the list.
        QStringList ids;
        if (value.is_array()) {
            for (const Json& item : value) {
                const QString id = textOf(item);
                if (!ids.contains(id)) {
                    ids.append(id);
                }
            }
        }
        settings_.eventValueChanged([&ids](AdminEventValues& v) { v.aiPromptIds = ids; });
    }
    // aiEnabled and unknown keys change nothing: the AI switch derives from the layouts.
}

// Brings one state of the shared event into the console: locks first, then name, settings, layout
// and screen in memory, then the saves. Join and node are taken by value because the coroutine
// runs on after its caller's arguments are gone. One state is applied at a time, and the end of
// the method starts the one that waited.
QCoro::Task<> AdminEventCollaboration::applyCollaborationState(Join join, Json node) {
    if (!isActive(join)) {
        co_return;
    }
    // Done before a state can be put aside, so another editor's lease shows at once even while an
    // earlier state is still being saved.
    updateCollaborationLocks(node);
    if (console_.applyingRemoteState()) {
        // One state waits; a newer one replaces it.
        console_.deferredRemoteState() = std::move(node);
        // Kept with its own join, so the waiting state is dropped if its event is no longer open
        // when its turn comes.
        deferredJoin_ = join;
        co_return;
    }
    const Json* state = child(node, "state");
    if (!state || !state->is_object()) {
        co_return;
    }
    // Checked after both waits for a save and again at the end, since the console may be gone by
    // then and none of its members may be touched.
    const support::TaskTicket alive = support::TaskTicket::whileAlive(&console_);
    // While this is set, edits are refused and further states wait. It must be cleared at the end,
    // so the early returns after this point are only for a console that no longer exists.
    console_.setApplyingRemoteState(true);
    AdminConsoleState* const console = &console_;
    try {
        bool settingsChanged = false;
        bool layoutChanged = false;
        bool screenChanged = false;
        const Json* details = child(*state, "details");
        const Json* name = details ? child(*details, "eventName") : nullptr;
        if (acceptRealtimeValue(QLatin1String(kNamePath), name)) {
            const Json* value = child(*name, "value");
            const QString text = value ? textOf(*value) : QString();
            // A blank name is not taken over and an equal one causes no save, though the time of
            // either has already been recorded.
            if (!text.trimmed().isEmpty() && text != settings_.eventName().text()) {
                console_.setApplyingLoadedData(true);
                settings_.eventName().setText(text);
                console_.setApplyingLoadedData(false);
                settingsChanged = true;
            }
        }
        if (const Json* config = child(*state, "config"); config && config->is_object()) {
            for (const auto& [key, entry] : config->items()) {
                if (!acceptRealtimeValue(QStringLiteral("config/") + QString::fromStdString(key),
                                         &entry)) {
                    continue;
                }
                // Every accepted entry counts, also one equal to the working value.
                const Json* value = child(entry, "value");
                applyConfigValue(key, value ? *value : Json());
                settingsChanged = true;
            }
        }
        // The event's language, as the settings above may just have changed it.
        const QString language = console_.language();
        const Json* layout = child(*state, kLayoutPath);
        if (acceptRealtimeValue(QLatin1String(kLayoutPath), layout)) {
            const Json* value = child(*layout, "value");
            const QString text = value ? textOf(*value) : QString();
            const std::string current = console_.layoutSet().toJsonString();
            // An identical text is skipped, so it leads to no parsing, no redraw and no save.
            if (!text.isEmpty() && text.toStdString() != current) {
                // Each incoming layout without its own styles keeps this console's choice.
                const auto merged = design::preserveLayoutAiSelections(current, text.toStdString());
                design::PrintLayoutSet set =
                    design::PrintLayoutSet::fromJsonString(merged.first, language);
                // The normalizing hook is optional; without it the parsed set is used as it is.
                const auto& normalize = console_.parts().normalizeLayoutSet;
                console_.setLayoutSet(normalize ? normalize(std::move(set)) : std::move(set));
                layoutChanged = true;
            }
        }
        const Json* screen = child(*state, kScreenPath);
        if (acceptRealtimeValue(QLatin1String(kScreenPath), screen)) {
            const Json* value = child(*screen, "value");
            const QString text = value ? textOf(*value) : QString();
            if (!text.isEmpty() && text.toStdString() != console_.screenDesign().toPrettyJson()) {
                console_.setScreenDesign(
                    design::ScreenDesignConfig::fromJsonString(text.toStdString(), language));
                screenChanged = true;
            }
        }
        const bool changed = settingsChanged || layoutChanged || screenChanged;
        // The widgets hear of the new values before the saves, which may suspend this coroutine
        // for a while.
        if (changed) {
            settings_.applyEventLocale();
            Q_EMIT console_.changed();
        }
        storage::EventStore& store = console_.inputs().events;
        // Saves under the event id and context of the join, not under whatever event is open by
        // the time it runs.
        const auto saveSettings = [&]() -> QCoro::Task<> {
            QCoro::Task<bool> saving = saving_.persistEventDraft(join.eventId, join.context, false);
            co_await saving;
        };
        // The join is checked again before each save because every wait gives the user time to
        // switch events, and the values of one event would otherwise be written into another.
        if (settingsChanged && isActive(join)) {
            QCoro::Task<> saving = saveSettings();
            co_await saving;
            if (!alive) {
                co_return;
            }
            if (isActive(join) && console_.area() == AdminArea::gallery &&
                console_.parts().reloadGallery) {
                console_.parts().reloadGallery();
            }
        }
        // A layout set without a valid guest selection stays in the working state but is not
        // stored, the same condition layoutEdited puts on publishing.
        if (layoutChanged && isActive(join) && console_.layoutSet().isGuestSelectionValid()) {
            const design::PrintLayoutSet set = console_.layoutSet();
            store.updateCurrentLayoutSet(set);
            if (isActive(join)) {
                console_.setSavedLayoutSetJson(QString::fromStdString(set.toJsonString()));
            }
            // The AI settings derive from the layouts.
            if (!settingsChanged && isActive(join)) {
                // Needed only when no setting changed: the save further up already ran with the
                // new layouts in place.
                QCoro::Task<> saving = saveSettings();
                co_await saving;
                if (!alive) {
                    co_return;
                }
            }
        }
        if (screenChanged && isActive(join)) {
            // One text goes both to the store and to the saved copy, so the two cannot differ.
            const QString pretty = QString::fromStdString(console_.screenDesign().toPrettyJson());
            store.updateScreenDesignJson(pretty);
            if (isActive(join)) {
                console_.setSavedScreenDesignJson(pretty);
            }
        }
        if (changed && isActive(join)) {
            // Started and left to run; applying the state does not wait for the sync.
            if (AdminSyncScope* scope = console_.syncScope()) {
                QCoro::Task<> syncing = scope->syncNow();
            }
            Q_EMIT console_.changed();
        }
    } catch (const std::exception& error) {
        // A failure ends the remaining saves but not the method. The flag still has to be cleared
        // below, or editing would stay blocked and later states would wait for good.
        devices::reportHandledError(redacted(error), QString(),
                                    QStringLiteral("collaboration.apply_state"),
                                    {{"event_id", join.eventId.toStdString()}});
    }
    if (!alive) {
        co_return;
    }
    console->setApplyingRemoteState(false);
    std::optional<Json> deferred = std::move(console->deferredRemoteState());
    // Moving out of an optional leaves it engaged, so without this reset an emptied state would
    // look like one still waiting. Both are cleared before the next apply starts, as that one may
    // put a newer state aside.
    console->deferredRemoteState().reset();
    const std::optional<Join> deferredJoin = std::move(deferredJoin_);
    deferredJoin_.reset();
    if (deferred && deferredJoin && console->shown()) {
        QCoro::Task<> next = applyCollaborationState(*deferredJoin, std::move(*deferred));
    }
}

// Works out from the leases whether someone else holds the layout or the screens, signals a
// change, and plans a recheck for the moment the first of those leases runs out. Expiry sends no
// state of its own here, so without the recheck a lock could stay on display after its lease has
// ended.
void AdminEventCollaboration::updateCollaborationLocks(const Json& node) {
    const std::int64_t now = nowMs();
    const bool attached = console_.collaboration() != nullptr && !actorId_.isEmpty();
    const Json* leases = child(node, "leases");
    std::optional<std::int64_t> earliest;
    const auto lockedBy = [&](const char* key) {
        const Json* lease = leases ? child(*leases, key) : nullptr;
        if (!lease || !lease->is_object()) {
            return false;
        }
        // A lease without a readable expiry counts as expired at 0, while one without a readable
        // actor counts as somebody else's.
        const std::int64_t expiresAt = wholeNumber(child(*lease, "expiresAt")).value_or(0);
        const Json* holder = child(*lease, "actorId");
        const bool other =
            !(holder && holder->is_string() && design::json::toQString(*holder) == actorId_);
        const bool locked = attached && other && now < expiresAt;
        if (locked) {
            earliest = std::min(earliest.value_or(expiresAt), expiresAt);
        }
        return locked;
    };
    const bool layout = lockedBy(kLayoutPath);
    const bool screen = lockedBy(kScreenPath);
    const bool changed =
        layout != console_.layoutLockedByOther() || screen != console_.screenLockedByOther();
    console_.layoutLockedByOther() = layout;
    console_.screenLockedByOther() = screen;
    if (changed && console_.shown()) {
        Q_EMIT console_.changed();
    }
    // The old recheck is dropped in every case, including when no lock is left to wait for.
    console_.collaborationLockTimer().reset();
    if (!earliest) {
        return;
    }
    // The margin places the check after the expiry, when the lease no longer counts. With 3000 ms
    // left the timer waits 3000 ms plus the margin, if that is below the maximum; a longer lease
    // is checked at the maximum and the wait is worked out anew.
    const std::int64_t wait = std::clamp<std::int64_t>(*earliest - now, 1, kLockRecheckMax.count());
    AdminEventCollaboration* const self = this;
    console_.collaborationLockTimer() =
        console_.timers().startOnce(std::chrono::milliseconds(wait) + kLockRecheckMargin, [self] {
            // Copied out of the closure first, because the update resets the timer that holds this
            // callback. The service's latest data is read, not the node of the call that planned
            // the check.
            AdminEventCollaboration* const collaboration = self;
            AdminConsoleState& console = collaboration->console_;
            if (console.collaboration() && console.shown()) {
                collaboration->updateCollaborationLocks(console.collaboration()->data());
            }
        });
}

// Asks the service for the lease directly and not the displayed flag. A refusal because of a lease
// sets a status, one during an incoming state is silent. Without a service there is no lease to
// respect and editing is allowed.
bool AdminEventCollaboration::mayEditLayout() {
    if (console_.applyingRemoteState()) {
        return false;
    }
    if (console_.collaboration() && console_.collaboration()->leaseHeldByOther(kLayoutPath)) {
        console_.setStatus(console_.texts().adminStatusLayoutLockedByOther(),
                           AdminStatusTone::error);
        return false;
    }
    return true;
}

// The screens have a lease of their own, so somebody working on the layout does not block them.
bool AdminEventCollaboration::mayEditScreens() {
    if (console_.applyingRemoteState()) {
        return false;
    }
    if (console_.collaboration() && console_.collaboration()->leaseHeldByOther(kScreenPath)) {
        console_.setStatus(console_.texts().adminStatusScreensLockedByOther(),
                           AdminStatusTone::error);
        return false;
    }
    return true;
}

// While the guest selection is invalid nothing is scheduled, so an edit that breaks it starts no
// publish of its own.
void AdminEventCollaboration::layoutEdited() {
    if (console_.layoutSet().isGuestSelectionValid()) {
        startPublishTimer(true);
    }
}

void AdminEventCollaboration::screensEdited() {
    startPublishTimer(false);
}

// Collects the edits of one interval into a single publish, with separate timers for the layout
// and the screens. The first edit starts the timer and later ones do not push it back, so
// continuous editing still goes out once per interval.
void AdminEventCollaboration::startPublishTimer(bool layout) {
    std::unique_ptr<support::RepeatingTimer>& timer =
        layout ? console_.layoutPublishTimer() : console_.screenPublishTimer();
    // Throttled: an edit during a pending publish rides along with it.
    if (timer) {
        return;
    }
    AdminEventCollaboration* const self = this;
    timer = console_.timers().startOnce(kPublishInterval, [self, layout] {
        // Copied before the reset below destroys the timer, as the closure and its captures may go
        // with it.
        AdminEventCollaboration* const collaboration = self;
        const bool forLayout = layout;
        AdminConsoleState& console = collaboration->console_;
        (forLayout ? console.layoutPublishTimer() : console.screenPublishTimer()).reset();
        // Looked up when the timer fires, since the service may have been replaced or closed since
        // the edit.
        cloud::EventCollaborationService* service = console.collaboration().get();
        if (!service) {
            return;
        }
        const QString key = QLatin1String(forLayout ? kLayoutPath : kScreenPath);
        // Taken when the timer fires and not at the edit, so changes made during the interval are
        // included.
        const QString value = QString::fromStdString(
            forLayout ? console.layoutSet().toJsonString() : console.screenDesign().toPrettyJson());
        // A join that went meanwhile (another event, the console gone) takes its service along.
        const support::TaskTicket generation = console.collaborationStarts().current();
        // The lease is taken before the value is sent, so the others can see who is editing before
        // the change reaches them.
        const auto action = [service, generation, key, value]() -> QCoro::Task<> {
            QCoro::Task<> leasing = service->holdLease(key);
            co_await leasing;
            // The service is a plain pointer that may have been destroyed during the wait for the
            // lease; the ticket has to be checked before it is used again.
            if (!generation) {
                co_return;
            }
            QCoro::Task<> publishing = service->publish(key, value);
            co_await publishing;
        };
        QCoro::Task<bool> publishing = collaboration->publishRealtimeBestEffort(
            action, console.collaborationEventId(),
            forLayout ? QStringLiteral("collaboration.edit_layout")
                      : QStringLiteral("collaboration.edit_screen"));
    });
}

// Sends the layout at once, without taking a lease and without regard to a pending throttled
// publish, which still runs later with the value of that time.
void AdminEventCollaboration::publishSavedLayout() {
    cloud::EventCollaborationService* service = console_.collaboration().get();
    if (!service) {
        return;
    }
    const QString value = QString::fromStdString(console_.layoutSet().toJsonString());
    QCoro::Task<bool> publishing = publishRealtimeBestEffort(
        [service, value] { return service->publish(QLatin1String(kLayoutPath), value); },
        console_.collaborationEventId(), QStringLiteral("collaboration.publish_layout"));
}

// The counterpart for the screens, equally immediate and without a lease; the text is fixed now,
// so later edits do not alter what is sent.
void AdminEventCollaboration::publishSavedScreens() {
    cloud::EventCollaborationService* service = console_.collaboration().get();
    if (!service) {
        return;
    }
    const QString value = QString::fromStdString(console_.screenDesign().toPrettyJson());
    QCoro::Task<bool> publishing = publishRealtimeBestEffort(
        [service, value] { return service->publish(QLatin1String(kScreenPath), value); },
        console_.collaborationEventId(), QStringLiteral("collaboration.publish_screen"));
}

// Sends the name and the settings in one call instead of one per value. A setting countdownSeconds
// goes out under config/countdownSeconds, the same path that acceptRealtimeValue uses for its seen
// time.
void AdminEventCollaboration::publishEventSettings(const QString& name, const Json& config) {
    cloud::EventCollaborationService* service = console_.collaboration().get();
    if (!service) {
        return;
    }
    std::vector<std::pair<QString, Json>> values;
    values.emplace_back(QLatin1String(kNamePath), design::json::text(name));
    for (const auto& [key, value] : config.items()) {
        values.emplace_back(QStringLiteral("config/") + QString::fromStdString(key), value);
    }
    QCoro::Task<bool> publishing = publishRealtimeBestEffort(
        [service, values] { return service->publishMany(values); }, console_.collaborationEventId(),
        QStringLiteral("collaboration.publish_event"));
}

// Turns a failure of the action into a log line, a report unless the network is to blame, and a
// pending mark on the console. Since standard exceptions end here as false, the callers can drop
// the task without losing an error.
QCoro::Task<bool>
AdminEventCollaboration::publishRealtimeBestEffort(std::function<QCoro::Task<>()> action,
                                                   QString eventId, QString operation) {
    const support::TaskTicket alive = support::TaskTicket::whileAlive(&console_);
    try {
        // The action is a by-value parameter and so lives in this coroutine's frame. A lambda
        // coroutine reads its captures through its closure, which therefore has to last until the
        // wait is over.
        QCoro::Task<> running = action();
        co_await running;
        co_return true;
    } catch (const std::exception& error) {
        // The service keeps the token out of its texts; whatever else a text carries (an
        // address's auth value) goes here.
        const devices::HandledError handled = redacted(error);
        logDeferred(operation, eventId, handled.text);
        if (!isNetworkFailure(error)) {
            nlohmann::ordered_json context = nlohmann::ordered_json::object();
            if (!eventId.isEmpty()) {
                context["event_id"] = eventId.toStdString();
            }
            devices::reportHandledError(handled, QString(), operation, context);
        }
        // The console may have gone during the action; logging and reporting do not need it, the
        // pending mark does.
        if (alive) {
            console_.setCloudSyncPending(true);
        }
    }
    co_return false;
}

} // namespace mivo::admin
