/*
 * Turns the JSON text of the catalogue into sorted categories and styles, or throws. The small
 * readers are lenient and replace an absent or mistyped field with an empty or default value;
 * `parse` is strict and then rejects entries whose required values came out empty. Categories are
 * read first because each style's category ids are checked against them. The name lookup at the
 * end of the chain works on the parsed maps and needs no JSON.
 */
#include "app/admin/public_prompt_catalog.h"

#include "app/design/errors.h"
#include "app/design/json.h"

#include <QSet>
#include <algorithm>
#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>

namespace mivo::admin {
namespace {

using Json = nlohmann::ordered_json;

[[noreturn]] void fail(const QString& message) {
    throw design::FormatError(message.toStdString());
}

// A missing or non-string field reads as the empty text, taken as it is.
QString stringOf(const Json& object, const char* key) {
    const auto found = object.find(key);
    if (found == object.end() || !found->is_string()) {
        return {};
    }
    return QString::fromStdString(found->get<std::string>());
}

// A missing or non-number field takes its default; a fraction is cut towards zero.
std::int64_t intOf(const Json& object, const char* key, std::int64_t fallback) {
    const auto found = object.find(key);
    if (found == object.end() || !found->is_number()) {
        return fallback;
    }
    // Whole numbers are kept away from the double path, which would lose digits above 2^53.
    // Unsigned values over the signed maximum are held at it, since a plain cast could turn them
    // negative.
    if (found->is_number_integer()) {
        return found->is_number_unsigned()
                   ? static_cast<std::int64_t>(std::min<std::uint64_t>(
                         found->get<std::uint64_t>(),
                         std::uint64_t(std::numeric_limits<std::int64_t>::max())))
                   : found->get<std::int64_t>();
    }
    // 2.7 becomes 2 and -2.7 becomes -2. The clamp must come before the cast, because converting a
    // double outside the target's range is undefined.
    const double value = std::trunc(found->get<double>());
    // Far beyond any position: held at the ends rather than overflowing.
    constexpr double kLimit = 9.0e18;
    return static_cast<std::int64_t>(std::clamp(value, -kLimit, kLimit));
}

// Not an object: no names; entries whose value is not a string are skipped.
PublicPromptNames namesOf(const Json& object) {
    PublicPromptNames names;
    const auto found = object.find("names");
    if (found == object.end() || !found->is_object()) {
        return names;
    }
    for (const auto& [language, name] : found->items()) {
        if (name.is_string()) {
            names.insert(QString::fromStdString(language),
                         QString::fromStdString(name.get<std::string>()));
        }
    }
    return names;
}

QStringList categoryIdsOf(const Json& object) {
    QStringList ids;
    const auto found = object.find("categoryIds");
    if (found == object.end() || !found->is_array()) {
        return ids;
    }
    for (const Json& id : *found) {
        if (id.is_string()) {
            ids << QString::fromStdString(id.get<std::string>());
        }
    }
    return ids;
}

template <typename T>
void sortByPosition(std::vector<T>& items) {
    // Stable, so entries with the same position, such as several without one that all read as 0,
    // keep their order from the text.
    std::stable_sort(items.begin(), items.end(),
                     [](const T& a, const T& b) { return a.position < b.position; });
}

} // namespace

QString publicPromptNameFor(const PublicPromptNames& names, QStringView language,
                            const QString& id) {
    // With names for "en" and "cs", a request for "de" gives the "cs" name. A name that is present
    // but empty is still returned, as the test is for the key and not the text.
    for (const QString& code : {language.toString(), QStringLiteral("cs"), QStringLiteral("en")}) {
        const auto found = names.constFind(code);
        if (found != names.constEnd()) {
            return *found;
        }
    }
    return id;
}

PublicPromptCatalog PublicPromptCatalog::parse(const QString& text) {
    // Text that gives no value becomes a JSON null, which fails the object test below and ends in
    // the same error as a wrong version.
    const Json root = design::json::tryParse(text.toStdString()).value_or(Json());
    const auto version = root.is_object() ? root.find("schemaVersion") : root.end();
    // The order of the tests matters: the iterator is read only once it is known to point at a
    // field. The number 1.0 passes as 1, while the text "1" does not.
    if (!root.is_object() || version == root.end() || !version->is_number() || *version != 1) {
        fail(QStringLiteral("Unsupported public prompt catalogue."));
    }
    const auto categories = root.find("categories");
    const auto prompts = root.find("prompts");
    if (categories == root.end() || !categories->is_array() || prompts == root.end() ||
        !prompts->is_array()) {
        fail(QStringLiteral("Incomplete public prompt catalogue."));
    }

    // The result is built locally, so an exception at any later entry discards everything read so
    // far.
    PublicPromptCatalog catalog;
    for (const Json& element : *categories) {
        if (!element.is_object()) {
            fail(QStringLiteral("Invalid public prompt category."));
        }
        PublicPromptCategory category{stringOf(element, "id"), namesOf(element),
                                      intOf(element, "position", 0)};
        if (category.id.isEmpty() || category.names.isEmpty()) {
            fail(QStringLiteral("Invalid public prompt category."));
        }
        catalog.categories.push_back(std::move(category));
    }
    sortByPosition(catalog.categories);
    // A set makes the check of each style's ids a quick lookup. It must be complete before the
    // first style is read.
    QSet<QString> categoryIds;
    for (const PublicPromptCategory& category : catalog.categories) {
        categoryIds.insert(category.id);
    }

    for (const Json& element : *prompts) {
        if (!element.is_object()) {
            fail(QStringLiteral("Invalid public prompt style."));
        }
        const auto simple = element.find("useSimplePrompt");
        PublicPromptStyle style{
            .id = stringOf(element, "id"),
            .names = namesOf(element),
            .prompt = stringOf(element, "prompt"),
            .categoryIds = categoryIdsOf(element),
            .version = intOf(element, "version", 1),
            .position = intOf(element, "position", 0),
            // Only the JSON value false turns it off.
            .useSimplePrompt =
                !(simple != element.end() && simple->is_boolean() && !simple->get<bool>()),
            .previewBeforeUrl = stringOf(element, "previewBeforeUrl"),
            .previewAfterUrl = stringOf(element, "previewAfterUrl"),
            .previewPromptHash = stringOf(element, "previewPromptHash"),
        };
        // True for an empty list, so a style without categories is accepted, while a single
        // unknown id rejects the whole catalogue. Ids that were not strings have already been
        // dropped and do not count here.
        const bool knownCategories =
            std::all_of(style.categoryIds.begin(), style.categoryIds.end(),
                        [&](const QString& id) { return categoryIds.contains(id); });
        if (style.id.isEmpty() || style.names.isEmpty() || style.prompt.isEmpty() ||
            !knownCategories || style.previewBeforeUrl.isEmpty() ||
            style.previewAfterUrl.isEmpty() || style.previewPromptHash.isEmpty()) {
            // The id is added to help find the entry; when the id itself is what is lacking, the
            // message ends after the colon.
            fail(QStringLiteral("Invalid public prompt style: ") + style.id);
        }
        catalog.prompts.push_back(std::move(style));
    }
    sortByPosition(catalog.prompts);
    return catalog;
}

} // namespace mivo::admin
