#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

class QLineEdit;
class QWidget;

namespace mivo::editor {

// The hook through which the application plugs its own keyboard into the editor's text and
// number fields. The editor installs nothing: it holds the plain hook, and a field that finds
// the plain hook installed is an ordinary editable field on the system keyboard. Any other hook
// makes the fields read-only, asking for no system keyboard, and a tap on one calls
// editController, which edits the field's text and hands the result to its change callback.
class EditorTextInput {
  public:
    using OnChanged = std::function<void(const QString& text)>;

    virtual ~EditorTextInput() = default;

    // Edits the text of controller (the field) over context, with label as the title and
    // keyboardType as the kind of keyboard (Qt::ImhFormattedNumbersOnly for a decimal number;
    // none for text), and completes when the editing is over. The plain hook completes at once
    // and changes nothing.
    virtual QCoro::Task<> editController(QWidget* context, QLineEdit* controller,
                                         OnChanged onChanged, QString label,
                                         std::optional<Qt::InputMethodHints> keyboardType);
};

// The hook of the process: the plain one until start-up installs the application's, once,
// before the first screen is shown. The installed hook lives as long as the process.
EditorTextInput& editorTextInput();
void installEditorTextInput(std::unique_ptr<EditorTextInput> hook);

// True while the installed hook is exactly the plain EditorTextInput.
bool editorTextInputIsPlain();

} // namespace mivo::editor
