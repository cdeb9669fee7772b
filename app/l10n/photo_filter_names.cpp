/*
 * Names a photo filter in the language of the given editor table. The identifier is searched in a
 * constant list of accessor pointers, and the matching accessor is called on the table; without a
 * match the name of the original photo is returned.
 */
#include "app/l10n/photo_filter_names.h"

#include <array>
#include <string_view>
#include <utility>

namespace mivo::l10n {
namespace {

using EditorAccessor = QString (EditorLocalizations::*)() const;

// Identifiers are compared whole, so the order of rows does not matter: "vivid_warm" is not caught
// by "vivid". The size must match the number of rows.
constexpr std::array<std::pair<std::u16string_view, EditorAccessor>, 13> kFilterNames{{
    {u"vivid", &EditorLocalizations::photoFilterVivid},
    {u"vivid_warm", &EditorLocalizations::photoFilterVividWarm},
    {u"vivid_cool", &EditorLocalizations::photoFilterVividCool},
    {u"retro", &EditorLocalizations::photoFilterRetro},
    {u"warm", &EditorLocalizations::photoFilterWarm},
    {u"cool", &EditorLocalizations::photoFilterCool},
    {u"color", &EditorLocalizations::photoFilterColor},
    {u"silver", &EditorLocalizations::photoFilterSilver},
    {u"monochrome", &EditorLocalizations::photoFilterMonochrome},
    {u"black_white", &EditorLocalizations::photoFilterBlackWhite},
    {u"minimal", &EditorLocalizations::photoFilterMinimal},
    {u"cinema", &EditorLocalizations::photoFilterCinema},
    {u"instagram", &EditorLocalizations::photoFilterInstagram},
}};

} // namespace

QString photoFilterName(const EditorLocalizations& strings, QStringView filterId) {
    for (const auto& [id, accessor] : kFilterNames) {
        if (filterId == QStringView(id.data(), static_cast<qsizetype>(id.size()))) {
            return (strings.*accessor)();
        }
    }
    // "original" has no row and arrives here like an unknown identifier.
    return strings.photoFilterOriginal();
}

} // namespace mivo::l10n
