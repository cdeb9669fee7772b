#pragma once

#include <QString>
#include <QStringView>

// Helpers of the generated message tables: CLDR plural categories and the
// locale's decimal pattern, both through ICU.
namespace mivo::l10n::detail {

enum class PluralCategory { zero, one, two, few, many, other };

// The CLDR plural category of an integer count in the language of localeName.
// An unknown locale or an ICU failure gives other, which every plural has.
PluralCategory pluralCategory(QStringView localeName, qint64 count);

// The number written with the locale's CLDR decimal pattern, grouping
// separator included ("12,345" in English, "12 345" with a no-break space in
// Czech). Falls back to plain digits should ICU fail.
QString formatDecimal(QStringView localeName, qint64 number);

} // namespace mivo::l10n::detail
