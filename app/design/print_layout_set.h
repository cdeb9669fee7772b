#pragma once

#include "app/design/json.h"
#include "app/design/named_print_layout.h"

#include <QString>
#include <QStringList>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace mivo::design {

// An event's layouts: never empty, one of them selected, and optionally the
// subset guests may choose from. Its JSON repeats the selected layout's page
// at the top level so that a reader of single pages still finds one; the
// older single-page JSON is read as a set of one. An immutable value.
class PrintLayoutSet {
  public:
    struct Options {
        bool guestSelectionEnabled = false;
        // May hold ids no longer in the set; repeats are dropped.
        QStringList guestLayoutIds{};
        // Names the fallback layout of an empty list.
        QString language = QStringLiteral("cs");
    };
    struct Changes {
        std::optional<std::vector<NamedPrintLayout>> layouts{};
        std::optional<QString> selectedId{};
        std::optional<bool> guestSelectionEnabled{};
        std::optional<QStringList> guestLayoutIds{};
    };

    // An empty list becomes one "layout-primary" with the default page; an
    // unknown or missing selected id selects the first layout.
    PrintLayoutSet(std::vector<NamedPrintLayout> layouts, std::optional<QString> selectedId,
                   Options options);
    PrintLayoutSet(std::vector<NamedPrintLayout> layouts, std::optional<QString> selectedId)
        : PrintLayoutSet(std::move(layouts), std::move(selectedId), Options{}) {}

    static PrintLayoutSet single(const PrintLayout& page, QStringView language = u"cs");
    static PrintLayoutSet defaultSet(QStringView language = u"cs");

    const std::vector<NamedPrintLayout>& layouts() const { return layouts_; }
    const QString& selectedId() const { return selectedId_; }
    bool guestSelectionEnabled() const { return guestSelectionEnabled_; }
    const QStringList& guestLayoutIds() const { return guestLayoutIds_; }

    // The construction rules run again, in Czech.
    PrintLayoutSet copyWith(const Changes& changes) const;

    const NamedPrintLayout& selected() const;
    std::optional<NamedPrintLayout> layoutById(const std::optional<QString>& id) const;
    // All layouts with guest selection off; otherwise the offered ones in set
    // order (possibly none).
    std::vector<NamedPrintLayout> guestLayouts() const;
    bool isGuestSelectionValid() const;
    bool hasMultiple() const { return layouts_.size() > 1; }

    PrintLayoutSet addLayout(const NamedPrintLayout& layout, bool select = true) const;
    // The last layout cannot be removed.
    PrintLayoutSet removeLayout(const QString& id) const;
    PrintLayoutSet replaceNamed(const NamedPrintLayout& layout) const;
    // A new page for every layout with that id; everything else stays.
    PrintLayoutSet replaceLayout(const QString& id, const PrintLayout& page) const;

    Json toJson() const;
    std::string toJsonString() const;
    // Throws FormatError when a layout key holds a value of the wrong kind.
    static PrintLayoutSet fromJson(const Json& object, QStringView language = u"cs");
    // Empty, undecodable or non-object text gives the default set; kind
    // errors inside an object still throw FormatError.
    static PrintLayoutSet fromJsonString(std::string_view text, QStringView language = u"cs");

  private:
    std::vector<NamedPrintLayout> layouts_;
    QString selectedId_;
    bool guestSelectionEnabled_ = false;
    QStringList guestLayoutIds_;
};

// Keeps a booth's AI choices when a newer copy of its layout set arrives
// without them: each incoming layout that has no "aiPromptIds" key at all gets
// the stored layout's "aiPromptIds" and "aiPrompt" (matched by id). Returns
// the resulting text and whether anything was carried over; bad JSON on
// either side answers the incoming text unchanged.
std::pair<std::string, bool> preserveLayoutAiSelections(std::string_view storedJson,
                                                        std::string_view incomingJson);

} // namespace mivo::design
