#pragma once

#include "app/design/print_layout.h"
#include "app/editor/editor_section.h"

#include <QPointer>
#include <cstdint>
#include <functional>
#include <optional>

class QLabel;

namespace mivo::l10n {
class EditorLocalizations;
}

namespace mivo::editor {

class EditorElidedText;
class EditorNumberField;
class LayoutPhotoStyleControls;

// What the layout editor's side panel hands on, in the order the editor knows it.
struct LayoutPanelCallbacks {
    // The editor's update of one element: a copy with one field replaced.
    std::function<void(const design::PrintLayoutElement&)> onElementChanged = {};
    std::function<void()> onPickImage = {};
    std::function<void(std::int64_t)> onPickPhotoBackground = {};
    std::function<void(std::int64_t)> onPickPhotoForeground = {};
    std::function<void(std::int64_t)> onClearPhotoBackground = {};
    std::function<void(std::int64_t)> onClearPhotoForeground = {};
    std::function<void(std::int64_t, bool)> onPhotoAiChanged = {};
    // +1 brings the element forward, -1 sends it backward.
    std::function<void(int)> onOrderChanged = {};
};

// The "Properties" section of the layout editor: without a single selected element the count
// or a hint; with one, its type, the number fields of its place, size and turn, the order
// buttons, and per type the photo number with its style controls or the image button with the
// chosen path. The panel keeps its widgets while the same element stays selected, so a field
// being typed into survives the editor's rebuild after every keystroke.
class LayoutPropertyPanel : public EditorSection {
    Q_OBJECT

  public:
    struct Inputs {
        std::optional<design::PrintLayoutElement> element = {};
        int selectedCount = 0;
        design::PrintLayout layout = design::PrintLayout::defaultPage();
        LayoutPanelCallbacks callbacks = {};
    };

    LayoutPropertyPanel(Inputs inputs, const l10n::EditorLocalizations& texts,
                        QWidget* parent = nullptr);
    ~LayoutPropertyPanel() override;

    void setInputs(Inputs inputs);

  private:
    struct Shape {
        bool single = false;
        QString id;
        design::PrintLayoutElementType type = design::PrintLayoutElementType::photo;
        bool operator==(const Shape&) const = default;
    };
    struct Field;

    Shape shapeOf(const Inputs& inputs) const;
    void rebuild();
    void refresh();
    void buildSingle();
    void change(const design::PrintLayoutElement::Changes& changes);

    Inputs inputs_;
    const l10n::EditorLocalizations& texts_;
    std::optional<Shape> shape_;
    QLabel* selection_ = nullptr;
    std::vector<Field> fields_;
    QPointer<EditorNumberField> photoNumber_;
    QPointer<LayoutPhotoStyleControls> styleControls_;
    QPointer<EditorElidedText> assetPath_;
};

} // namespace mivo::editor
