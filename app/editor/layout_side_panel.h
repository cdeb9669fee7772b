#pragma once

#include "app/editor/layout_property_panel.h"

#include <QScrollArea>
#include <QSet>

namespace mivo::editor {

class EditorElementList;

// The layout editor's column beside the canvas, scrolling: the properties of the selection,
// 8 px, and the page's elements from the top of the stacking order down.
class LayoutSidePanel : public QScrollArea {
    Q_OBJECT

  public:
    struct Inputs {
        // The single selected element, or none.
        std::optional<design::PrintLayoutElement> selectedElement = {};
        int selectedCount = 0;
        design::PrintLayout layout = design::PrintLayout::defaultPage();
        QSet<QString> selectedIds = {};
        std::function<void(const QString& id, bool extend)> onSelect = {};
        LayoutPanelCallbacks callbacks = {};
        // The editor's texts; the Czech ones without. Only the first inputs' count: an editor
        // shown in another language is built anew.
        const l10n::EditorLocalizations* texts = nullptr;
    };

    explicit LayoutSidePanel(Inputs inputs, QWidget* parent = nullptr);

    void setInputs(Inputs inputs);

    LayoutPropertyPanel& properties() const { return *properties_; }
    EditorElementList& elementList() const { return *elements_; }

  private:
    void showElements(const Inputs& inputs);

    const l10n::EditorLocalizations& texts_;
    LayoutPropertyPanel* properties_;
    EditorElementList* elements_;
};

} // namespace mivo::editor
