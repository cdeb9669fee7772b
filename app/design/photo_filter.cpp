/*
 * Holds the fixed table of colour filters and turns an entry into a colour matrix, a translated
 * name or part of a selection. The catalogue is the single source: byId searches it, and
 * photoFiltersFor copies entries found that way. The id ties a filter to its label, while the
 * seven numbers affect only the matrix.
 */
#include "app/design/photo_filter.h"

#include "app/l10n/editor_localizations.h"

namespace mivo::design {

// The values stand in member order: id, saturation, contrast, brightness, then red, green and blue
// gain. The table is static, so references to it and pointers from byId stay valid until the
// program ends.
const std::vector<PhotoFilter>& PhotoFilter::catalogue() {
    static const std::vector<PhotoFilter> filters{
        {QStringLiteral("original"), 1.0, 1.0, 0.0, 1.0, 1.0, 1.0},
        {QStringLiteral("vivid"), 1.35, 1.08, 0.0, 1.0, 1.0, 1.0},
        {QStringLiteral("vivid_warm"), 1.32, 1.08, 0.0, 1.055, 1.012, 0.955},
        {QStringLiteral("vivid_cool"), 1.3, 1.08, 0.0, 0.965, 1.01, 1.065},
        {QStringLiteral("retro"), 0.72, 0.92, 0.04, 1.07, 1.015, 0.9},
        {QStringLiteral("warm"), 1.15, 1.04, 0.01, 1.075, 1.018, 0.925},
        {QStringLiteral("cool"), 1.12, 1.05, 0.0, 0.94, 1.012, 1.09},
        {QStringLiteral("color"), 1.18, 1.12, 0.0, 1.025, 1.0, 0.985},
        {QStringLiteral("silver"), 0.25, 1.12, 0.01, 0.985, 1.0, 1.025},
        {QStringLiteral("monochrome"), 0.0, 1.0, 0.0, 1.0, 1.0, 1.0},
        {QStringLiteral("black_white"), 0.0, 1.28, 0.0, 1.0, 1.0, 1.0},
        {QStringLiteral("minimal"), 0.72, 0.88, 0.06, 1.0, 1.0, 1.0},
        {QStringLiteral("cinema"), 0.92, 1.18, -0.01, 1.025, 1.015, 1.035},
        {QStringLiteral("instagram"), 1.16, 1.06, 0.02, 1.045, 0.995, 1.015},
    };
    return filters;
}

const PhotoFilter* PhotoFilter::byId(const QString& id) {
    for (const PhotoFilter& filter : catalogue()) {
        if (filter.id == id) {
            return &filter;
        }
    }
    return nullptr;
}

// Combines saturation, contrast, gain and brightness into one matrix, with brightness added last
// and not scaled by the gain. The weights sum to 1 - s, and s is added on the diagonal, so greys
// keep their level under saturation alone. At s = 0 the three rows are equal and give grey; above
// 1 the weights turn negative and push the channels apart.
ColorMatrix PhotoFilter::matrix() const {
    const double s = saturation;
    const double c = contrast;
    const double b = brightness;
    // Luminance weights scaled by the loss of saturation.
    const double wR = 0.299 * (1 - s);
    const double wG = 0.587 * (1 - s);
    const double wB = 0.114 * (1 - s);
    // Keeps middle grey in place when contrast changes: for c = 1.28 this is -0.14, or -35.7 in
    // channel units, and 127.5 * 1.28 - 35.7 is 127.5 again.
    const double o = (1 - c) * 0.5;
    return {
        (wR + s) * c * redGain,
        wG * c * redGain,
        wB * c * redGain,
        0,
        (redGain * o + b) * 255,
        wR * c * greenGain,
        (wG + s) * c * greenGain,
        wB * c * greenGain,
        0,
        (greenGain * o + b) * 255,
        wR * c * blueGain,
        wG * c * blueGain,
        (wB + s) * c * blueGain,
        0,
        (blueGain * o + b) * 255,
        0,
        0,
        0,
        1,
        0,
    };
}

// "original" has no branch and shares the last return with unknown ids, so a filter added to the
// catalogue without a branch here would carry the name of "original".
QString PhotoFilter::label(const l10n::EditorLocalizations& texts) const {
    if (id == u"vivid") {
        return texts.photoFilterVivid();
    }
    if (id == u"vivid_warm") {
        return texts.photoFilterVividWarm();
    }
    if (id == u"vivid_cool") {
        return texts.photoFilterVividCool();
    }
    if (id == u"retro") {
        return texts.photoFilterRetro();
    }
    if (id == u"warm") {
        return texts.photoFilterWarm();
    }
    if (id == u"cool") {
        return texts.photoFilterCool();
    }
    if (id == u"color") {
        return texts.photoFilterColor();
    }
    if (id == u"silver") {
        return texts.photoFilterSilver();
    }
    if (id == u"monochrome") {
        return texts.photoFilterMonochrome();
    }
    if (id == u"black_white") {
        return texts.photoFilterBlackWhite();
    }
    if (id == u"minimal") {
        return texts.photoFilterMinimal();
    }
    if (id == u"cinema") {
        return texts.photoFilterCinema();
    }
    if (id == u"instagram") {
        return texts.photoFilterInstagram();
    }
    return texts.photoFilterOriginal();
}

std::vector<PhotoFilter> photoFiltersFor(const QStringList& ids) {
    std::vector<PhotoFilter> filters;
    bool hasOriginal = false;
    for (const QString& id : ids) {
        const PhotoFilter* filter = PhotoFilter::byId(id);
        if (filter == nullptr) {
            continue;
        }
        // A linear search is enough, as the result can hold no more entries than the catalogue.
        bool seen = false;
        for (const PhotoFilter& f : filters) {
            seen = seen || f.id == id;
        }
        if (!seen) {
            filters.push_back(*filter);
            hasOriginal = hasOriginal || id == u"original";
        }
    }
    // An "original" that was asked for keeps its place, so cool, original stays in that order;
    // only a missing one is put in front. The lookup can be dereferenced because the catalogue
    // contains that id.
    if (!hasOriginal) {
        filters.insert(filters.begin(), *PhotoFilter::byId(QStringLiteral("original")));
    }
    return filters;
}

} // namespace mivo::design
