/*
 * Reduces language codes to the bare codes the booth has tables for, and swaps deprecated codes
 * for current ones. Incoming text is trimmed, lower-cased, cut at its first separator and compared
 * with the supported list; whatever does not match becomes Czech. The deprecated-code lookup is a
 * separate path: it compares a whole subtag exactly as given, so the caller has to cut and
 * lower-case it first.
 */
#include "app/l10n/booth_locale.h"

#include <algorithm>
#include <array>
#include <utility>

namespace mivo::l10n {
namespace {

// The language subtags with a Preferred-Value in the IANA Language Subtag
// Registry (78 entries), sorted by code for binary search.
constexpr std::array<std::pair<std::u16string_view, std::u16string_view>, 78> kDeprecatedLanguages{{
    {u"aam", u"aas"}, {u"adp", u"dz"},  {u"aue", u"ktz"}, {u"ayx", u"nun"}, {u"bgm", u"bcg"},
    {u"bjd", u"drl"}, {u"ccq", u"rki"}, {u"cjr", u"mom"}, {u"cka", u"cmr"}, {u"cmk", u"xch"},
    {u"coy", u"pij"}, {u"cqu", u"quh"}, {u"drh", u"khk"}, {u"drw", u"prs"}, {u"gav", u"dev"},
    {u"gfx", u"vaj"}, {u"ggn", u"gvr"}, {u"gti", u"nyc"}, {u"guv", u"duz"}, {u"hrr", u"jal"},
    {u"ibi", u"opa"}, {u"ilw", u"gal"}, {u"in", u"id"},   {u"iw", u"he"},   {u"jeg", u"oyb"},
    {u"ji", u"yi"},   {u"jw", u"jv"},   {u"kgc", u"tdf"}, {u"kgh", u"kml"}, {u"koj", u"kwv"},
    {u"krm", u"bmf"}, {u"ktr", u"dtp"}, {u"kvs", u"gdj"}, {u"kwq", u"yam"}, {u"kxe", u"tvd"},
    {u"kzj", u"dtp"}, {u"kzt", u"dtp"}, {u"lii", u"raq"}, {u"lmm", u"rmx"}, {u"meg", u"cir"},
    {u"mo", u"ro"},   {u"mst", u"mry"}, {u"mwj", u"vaj"}, {u"myt", u"mry"}, {u"nad", u"xny"},
    {u"ncp", u"kdz"}, {u"nnx", u"ngv"}, {u"nts", u"pij"}, {u"oun", u"vaj"}, {u"pcr", u"adx"},
    {u"pmc", u"huw"}, {u"pmu", u"phr"}, {u"ppa", u"bfy"}, {u"ppr", u"lcq"}, {u"pry", u"prt"},
    {u"puz", u"pub"}, {u"sca", u"hle"}, {u"skk", u"oyb"}, {u"tdu", u"dtp"}, {u"thc", u"tpo"},
    {u"thx", u"oyb"}, {u"tie", u"ras"}, {u"tkk", u"twm"}, {u"tlw", u"weo"}, {u"tmp", u"tyj"},
    {u"tne", u"kak"}, {u"tnf", u"prs"}, {u"tsf", u"taj"}, {u"uok", u"ema"}, {u"xba", u"cax"},
    {u"xia", u"acn"}, {u"xkh", u"waw"}, {u"xsj", u"suj"}, {u"ybd", u"rki"}, {u"yma", u"lrr"},
    {u"ymt", u"mtm"}, {u"yos", u"zom"}, {u"yuu", u"yug"},
}};

// The binary search below needs this order; an entry added in the wrong place stops the build
// instead of making lookups miss. Pairs compare by code and then by replacement, so a code listed
// twice could still pass.
static_assert(std::is_sorted(kDeprecatedLanguages.begin(), kDeprecatedLanguages.end()));

} // namespace

const QStringList& supportedLocales() {
    // Built on the first call and kept until exit, so callers may hold the returned reference.
    static const QStringList locales{u"cs"_qs, u"de"_qs, u"en"_qs, u"es"_qs, u"fr"_qs,
                                     u"pl"_qs, u"ru"_qs, u"sk"_qs, u"uk"_qs};
    return locales;
}

QString czechLocale() {
    return QStringLiteral(u"cs");
}

QString boothLocaleForLanguageCode(QStringView code) {
    const QString normalized = code.trimmed().toString().toLower();
    // A view into normalized, which therefore has to stay a named local until the loop is done. "
    // PL-pl " becomes "pl-pl" and then "pl".
    const QStringView first = languageCodeOf(normalized);
    for (const QString& locale : supportedLocales()) {
        if (first == locale) {
            return locale;
        }
    }
    return czechLocale();
}

QString replaceDeprecatedLanguageCode(QStringView languageCode) {
    // The length is passed along because a QStringView need not end in a null character. No text
    // is copied for the search.
    const std::u16string_view code(reinterpret_cast<const char16_t*>(languageCode.utf16()),
                                   static_cast<size_t>(languageCode.size()));
    const auto it =
        std::lower_bound(kDeprecatedLanguages.begin(), kDeprecatedLanguages.end(), code,
                         [](const auto& entry, std::u16string_view c) { return entry.first < c; });
    // lower_bound gives the first entry not below the code, which need not be a match: "en" lands
    // on "gav", and "zz" lands on end(), which must be ruled out before it is read. "IW" sorts
    // before the whole table and comes back unchanged.
    if (it != kDeprecatedLanguages.end() && it->first == code) {
        return QString::fromUtf16(it->second.data(), static_cast<qsizetype>(it->second.size()));
    }
    return languageCode.toString();
}

QStringView languageCodeOf(QStringView locale) {
    for (qsizetype i = 0; i < locale.size(); ++i) {
        if (locale[i] == u'-' || locale[i] == u'_') {
            // The result shares the caller's characters and is valid only as long as they are.
            // "en_US" stops at index 2 and gives "en"; a leading separator gives an empty view.
            return locale.first(i);
        }
    }
    return locale;
}

} // namespace mivo::l10n
