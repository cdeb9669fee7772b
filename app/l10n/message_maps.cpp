/*
 * Translates codes used elsewhere in the application into texts of a given application table. Each
 * map pairs a code with a pointer to an AppLocalizations method, so the maps hold no text and the
 * same row serves every language. A shared search calls the method of the matching row on the
 * table passed in. Languages and camera drivers have a fallback text; starter prompts report a
 * missing row to the caller.
 */
#include "app/l10n/message_maps.h"

#include <array>
#include <utility>

namespace mivo::l10n {
namespace {

using Accessor = QString (AppLocalizations::*)() const;

// Compares the whole code, case included, row by row, and returns nullopt when no row matches.
// Only the matching accessor is called.
template <std::size_t N>
std::optional<QString> find(const std::array<std::pair<std::u16string_view, Accessor>, N>& entries,
                            const AppLocalizations& strings, QStringView code) {
    for (const auto& [name, accessor] : entries) {
        if (code == QStringView(name.data(), static_cast<qsizetype>(name.size()))) {
            return (strings.*accessor)();
        }
    }
    return std::nullopt;
}

// Czech has no row because the fallback in languageName supplies it. The declared size must equal
// the number of rows: a spare element would hold an empty code and a null accessor, which an empty
// input would match and call.
constexpr std::array<std::pair<std::u16string_view, Accessor>, 8> kLanguageNames{{
    {u"de", &AppLocalizations::languageNameGerman},
    {u"en", &AppLocalizations::languageNameEnglish},
    {u"es", &AppLocalizations::languageNameSpanish},
    {u"fr", &AppLocalizations::languageNameFrench},
    {u"pl", &AppLocalizations::languageNamePolish},
    {u"ru", &AppLocalizations::languageNameRussian},
    {u"sk", &AppLocalizations::languageNameSlovak},
    {u"uk", &AppLocalizations::languageNameUkrainian},
}};

constexpr std::array<std::pair<std::u16string_view, Accessor>, 5> kCameraDrivers{{
    {u"mivobox", &AppLocalizations::cameraDriverMivobox},
    {u"dslrbooth", &AppLocalizations::cameraDriverOtherSoftware},
    {u"sony", &AppLocalizations::cameraDriverSony},
    {u"sony-wrong-driver", &AppLocalizations::cameraDriverSonyWrongDriver},
    {u"absent", &AppLocalizations::cameraDriverAbsent},
}};

constexpr std::array<std::pair<std::u16string_view, Accessor>, 10> kStarterPrompts{{
    {u"prompt-default-cartoon", &AppLocalizations::svcPromptNameCartoon},
    {u"prompt-default-popart", &AppLocalizations::svcPromptNamePopArt},
    {u"prompt-default-watercolor", &AppLocalizations::svcPromptNameWatercolor},
    {u"prompt-default-oil", &AppLocalizations::svcPromptNameOil},
    {u"prompt-default-anime", &AppLocalizations::svcPromptNameAnime},
    {u"prompt-default-cyberpunk", &AppLocalizations::svcPromptNameCyberpunk},
    {u"prompt-default-vintage", &AppLocalizations::svcPromptNameVintage},
    {u"prompt-default-noir", &AppLocalizations::svcPromptNameNoir},
    {u"prompt-default-winter", &AppLocalizations::svcPromptNameWinter},
    {u"prompt-default-party", &AppLocalizations::svcPromptNameParty},
}};

} // namespace

// The argument of value_or is evaluated on every call, so the Czech name is fetched even when a
// row matches. "DE" matches no row and gives Czech.
QString languageName(const AppLocalizations& strings, QStringView code) {
    return find(kLanguageNames, strings, code).value_or(strings.languageNameCzech());
}

QString cameraDriverName(const AppLocalizations& strings, QStringView driverCode) {
    return find(kCameraDrivers, strings, driverCode).value_or(strings.cameraDriverUnknown());
}

// No fallback here, so the caller can tell a starter id from any other, such as "prompt-custom-1".
std::optional<QString> starterPromptName(const AppLocalizations& strings, QStringView starterId) {
    return find(kStarterPrompts, strings, starterId);
}

} // namespace mivo::l10n
