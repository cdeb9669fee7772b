#pragma once

#include "app/editor/editor_section.h"

#include <QIcon>
#include <QSet>
#include <functional>
#include <optional>
#include <vector>

namespace mivo::editor {

// One row of an element list.
struct EditorElementEntry {
    QString id;
    QIcon icon;
    QString label;
    std::optional<QString> subtitle = {};
};

// The elements of a design as a section of dense rows (icon, label, optional subtitle), the
// selected ones marked, thin dividers between rows; without entries only the empty text. A tap
// reports the row's id with whether Shift, Control or Meta is held, as on the canvas. Each row
// is named "editorElement:" followed by its id.
class EditorElementList : public EditorSection {
    Q_OBJECT

  public:
    struct Inputs {
        QString title;
        std::vector<EditorElementEntry> entries;
        QSet<QString> selectedIds;
        std::function<void(const QString& id, bool extend)> onSelect = {};
        QString emptyText = {};
    };

    explicit EditorElementList(Inputs inputs, QWidget* parent = nullptr);

    void setInputs(Inputs inputs);

  private:
    void rebuild();

    Inputs inputs_;
};

} // namespace mivo::editor
