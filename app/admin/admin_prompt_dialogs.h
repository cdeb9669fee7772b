#pragma once

#include "app/shell/booth_keyboard_dialog.h"
#include "app/storage/prompt_library_entry.h"

#include <QCoro/QCoroTask>
#include <QDialog>
#include <QString>
#include <optional>

class QLineEdit;
class QPlainTextEdit;
class QVBoxLayout;

namespace mivo::admin {

// What the prompt editor closed with on Save: both texts trimmed.
struct PromptEditorResult {
    QString name;
    QString prompt;
    bool useSimplePrompt = true;
};

// "New prompt" or "Edit prompt", 460 wide: the name and the prompt text (read-only; a tap opens
// the booth keyboard), the simple-prompt switch with the subtitle of its position, Cancel and
// Save. Named "adminPromptEditorDialog" with "adminPromptEditorTitle", "adminPromptName",
// "adminPromptText", "adminPromptSimpleSwitch", "adminPromptEditorCancel" and
// "adminPromptEditorSave".
class AdminPromptEditorDialog : public QDialog {
    Q_OBJECT

  public:
    AdminPromptEditorDialog(const std::optional<storage::PromptLibraryEntry>& existing,
                            bool useSimplePrompt, shell::BoothKeyboardEnvironment keyboard,
                            QWidget* parent);

    PromptEditorResult result() const;

  private:
    void showSwitch();

    shell::BoothKeyboardEnvironment keyboard_;
    QLineEdit* name_ = nullptr;
    QPlainTextEdit* prompt_ = nullptr;
    QVBoxLayout* switchHolder_ = nullptr;
    QWidget* switch_ = nullptr;
    bool useSimplePrompt_ = true;
};

// Shows the editor over the context: the trimmed texts on Save; none on Cancel, on a tap
// outside, or when the context went away.
QCoro::Task<std::optional<PromptEditorResult>>
showPromptEditorDialog(QWidget* context, std::optional<storage::PromptLibraryEntry> existing,
                       bool useSimplePrompt, shell::BoothKeyboardEnvironment keyboard);

// "Delete this prompt?" with the style's name, Cancel and the toolkit's Delete in the error
// colour; true only for Delete. Named "adminDeletePromptDialog" with "adminDeletePromptCancel"
// and "adminDeletePromptConfirm".
QCoro::Task<bool> confirmPromptDeletion(QWidget* context, const l10n::AppLocalizations& texts,
                                        QString name);

// The UI toolkit's own texts of its delete and close buttons, in the installed translation.
QString toolkitDeleteText();
QString toolkitCloseText();

} // namespace mivo::admin
