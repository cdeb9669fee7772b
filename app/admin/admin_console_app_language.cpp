// The console's own language, as the other area chooses it.
#include "app/admin/admin_console_state.h"
#include "app/devices/handled_error_reporter.h"
#include "app/l10n/booth_locale_controller.h"
#include "app/storage/settings_store.h"

namespace mivo::admin {

void AdminConsoleState::changeAppLanguage(const QString& code) {
    if (!shown() || code.isEmpty() || appLanguage_ == code) {
        return;
    }
    appLanguage_ = code;
    announce();
    // The store answers at once. A write that fails is reported rather than lost unseen; the
    // language still applies for this run.
    try {
        inputs_.settings.saveAppLanguage(code);
    } catch (const std::exception& error) {
        devices::reportHandledError(error, QString(), QStringLiteral("admin.app_language"));
    }
    if (environment_.localeController) {
        environment_.localeController->applyAppLanguage(code);
    }
}

} // namespace mivo::admin
