#pragma once

#include "app/shell/booth_keyboard_dialog.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <functional>
#include <optional>

class QLineEdit;
class QPlainTextEdit;
class QWidget;

namespace mivo::shell {

// Opens the booth keyboard over context (in its navigator's dialog layer, where a tap outside
// does not close it) and completes with the confirmed text, or none when it was cancelled or
// context went away. keyboardType Qt::ImhDigitsOnly or Qt::ImhFormattedNumbersOnly gives the
// numeric pad; any other type, or none, the text layout.
QCoro::Task<std::optional<QString>>
showBoothKeyboard(QWidget* context, BoothKeyboardEnvironment environment, QString initialText,
                  bool multiline, QString title,
                  std::optional<Qt::InputMethodHints> keyboardType = std::nullopt,
                  bool obscureText = false);

struct BoothFieldEditOptions {
    std::optional<Qt::InputMethodHints> keyboardType;
    bool obscureText = false;
    // Called with the confirmed text, also when it did not change.
    std::function<void(const QString& text)> onChanged;
};

// Edits the text of a field with the booth keyboard and completes when the keyboard has closed.
// A confirmed text becomes the field's text with the cursor at its end and no selection, and
// goes to onChanged, even when unchanged; a cancel leaves the field, its selection and onChanged
// alone. A QLineEdit is edited on one line, a QPlainTextEdit on several.
QCoro::Task<> editControllerWithBoothKeyboard(QWidget* context,
                                              BoothKeyboardEnvironment environment,
                                              QLineEdit* controller, QString title,
                                              BoothFieldEditOptions options = {});
QCoro::Task<> editControllerWithBoothKeyboard(QWidget* context,
                                              BoothKeyboardEnvironment environment,
                                              QPlainTextEdit* controller, QString title,
                                              BoothFieldEditOptions options = {});

// Makes a field one of the booth's: read-only, and asking the platform for no keyboard, so that
// focusing it never brings up the system keyboard (a tap opens the booth keyboard instead). For
// a QLineEdit, QPlainTextEdit or QTextEdit.
void boothTextInputType(QWidget* field);

} // namespace mivo::shell
