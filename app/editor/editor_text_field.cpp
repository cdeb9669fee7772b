/*
 * Passes text unchanged between a host and a line edit, with the host's copy in inputs_ as the one
 * resync restores.
 */
#include "app/editor/editor_text_field.h"

#include <QLineEdit>

namespace mivo::editor {

EditorTextField::EditorTextField(Inputs inputs, QWidget* parent)
    : EditorField(inputs.label, std::nullopt, parent), inputs_(std::move(inputs)) {
    lineEdit()->setText(inputs_.value);
}

void EditorTextField::setInputs(Inputs inputs) {
    // Compares with the old label, so it must precede the move.
    const bool typing = editing() && inputs.label == inputs_.label;
    inputs_ = std::move(inputs);
    setLabel(inputs_.label);
    if (!typing) {
        resync();
    }
}

void EditorTextField::textChanged(const QString& text) {
    if (inputs_.onChanged) {
        // The copy survives a callback that replaces inputs_ through setInputs.
        const auto onChanged = inputs_.onChanged;
        onChanged(text);
    }
}

void EditorTextField::resync() {
    if (lineEdit()->text() != inputs_.value) {
        lineEdit()->setText(inputs_.value);
    }
}

} // namespace mivo::editor
