#include "app/design/editor_seed_strings.h"
#include "app/storage/app_setting_keys.h"
#include "app/storage/local_booth_repository.h"
#include "app/storage/sql.h"

#include <QRegularExpression>

namespace mivo::storage {

QString LocalBoothRepository::boothLanguageForSystemLocale(QStringView localeName) {
    static const QRegularExpression separators(QStringLiteral("[-_.@]"));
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

std::optional<QString> LocalBoothRepository::currentEventLanguage() {
    const std::optional<QString> language =
        sql::firstText(db_, "select language from events where is_current = 1 limit 1");
    if (!language) {
        return std::nullopt;
    }
    return design::normalizeEditorLanguage(*language);
}

QString LocalBoothRepository::rememberBoothLanguage(const std::optional<QString>& eventLanguage) {
    const QString stored = setting(setting_keys::boothLanguage);
    const QString remembered = stored.isEmpty() ? boothLanguageForSystemLocale(systemLocaleName_)
                                                : design::normalizeEditorLanguage(stored);
    if (!eventLanguage || *eventLanguage == remembered) {
        return remembered;
    }
    setSetting(setting_keys::boothLanguage, *eventLanguage);
    return *eventLanguage;
}

QString LocalBoothRepository::loadBoothLanguage() {
    return rememberBoothLanguage(currentEventLanguage());
}

QString LocalBoothRepository::loadAppLanguage() {
    const QString stored = setting(setting_keys::appLanguage);
    if (!stored.isEmpty()) {
        return design::normalizeEditorLanguage(stored);
    }
    const QString language = loadBoothLanguage();
    setSetting(setting_keys::appLanguage, language);
    return language;
}

void LocalBoothRepository::saveAppLanguage(const QString& code) {
    setSetting(setting_keys::appLanguage, design::normalizeEditorLanguage(code));
}

} // namespace mivo::storage
