/*
 * Settles which language the booth and the app use. For the booth, the current event's language
 * wins, then the remembered one, then one derived from the system locale. The app has its own
 * stored language, which starts as a copy of the booth's and is separate from then on. Loading
 * either language can write a setting, so the load methods are not pure reads.
 */
#include "app/design/editor_seed_strings.h"
#include "app/storage/app_setting_keys.h"
#include "app/storage/settings_store.h"
#include "app/storage/sql.h"
#include "app/storage/store_connection.h"

#include <QRegularExpression>

namespace mivo::storage {

QString SettingsStore::boothLanguageForSystemLocale(QStringView localeName) {
    static const QRegularExpression separators(QStringLiteral("[-_.@]"));
    // Only the part before the first separator counts: "de_AT.UTF-8" gives "de" and "C.UTF-8"
    // gives "c", which is treated like no locale.
    const QString language = localeName.toString().trimmed().toLower().split(separators).value(0);
    if (language.isEmpty() || language == QStringLiteral("c") ||
        language == QStringLiteral("posix")) {
        return QStringLiteral("cs");
    }
    if (design::editorLanguages().contains(language)) {
        return language;
    }
    return QStringLiteral("en");
}

std::optional<QString> SettingsStore::currentEventLanguage() {
    const std::optional<QString> language =
        sql::firstText(store_.db(), "select language from events where is_current = 1 limit 1");
    // No value means there is no current event.
    if (!language) {
        return std::nullopt;
    }
    return design::normalizeEditorLanguage(*language);
}

QString SettingsStore::rememberBoothLanguage(const std::optional<QString>& eventLanguage) {
    const QString stored = store_.setting(setting_keys::boothLanguage);
    const QString remembered = stored.isEmpty()
                                   ? boothLanguageForSystemLocale(store_.systemLocaleName())
                                   : design::normalizeEditorLanguage(stored);
    // A language taken from the locale is not stored here, so it is derived again on each call
    // until an event brings a different one.
    if (!eventLanguage || *eventLanguage == remembered) {
        return remembered;
    }
    // Stored as given, so the caller must pass a normalised language, as currentEventLanguage
    // does. It remains the booth's language after the event is no longer current.
    store_.setSetting(setting_keys::boothLanguage, *eventLanguage);
    return *eventLanguage;
}

QString SettingsStore::loadBoothLanguage() {
    return rememberBoothLanguage(currentEventLanguage());
}

QString SettingsStore::loadAppLanguage() {
    const QString stored = store_.setting(setting_keys::appLanguage);
    if (!stored.isEmpty()) {
        return design::normalizeEditorLanguage(stored);
    }
    const QString language = loadBoothLanguage();
    // The first load fixes the app language, so a later event in another language does not change
    // it.
    store_.setSetting(setting_keys::appLanguage, language);
    return language;
}

void SettingsStore::saveAppLanguage(const QString& code) {
    store_.setSetting(setting_keys::appLanguage, design::normalizeEditorLanguage(code));
}

} // namespace mivo::storage
