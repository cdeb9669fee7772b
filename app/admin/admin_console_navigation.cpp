// The console's navigation: the area switch behind the unsaved-changes guard, the flush of the
// drafts before leaving, back and sign-out.
#include "app/admin/admin_console_state.h"
#include "app/admin/admin_failure_texts.h"
#include "app/admin/admin_sync_scope.h"
#include "app/design/errors.h"
#include "app/devices/handled_error_reporter.h"
#include "app/l10n/app_localizations.h"

namespace mivo::admin {

namespace {

// A hook copied out of the parts before it is awaited, so that the coroutine it starts keeps its
// captures even when the part is replaced meanwhile.
template <typename Hook>
Hook copyOf(const Hook& hook) {
    return hook;
}

} // namespace

// Choosing the area already open does nothing, not even a flush. Otherwise the area changes only
// after the guard has agreed and the console is still shown.
QCoro::Task<> AdminConsoleState::goToArea(AdminArea target) {
    if (!shown() || target == area_) {
        co_return;
    }
    const support::TaskTicket alive = shown_.current();
    QCoro::Task<bool> guard = confirmDiscardIfDirty();
    const bool mayLeave = co_await guard;
    if (!alive || !mayLeave) {
        co_return;
    }
    setArea(target);
    updatePromptFastSync();
    // The value is passed on for every area, so leaving matters as much as entering: events to
    // hardware turns both pumps on and refreshes the devices, hardware to events turns both off
    // and refreshes nothing.
    const bool hardware = target == AdminArea::hardware;
    if (parts_.setPreviewPump) {
        parts_.setPreviewPump(hardware);
    }
    if (parts_.setPrinterStatusPump) {
        parts_.setPrinterStatusPump(hardware);
    }
    if (hardware && parts_.refreshHardware) {
        parts_.refreshHardware();
    }
}

// The guard shared by the area switch, closing and sign-out; true means the operator may leave.
// Event, layout and screen drafts are saved without a question, and only differing security drafts
// bring up the dialog.
QCoro::Task<bool> AdminConsoleState::confirmDiscardIfDirty() {
    const support::TaskTicket alive = shown_.current();
    QCoro::Task<bool> flushing = flushAutosaves();
    const bool flushed = co_await flushing;
    if (!alive) {
        co_return false;
    }
    // Unsaved work that could not be written keeps the operator here, with no offer to discard it.
    if (!flushed) {
        prompts_.showSnackBar(texts().adminStatusAutosaveFailed());
        co_return false;
    }
    if (!securityDraftsDiffer()) {
        co_return true;
    }
    QCoro::Task<UnsavedChoice> asking = prompts_.askUnsavedChanges();
    const UnsavedChoice choice = co_await asking;
    if (!alive) {
        co_return false;
    }
    switch (choice) {
    case UnsavedChoice::cancel:
        co_return false;
    case UnsavedChoice::save: {
        const auto saveSettings = copyOf(parts_.saveSettings);
        // With no part to save the settings, the choice cannot be carried out, so the operator
        // stays with the drafts intact.
        if (!saveSettings) {
            co_return false;
        }
        QCoro::Task<bool> saving = saveSettings();
        const bool saved = co_await saving;
        co_return saved;
    }
    case UnsavedChoice::discard:
        break;
    }
    // Discarding reloads everything, which resets the drafts to the stored settings. A reload
    // that fails leaves the drafts as they were, so the operator stays.
    try {
        QCoro::Task<> reloading = loadAdminData();
        co_await reloading;
    } catch (const std::exception& error) {
        devices::reportHandledError(error, QString(), QStringLiteral("admin.load"));
        co_return false;
    }
    // The reload may have outlasted the console, and then there is nothing left to leave.
    co_return alive.isCurrent();
}

// Names what is still unsaved. Event fields count only while an event is open and get a prefix, so
// "name" becomes "event.name"; layout and screen sections keep the names their steps give.
QStringList AdminConsoleState::dirtySections() const {
    QStringList sections;
    if (snapshot_ && snapshot_->currentEvent) {
        for (const QString& field : parts_.eventDraft.sections()) {
            sections.append(QStringLiteral("event.") + field);
        }
    }
    sections.append(parts_.layoutDraft.sections());
    sections.append(parts_.screenDraft.sections());
    return sections;
}

void AdminConsoleState::reportSaveInvariant(const QStringList& sections) {
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const QString& section : sections) {
        list.push_back(section.toStdString());
    }
    // The sections go out twice, as readable text in the message and as a JSON array in the
    // context. For one leftover field the message ends in "after saving: event.name" and the array
    // holds that one string.
    const design::StateError error("Admin draft remained dirty after saving: " +
                                   sections.join(QStringLiteral(", ")).toStdString());
    devices::reportHandledError(error, QString(), QStringLiteral("admin.save_invariant"),
                                {{"dirty_sections", list}});
}

// Saves the event, then the layout, then the screen design, waiting for each. True is returned
// only when dirtySections finds nothing left afterwards, not merely because the saves ran without
// an error.
QCoro::Task<bool> AdminConsoleState::flushAutosaves() {
    const support::TaskTicket alive = shown_.current();
    // The pending saves are done here and now; the publish and lock timers keep running.
    eventAutosaveTimer_.reset();
    layoutDraftTimer_.reset();
    screenDraftTimer_.reset();
    // Runs before mustPersist is asked, so the answer takes in whatever this step changes in the
    // draft.
    if (parts_.eventDraft.prepare) {
        parts_.eventDraft.prepare();
    }
    try {
        const bool eventOpen = snapshot_ && snapshot_->currentEvent.has_value();
        if (eventOpen && parts_.eventDraft.mustPersist() && parts_.eventDraft.persist) {
            const auto persist = copyOf(parts_.eventDraft.persist);
            QCoro::Task<bool> writing = persist();
            const bool written = co_await writing;
            if (!alive) {
                co_return false;
            }
            // An event that was not written ends the flush here, before the layout and screen
            // steps are tried.
            if (!written) {
                co_return false;
            }
        }
        for (AdminDraftStep* step : {&parts_.layoutDraft, &parts_.screenDraft}) {
            if (!step->mustPersist() || !step->persist) {
                continue;
            }
            const auto persist = copyOf(step->persist);
            QCoro::Task<bool> writing = persist();
            // The result is not looked at: a layout or screen draft left unsaved shows up in
            // dirtySections below, and a failure of one does not keep the other from being tried
            // unless it throws.
            co_await writing;
            if (!alive) {
                co_return false;
            }
        }
    } catch (const std::exception& error) {
        devices::reportHandledError(error, QString(),
                                    QStringLiteral("admin.save_before_navigation"));
        // The failure is reported in any case, but the status line is written only while the
        // console is shown.
        if (alive) {
            setStatus(texts().adminStatusAutosaveFailed(), AdminStatusTone::error);
        }
        co_return false;
    }
    // A last check on the drafts themselves, which catches a step that reported success, or was
    // skipped, with changes still open.
    const QStringList sections = dirtySections();
    if (!sections.isEmpty()) {
        reportSaveInvariant(sections);
        setStatus(texts().adminStatusAutosaveFailed(), AdminStatusTone::error);
        co_return false;
    }
    co_return true;
}

QCoro::Task<> AdminConsoleState::attemptClose() {
    if (!shown()) {
        co_return;
    }
    const support::TaskTicket alive = shown_.current();
    QCoro::Task<bool> guard = confirmDiscardIfDirty();
    const bool mayLeave = co_await guard;
    if (!alive || !mayLeave) {
        co_return;
    }
    // As the root's home the console has nothing below it and stays.
    if (prompts_.canPop()) {
        prompts_.pop();
    }
}

// The confirmation comes before the guard, so answering no saves nothing and asks nothing about
// the drafts. The session ends only after the drafts are settled, and a refusal at either question
// leaves the operator signed in.
QCoro::Task<> AdminConsoleState::signOut() {
    if (!shown() || !canSignOut()) {
        co_return;
    }
    const support::TaskTicket alive = shown_.current();
    QCoro::Task<bool> confirming = prompts_.confirmSignOut();
    const bool confirmed = co_await confirming;
    if (!alive || !confirmed) {
        co_return;
    }
    QCoro::Task<bool> guard = confirmDiscardIfDirty();
    const bool mayLeave = co_await guard;
    if (!alive || !mayLeave) {
        co_return;
    }
    const auto onSignOut = copyOf(inputs_.onSignOut);
    try {
        QCoro::Task<> signingOut = onSignOut();
        co_await signingOut;
    } catch (...) {
        // Still signed in: the console stays and says why, in the operator's words.
        const QString text = failureText(signOutFailures(), texts(), std::current_exception(),
                                         QStringLiteral("admin.sign_out"));
        if (alive) {
            setStatus(text, AdminStatusTone::error);
        }
        co_return;
    }
    // The console may have gone away while signing out was awaited; the routes are popped only if
    // it is still shown.
    if (alive) {
        prompts_.popToFirst();
    }
}

} // namespace mivo::admin
