#include "app/admin/admin_event_start.h"

#include "app/admin/admin_console_state.h"
#include "app/l10n/app_localizations.h"
#include "app/shell/navigator.h"
#include "app/shell/next_frame.h"
#include "app/shell/window_channel.h"
#include "app/storage/settings_store.h"
#include "app/support/task_guard.h"

#include <QWidget>
#include <stdexcept>

namespace mivo::admin {

AdminEventStart::AdminEventStart(AdminConsoleState& state, QWidget* console, QObject* parent)
    : QObject(parent), state_(state), console_(console) {}

bool AdminEventStart::consoleShown() const {
    return console_ && state_.shown();
}

void AdminEventStart::restorePumps() {
    // As the area switch leaves them: both run on the hardware area only (the preview pump
    // itself keeps still while the camera shows no live preview).
    const bool hardware = state_.area() == AdminArea::hardware;
    AdminConsoleParts& parts = state_.parts();
    if (parts.setPreviewPump) {
        parts.setPreviewPump(hardware);
    }
    if (parts.setPrinterStatusPump) {
        parts.setPrinterStatusPump(hardware);
    }
}

QCoro::Task<> AdminEventStart::startEvent() {
    const l10n::AppLocalizations& texts = state_.texts();
    const std::function<QWidget*()> builder = state_.inputs().guestScreenBuilder;
    if (!builder) {
        state_.setStatus(texts.adminStatusGuestScreenUnavailable(), AdminStatusTone::error);
        co_return;
    }
    if (!state_.snapshot() || !state_.snapshot()->currentEvent) {
        state_.setStatus(texts.adminStatusCreateEventFirst(), AdminStatusTone::error);
        co_return;
    }
    const support::TaskTicket alive = support::TaskTicket::whileAlive(this);
    // The store outlives the console; it is still there to clear the record when the console
    // has gone meanwhile.
    storage::SettingsStore& settings = state_.inputs().settings;
    QCoro::Task<bool> guard = state_.confirmDiscardIfDirty();
    const bool mayStart = co_await guard;
    if (!alive || !consoleShown() || !mayStart) {
        co_return;
    }
    // The guard may have saved and reloaded: the event is read again.
    if (!state_.snapshot() || !state_.snapshot()->currentEvent) {
        state_.setStatus(texts.adminStatusCreateEventFirst(), AdminStatusTone::error);
        co_return;
    }
    // Kept by the store in 24/7 mode only, and kept while the guests use the booth, so that a
    // restart meanwhile finds it.
    settings.setActiveUnattendedEvent(state_.snapshot()->currentEvent->id);
    QCoro::Task<bool> fullscreen = shell::WindowFullscreen::set(true);
    co_await fullscreen;
    if (!alive) {
        co_return;
    }
    const auto switchPumpsOff = [this] {
        AdminConsoleParts& parts = state_.parts();
        if (parts.setPreviewPump) {
            parts.setPreviewPump(false);
        }
        if (parts.setPrinterStatusPump) {
            parts.setPrinterStatusPump(false);
        }
    };
    if (consoleShown()) {
        switchPumpsOff();
    }
    std::optional<QCoro::Task<std::optional<QVariant>>> closed;
    try {
        shell::Navigator* navigator = console_ ? shell::Navigator::of(console_) : nullptr;
        if (!navigator) {
            throw std::runtime_error("The console lies in no navigator to open the guest screen.");
        }
        QWidget* page = builder();
        if (!page) {
            throw std::runtime_error("The guest-screen builder gave no screen.");
        }
        closed.emplace(navigator->push(page));
    } catch (...) {
        if (consoleShown()) {
            restorePumps();
        }
        throw;
    }
    co_await std::move(*closed);
    if (!alive) {
        settings.setActiveUnattendedEvent(std::nullopt);
        co_return;
    }
    if (consoleShown()) {
        restorePumps();
    }
    settings.setActiveUnattendedEvent(std::nullopt);
    if (consoleShown()) {
        QCoro::Task<> reloading = state_.loadAdminData();
        co_await reloading;
    }
}

QCoro::Task<> AdminEventStart::maybeAutoResumeEvent(storage::BoothAdminSnapshot snapshot) {
    // Set before any wait, so that a load that ends meanwhile finds the check done.
    if (autoResumeChecked_) {
        co_return;
    }
    autoResumeChecked_ = true;
    const storage::BoothSettings& settings = snapshot.settings;
    if (!settings.unattendedModeEnabled || settings.unattendedEventId.isEmpty()) {
        co_return;
    }
    if (!snapshot.currentEvent || snapshot.currentEvent->id != settings.unattendedEventId) {
        state_.inputs().settings.setActiveUnattendedEvent(std::nullopt);
        co_return;
    }
    const support::TaskTicket alive = support::TaskTicket::whileAlive(this);
    QCoro::Task<bool> frame = shell::afterNextFrame(console_);
    const bool drawn = co_await frame;
    if (!alive || !drawn || !consoleShown()) {
        co_return;
    }
    QCoro::Task<> starting = startEvent();
    co_await starting;
}

} // namespace mivo::admin
