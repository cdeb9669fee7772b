#pragma once

#include <QString>
#include <QStringList>
#include <array>
#include <vector>

namespace mivo::l10n {
class EditorLocalizations;
}

namespace mivo::design {

// A 4 by 5 colour matrix, row by row (red, green, blue, alpha output;
// columns red, green, blue, alpha input and an offset in channel units 0 to
// 255). Each output channel is clamped to 0..255.
using ColorMatrix = std::array<double, 20>;

// One colour filter the guest may pick for the session's photos: seven
// numbers from which its colour matrix is built. The catalogue is fixed.
struct PhotoFilter {
    QString id;
    double saturation = 1;
    double contrast = 1;
    double brightness = 0; // a fraction of full intensity added to every channel
    double redGain = 1;
    double greenGain = 1;
    double blueGain = 1;

    ColorMatrix matrix() const;
    // The filter's name in the editor's language; "instagram" is the same in
    // every language, an unknown id is named like "original".
    QString label(const l10n::EditorLocalizations& texts) const;

    // The fourteen filters in catalogue order, "original" first.
    static const std::vector<PhotoFilter>& catalogue();
    // The filter of the id, or nullptr.
    static const PhotoFilter* byId(const QString& id);
};

// The filters to offer for the ids: each known id once in first-seen order,
// with "original" put first when it is missing. Never empty.
std::vector<PhotoFilter> photoFiltersFor(const QStringList& ids);

} // namespace mivo::design
