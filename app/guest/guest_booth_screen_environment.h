#pragma once

#include "app/guest/guest_booth_settings.h"
#include "app/shell/booth_runtime_info.h"

#include <QString>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

namespace mivo::admin {
struct AdminConsoleInputs;
}
namespace mivo::cloud {
class HttpPhotoUploadClient;
struct CloudUploadAuth;
} // namespace mivo::cloud
namespace mivo::devices {
class LocalBackgroundProcessorClient;
class MonitoredHardwareClient;
} // namespace mivo::devices
namespace mivo::l10n {
class BoothLocaleScope;
}
namespace mivo::payments {
class PaymentController;
class PrepaidQrSessionStore;
} // namespace mivo::payments
namespace mivo::storage {
class EventStore;
class GalleryStore;
class PromptLibraryStore;
class SessionPhotoStore;
class SettingsStore;
class SessionCodeStore;
} // namespace mivo::storage
namespace mivo::support {
class Clock;
class TimerFactory;
} // namespace mivo::support
namespace mivo::tutorial {
class TutorialController;
}

namespace mivo::guest {

class AdminPinLockout;
class PrinterMediaWarnings;

// Everything the guest screen works with. The first eighteen fields are the screen's own
// services in the order the builders pass them (the admin console's guest builder and the
// application's start-up); the screen never changes them. They all outlive the screen.
struct GuestBoothScreenEnvironment {
    shell::BoothRuntimeInfo runtimeInfo;
    // The native core's status at start; only passed on.
    QString coreStatus;
    devices::MonitoredHardwareClient& hardware;
    cloud::HttpPhotoUploadClient& uploadClient;
    devices::LocalBackgroundProcessorClient* backgroundProcessor = nullptr;
    // The areas of the local store that the screen works on.
    storage::SettingsStore& settingsStore;
    storage::EventStore& events;
    storage::PromptLibraryStore& promptLibrary;
    storage::SessionPhotoStore& sessionPhotos;
    storage::GalleryStore& galleries;
    // None: the booth is not signed in.
    std::shared_ptr<const cloud::CloudUploadAuth> cloudAuth;
    std::optional<QString> operatorName;
    std::optional<QString> operatorEmail;
    // None: the booth runs without a sign-in (and retries its queued uploads itself).
    std::function<void()> onSignOut;
    // Pushed by the admin console (the operator menu then pops back to it).
    bool openedFromAdmin = false;
    // Not opened from the console: makes the console the operator menu opens, the whole one the
    // application makes around the given inputs (with its hardware area, support chat and
    // session codes). None: a console of the inputs alone.
    std::function<QWidget*(admin::AdminConsoleInputs inputs)> adminConsole;
    payments::PaymentController& paymentController;
    const storage::SessionCodeStore& sessionCodes;
    payments::PrepaidQrSessionStore& prepaidStore;

    // Every timer and "now" of the screen; none: Qt's timers and the system clock.
    std::shared_ptr<support::TimerFactory> timers;
    std::shared_ptr<const support::Clock> clock;
    GuestBoothSettings settings = GuestBoothSettings::fromBuild();

    // The nearest locale scope: its tables are the screen's texts and its controller takes the
    // event's language. None: the context-free tables and no language switch.
    l10n::BoothLocaleScope* localeScope = nullptr;
    // The process-wide instances the screen reaches; none: the booth's own.
    tutorial::TutorialController* tour = nullptr;
    PrinterMediaWarnings* printerMediaWarnings = nullptr;
    AdminPinLockout* adminPinLockout = nullptr;
};

} // namespace mivo::guest
