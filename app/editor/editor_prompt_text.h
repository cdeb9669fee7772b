#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <optional>

class QWidget;

namespace mivo::l10n {
class EditorLocalizations;
}

namespace mivo::editor {

// Asks the operator for one line of text over the context and answers it, or none when they
// cancel. With the application's text-input hook installed (the booth keyboard) the hook edits
// the initial text; with the plain hook a dialog shows the title, a field holding the initial
// text with the focus, Cancel and Save, and Enter saves.
QCoro::Task<std::optional<QString>> promptEditorText(QWidget* context, QString title,
                                                     QString initial,
                                                     const l10n::EditorLocalizations& texts);

} // namespace mivo::editor
