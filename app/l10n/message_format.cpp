/*
 * Wraps ICU for the message tables: one function picks the plural category of a count, the other
 * writes a number with the locale's separators. Plural rules are built once per locale name and
 * kept in a locked cache, while a number formatter is built on each call. An ICU failure never
 * reaches the caller; each function has a plain fallback.
 */
#include "app/l10n/message_format.h"

#include <map>
#include <memory>
#include <mutex>
#include <unicode/locid.h>
#include <unicode/numberformatter.h>
#include <unicode/plurrule.h>

namespace mivo::l10n::detail {
namespace {

icu::Locale icuLocale(QStringView localeName) {
    return icu::Locale(localeName.toString().toStdString().c_str());
}

// Both types hold 16-bit UTF-16 units, so the buffer can be read as QChar. The length is passed
// because ICU does not promise a terminating null.
QString fromIcu(const icu::UnicodeString& text) {
    return QString(reinterpret_cast<const QChar*>(text.getBuffer()), text.length());
}

// PluralRules objects are immutable once made and safe to share; one per
// locale name for the life of the process.
const icu::PluralRules* rulesFor(QStringView localeName) {
    static std::mutex mutex;
    static std::map<QString, std::unique_ptr<icu::PluralRules>> cache;
    // Held through both the search and the insertion, so two threads cannot build rules for the
    // same name at once.
    const std::lock_guard lock(mutex);
    const QString key = localeName.toString();
    auto it = cache.find(key);
    if (it == cache.end()) {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::PluralRules> rules(
            icu::PluralRules::forLocale(icuLocale(localeName), status));
        if (U_FAILURE(status)) {
            // The null is cached too: a locale that failed once is not tried again, and its counts
            // get other.
            rules.reset();
        }
        it = cache.emplace(key, std::move(rules)).first;
    }
    return it->second.get();
}

} // namespace

PluralCategory pluralCategory(QStringView localeName, qint64 count) {
    const icu::PluralRules* rules = rulesFor(localeName);
    if (rules == nullptr) {
        return PluralCategory::other;
    }
    const icu::UnicodeString keyword = rules->select(static_cast<double>(count));
    if (keyword == u"zero")
        return PluralCategory::zero;
    if (keyword == u"one")
        return PluralCategory::one;
    if (keyword == u"two")
        return PluralCategory::two;
    if (keyword == u"few")
        return PluralCategory::few;
    if (keyword == u"many")
        return PluralCategory::many;
    return PluralCategory::other;
}

QString formatDecimal(QStringView localeName, qint64 number) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::UnicodeString text = icu::number::NumberFormatter::withLocale(icuLocale(localeName))
                                        .formatInt(static_cast<int64_t>(number), status)
                                        .toString(status);
    // One check covers both calls, because ICU functions do nothing once the status holds a
    // failure.
    if (U_FAILURE(status)) {
        return QString::number(number);
    }
    return fromIcu(text);
}

} // namespace mivo::l10n::detail
