#include "app/storage/app_setting_keys.h"
#include "app/storage/pin_verifier.h"
#include "app/storage/settings_store.h"
#include "app/storage/store_connection.h"

namespace mivo::storage {

void SettingsStore::updateAdminPin(bool enabled, const std::optional<QString>& pin) {
    store_.setSetting(setting_keys::adminPinEnabled,
                      enabled ? QStringLiteral("1") : QStringLiteral("0"));
    if (!pin) {
        return;
    }
    const QString trimmed = pin->trimmed();
    if (!trimmed.isEmpty()) {
        store_.setSetting(setting_keys::adminPinHash, makePinVerifier(trimmed));
    }
}

bool SettingsStore::verifyAdminPin(const QString& pin) {
    if (!store_.settingIsOn(setting_keys::adminPinEnabled)) {
        return true;
    }
    const QString stored = store_.setting(setting_keys::adminPinHash);
    if (stored.isEmpty()) {
        return false;
    }
    const QString trimmed = pin.trimmed();
    switch (checkPinVerifier(stored, trimmed)) {
    case PinCheck::mismatch:
        return false;
    case PinCheck::matchOfOlderForm:
        // The unsalted digest of older versions is easy to reverse for a short PIN; now that the
        // PIN is known to be right, keep it in the salted form instead.
        store_.setSetting(setting_keys::adminPinHash, makePinVerifier(trimmed));
        return true;
    case PinCheck::match:
        break;
    }
    return true;
}

} // namespace mivo::storage
