/*
 * Holds one process-wide hook in a slot that is never null, so callers need no check.
 */
#include "app/editor/editor_text_input.h"

#include <typeinfo>

namespace mivo::editor {

namespace {

std::unique_ptr<EditorTextInput>& hookSlot() {
    // Built on first use, whatever the order of static initialisation.
    static std::unique_ptr<EditorTextInput> hook = std::make_unique<EditorTextInput>();
    return hook;
}

} // namespace

QCoro::Task<> EditorTextInput::editController(QWidget*, QLineEdit*, OnChanged, QString,
                                              std::optional<Qt::InputMethodHints>) {
    co_return;
}

EditorTextInput& editorTextInput() {
    return *hookSlot();
}

void installEditorTextInput(std::unique_ptr<EditorTextInput> hook) {
    // Replacing the hook destroys the previous one and invalidates references to it.
    hookSlot() = hook ? std::move(hook) : std::make_unique<EditorTextInput>();
}

bool editorTextInputIsPlain() {
    return typeid(editorTextInput()) == typeid(EditorTextInput);
}

} // namespace mivo::editor
