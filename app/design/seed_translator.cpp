/*
 * Maps seeded texts from one language to another, singly or throughout a JSON document. The
 * constructor pairs the two languages' captions in a hash; translate looks there first and then
 * tries to take the text apart as a layout name. For JSON, Walk rebuilds the tree, translates
 * strings under the wanted keys and records two flags, from which translateJson decides whether
 * the rebuilt tree is used or dropped.
 */
#include "app/design/seed_translator.h"

#include "app/design/json.h"

namespace mivo::design {
namespace {

// Stricter than toLongLong, which also takes signs and surrounding spaces: "Layout -2" must not
// pass as a generated name.
bool allAsciiDigits(QStringView text) {
    if (text.isEmpty()) {
        return false;
    }
    for (QChar c : text) {
        if (c < u'0' || c > u'9') {
            return false;
        }
    }
    return true;
}

// One Walk serves one document, since its flags only ever go from false to true.
struct Walk {
    const SeedTranslator& translator;
    const QStringList& keys;
    bool changed = false;
    bool handEdited = false;

    Json value(const Json& node, const std::string* key) {
        if (node.is_object()) {
            Json result = Json::object();
            for (const auto& [childKey, child] : node.items()) {
                result[childKey] = value(child, &childKey);
            }
            return result;
        }
        if (node.is_array()) {
            Json result = Json::array();
            for (const Json& entry : node) {
                // Entries get no key, so strings directly in a list stay as they are; objects in
                // the list supply their own keys again.
                result.push_back(value(entry, nullptr));
            }
            return result;
        }
        if (node.is_string() && key != nullptr && keys.contains(QString::fromStdString(*key))) {
            const QString text = json::toQString(node);
            const QString translated = translator.translate(text);
            if (translated != text) {
                changed = true;
                return json::text(translated);
            }
            // An unchanged text is not yet a hand edit: it may be blank, or a seed spelled alike
            // in both languages, such as "Video" in Czech and Slovak.
            if (!text.trimmed().isEmpty() && !translator.isSeed(text)) {
                handEdited = true;
            }
        }
        return node;
    }
};

} // namespace

// Relies on screenTexts listing the captions in the same order and number for both languages, as
// index i pairs them.
SeedTranslator::SeedTranslator(QStringView fromLanguage, QStringView toLanguage)
    : from_(EditorSeedStrings::forLanguage(fromLanguage)),
      to_(EditorSeedStrings::forLanguage(toLanguage)) {
    const QStringList fromTexts = from_.screenTexts();
    const QStringList toTexts = to_.screenTexts();
    for (qsizetype i = 0; i < fromTexts.size(); ++i) {
        // When two captions share a text, the first one's mapping stays.
        if (!seeds_.contains(fromTexts[i])) {
            seeds_.insert(fromTexts[i], toTexts[i]);
        }
    }
}

std::optional<QString> SeedTranslator::translateLayoutName(const QString& text) const {
    const QString copySuffix = QStringLiteral(" (") + from_.copyWord + u')';
    QStringView rest = text;
    int copies = 0;
    // Peels copy marks off the end and counts them: "Layout 2 (kopie) (kopie)" leaves "Layout 2"
    // and 2 copies, which are added back in the target language below.
    while (rest.endsWith(copySuffix)) {
        rest.chop(copySuffix.size());
        ++copies;
    }
    QString base;
    if (rest == from_.layoutWord) {
        base = to_.layoutWord;
    } else {
        const QString prefix = from_.layoutWord + u' ';
        if (!rest.startsWith(prefix)) {
            return std::nullopt;
        }
        QStringView digits = rest.sliced(prefix.size());
        if (!allAsciiDigits(digits)) {
            return std::nullopt;
        }
        // A number too large for 64 bits makes the text no layout name. One that fits is written
        // anew, so "Layout 007" becomes "Layout 7".
        bool fits = false;
        const qlonglong number = digits.toLongLong(&fits);
        if (!fits) {
            return std::nullopt;
        }
        base = to_.layoutName(number);
    }
    for (int i = 0; i < copies; ++i) {
        base += QStringLiteral(" (") + to_.copyWord + u')';
    }
    return base;
}

QString SeedTranslator::translate(const QString& text) const {
    if (auto seed = seeds_.constFind(text); seed != seeds_.constEnd()) {
        return *seed;
    }
    if (std::optional<QString> name = translateLayoutName(text)) {
        return *name;
    }
    return text;
}

bool SeedTranslator::isSeed(const QString& text) const {
    return seeds_.contains(text) || translateLayoutName(text).has_value();
}

std::optional<std::string> SeedTranslator::translateJson(std::string_view jsonText,
                                                         const QStringList& keys) const {
    const Json decoded = json::parse(jsonText);
    Walk walk{*this, keys};
    Json result = walk.value(decoded, nullptr);
    // A hand edit anywhere discards the whole result, so a document never ends up half translated.
    if (walk.changed && !walk.handEdited) {
        return json::dump(result);
    }
    return std::nullopt;
}

} // namespace mivo::design
