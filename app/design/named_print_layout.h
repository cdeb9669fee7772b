#pragma once

#include "app/design/json.h"
#include "app/design/print_layout.h"

#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>
#include <string>

namespace mivo::design {

// One layout of an event's set: a page with the name guests see, its tile,
// the cut setting, the AI styles offered with it and its price. An immutable
// value; compare toJson texts.
class NamedPrintLayout {
  public:
    struct Fields {
        QString id{};
        QString name{};
        PrintLayout layout = PrintLayout::defaultPage();
        QString tileImagePath{};
        QString tileImageAssetId{};
        // The printer cuts each sheet into two prints.
        bool cutPaper = false;
        // Unset differs from an empty list: an unset list is filled from the
        // booth's stored choices when a newer copy of the set arrives.
        std::optional<QStringList> aiPromptIds{};
        QString aiPrompt{};
        // Minor units, within the template-price bounds when set.
        std::optional<std::int64_t> priceMinor{};
    };
    struct Changes {
        std::optional<QString> id{};
        std::optional<QString> name{};
        std::optional<PrintLayout> layout{};
        std::optional<QString> tileImagePath{};
        std::optional<QString> tileImageAssetId{};
        std::optional<bool> cutPaper{};
        std::optional<QStringList> aiPromptIds{};
        std::optional<QString> aiPrompt{};
        std::optional<std::int64_t> priceMinor{};
        // Removes the price whatever priceMinor says.
        bool clearPriceMinor = false;
    };

    explicit NamedPrintLayout(Fields fields) : f_(std::move(fields)) {}

    const QString& id() const { return f_.id; }
    const QString& name() const { return f_.name; }
    const PrintLayout& layout() const { return f_.layout; }
    const QString& tileImagePath() const { return f_.tileImagePath; }
    const QString& tileImageAssetId() const { return f_.tileImageAssetId; }
    bool cutPaper() const { return f_.cutPaper; }
    const std::optional<QStringList>& aiPromptIds() const { return f_.aiPromptIds; }
    const QString& aiPrompt() const { return f_.aiPrompt; }
    const std::optional<std::int64_t>& priceMinor() const { return f_.priceMinor; }

    NamedPrintLayout copyWith(const Changes& changes) const;

    // A missing or blank id gets a new one from newLayoutId. Throws
    // FormatError when a text, number or truth-value key holds another kind.
    static NamedPrintLayout fromJson(const Json& object);
    // The page's keys, then the layout's own.
    Json toJson() const;

  private:
    Fields f_;
};

// "layout-", the time in microseconds since the epoch, "-" and a process-wide
// counter that grows before each use.
QString newLayoutId();

} // namespace mivo::design
