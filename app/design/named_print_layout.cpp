/*
 * Converts a named layout to and from JSON, makes changed copies of it and hands out fresh ids.
 * The page and the layout's own settings share one flat JSON object: reading passes the same
 * object to both, and writing starts from the page's keys and adds to them. Reading and copying
 * both fill a Fields value first and then wrap it, so a finished layout is not altered.
 */
#include "app/design/named_print_layout.h"

#include "app/design/template_price.h"

#include <atomic>
#include <chrono>

namespace mivo::design {
namespace {

constexpr std::string_view what = "print layout";

// A missing key or a value that is no list gives an unset result, while a list without usable
// entries gives an empty one. Entries are trimmed before the duplicate check, so [" a ", 5, "",
// "a"] becomes ["a"].
std::optional<QStringList> readAiPromptIds(const Json& object) {
    const Json* list = json::present(object, "aiPromptIds");
    if (list == nullptr || !list->is_array()) {
        return std::nullopt;
    }
    QStringList ids;
    for (const Json& entry : *list) {
        if (!entry.is_string()) {
            continue;
        }
        const QString id = json::toQString(entry).trimmed();
        if (!id.isEmpty() && !ids.contains(id)) {
            ids.append(id);
        }
    }
    return ids;
}

} // namespace

// The counter keeps ids apart when two calls fall into the same microsecond or the system clock is
// set back, and being atomic it does so across threads. The time keeps ids of different runs
// apart, as the counter restarts with the process.
QString newLayoutId() {
    static std::atomic<std::uint64_t> counter{0};
    const std::uint64_t n = ++counter;
    const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(
                            std::chrono::system_clock::now().time_since_epoch())
                            .count();
    return QStringLiteral("layout-%1-%2").arg(micros).arg(n);
}

// A member of changes that is set replaces the field even when its value is empty, so an empty
// tileImagePath removes the path; an unset member keeps the old value.
NamedPrintLayout NamedPrintLayout::copyWith(const Changes& changes) const {
    Fields next = f_;
    if (changes.id) {
        next.id = *changes.id;
    }
    if (changes.name) {
        next.name = *changes.name;
    }
    if (changes.layout) {
        next.layout = *changes.layout;
    }
    if (changes.tileImagePath) {
        next.tileImagePath = *changes.tileImagePath;
    }
    if (changes.tileImageAssetId) {
        next.tileImageAssetId = *changes.tileImageAssetId;
    }
    if (changes.cutPaper) {
        next.cutPaper = *changes.cutPaper;
    }
    // Can set a list, also an empty one, but cannot turn an existing list back into an unset one.
    if (changes.aiPromptIds) {
        next.aiPromptIds = changes.aiPromptIds;
    }
    if (changes.aiPrompt) {
        next.aiPrompt = *changes.aiPrompt;
    }
    if (changes.clearPriceMinor) {
        next.priceMinor.reset();
    } else if (changes.priceMinor) {
        next.priceMinor = changes.priceMinor;
    }
    return NamedPrintLayout(std::move(next));
}

NamedPrintLayout NamedPrintLayout::fromJson(const Json& object) {
    Fields f{.layout = PrintLayout::fromJson(object)};
    const std::optional<QString> id = json::optionalText(object, "id", what);
    // Trimming only decides whether the id is blank; an id that is kept stays as written, spaces
    // included.
    f.id = id && !id->trimmed().isEmpty() ? *id : newLayoutId();
    f.name = json::optionalText(object, "name", what).value_or(QString());
    f.tileImagePath = json::optionalText(object, "tileImagePath", what).value_or(QString());
    f.tileImageAssetId = json::optionalText(object, "tileImageAssetId", what).value_or(QString());
    f.cutPaper = json::optionalBool(object, "cutPaper", what).value_or(false);
    f.aiPromptIds = readAiPromptIds(object);
    f.aiPrompt = json::optionalText(object, "aiPrompt", what).value_or(QString());
    if (const Json* price = json::present(object, "priceMinor")) {
        f.priceMinor = templatePriceMinorOrNull(*price);
    }
    return NamedPrintLayout(std::move(f));
}

// Empty texts, a false cutPaper and an unset price are left out, and fromJson gives the same
// defaults for the missing keys.
Json NamedPrintLayout::toJson() const {
    Json object = f_.layout.toJson();
    object["id"] = json::text(f_.id);
    object["name"] = json::text(f_.name);
    if (!f_.tileImagePath.isEmpty()) {
        object["tileImagePath"] = json::text(f_.tileImagePath);
    }
    if (!f_.tileImageAssetId.isEmpty()) {
        object["tileImageAssetId"] = json::text(f_.tileImageAssetId);
    }
    if (f_.cutPaper) {
        object["cutPaper"] = true;
    }
    // Written even when empty, because leaving the key out would read back as unset.
    if (f_.aiPromptIds) {
        Json ids = Json::array();
        for (const QString& id : *f_.aiPromptIds) {
            ids.push_back(json::text(id));
        }
        object["aiPromptIds"] = std::move(ids);
    }
    if (!f_.aiPrompt.isEmpty()) {
        object["aiPrompt"] = json::text(f_.aiPrompt);
    }
    if (f_.priceMinor) {
        object["priceMinor"] = *f_.priceMinor;
    }
    return object;
}

} // namespace mivo::design
