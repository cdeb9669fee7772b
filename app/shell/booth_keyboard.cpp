/*
 * Runs the booth keyboard as an awaitable dialog and applies its result to a text field. The field
 * editors read the field's current text, wait for showBoothKeyboard() and write back only a
 * confirmed text, and only if the field still exists. boothTextInputType() is the other half: it
 * prepares a field so that the system keyboard stays away and editing goes through the dialog.
 */
#include "app/shell/booth_keyboard.h"

#include "app/shell/navigator.h"
#include "app/support/task_guard.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <memory>

namespace mivo::shell {

namespace {

// The hints are bit flags, so one of the two number flags is enough, whatever else is set. No type
// at all counts as text.
bool isNumberType(const std::optional<Qt::InputMethodHints>& type) {
    return type && (*type & (Qt::ImhDigitsOnly | Qt::ImhFormattedNumbersOnly));
}

} // namespace

QCoro::Task<std::optional<QString>>
showBoothKeyboard(QWidget* context, BoothKeyboardEnvironment environment, QString initialText,
                  bool multiline, QString title, std::optional<Qt::InputMethodHints> keyboardType,
                  bool obscureText) {
    BoothKeyboardConfig config{.title = std::move(title),
                               .initialText = std::move(initialText),
                               .numeric = isNumberType(keyboardType),
                               .obscure = obscureText,
                               .multiline = multiline};
    auto* dialog = new BoothKeyboardDialog(std::move(config), environment, context);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // Taken when it closes, as the dialog deletes itself afterwards.
    auto confirmed = std::make_shared<std::optional<QString>>();
    QObject::connect(dialog, &QDialog::finished, dialog,
                     [dialog, confirmed] { *confirmed = dialog->confirmedText(); });
    QCoro::Task<int> shown = showDialog(dialog, {.dismissOnOutsideTap = false});
    const int result = co_await shown;
    // The result code decides, not the copied text: the handler above runs on a cancel as well.
    if (result != QDialog::Accepted) {
        co_return std::nullopt;
    }
    co_return *confirmed;
}

QCoro::Task<> editControllerWithBoothKeyboard(QWidget* context,
                                              BoothKeyboardEnvironment environment,
                                              QLineEdit* controller, QString title,
                                              BoothFieldEditOptions options) {
    // Taken before the keyboard opens, because the field may be destroyed while the coroutine
    // waits and the raw pointer would not show it.
    const support::TaskTicket ticket = support::TaskTicket::whileAlive(controller);
    QCoro::Task<std::optional<QString>> editing =
        showBoothKeyboard(context, environment, controller->text(), false, std::move(title),
                          options.keyboardType, options.obscureText);
    const std::optional<QString> text = co_await editing;
    // Also the path of a confirmed text whose field has gone: it is dropped and onChanged is not
    // called.
    if (!text || !ticket) {
        co_return;
    }
    // setText() does not emit textEdited, so code listening for typing hears nothing; onChanged
    // below is the explicit notice.
    controller->setText(*text);
    controller->deselect();
    // Counted in UTF-16 units, as QLineEdit does: after "Svatba 2026" the cursor stands at 11.
    controller->setCursorPosition(int(text->size()));
    if (options.onChanged) {
        options.onChanged(*text);
    }
}

// Takes the same steps as the QLineEdit form, with the keyboard in its multi-line mode.
QCoro::Task<> editControllerWithBoothKeyboard(QWidget* context,
                                              BoothKeyboardEnvironment environment,
                                              QPlainTextEdit* controller, QString title,
                                              BoothFieldEditOptions options) {
    const support::TaskTicket ticket = support::TaskTicket::whileAlive(controller);
    QCoro::Task<std::optional<QString>> editing =
        showBoothKeyboard(context, environment, controller->toPlainText(), true, std::move(title),
                          options.keyboardType, options.obscureText);
    const std::optional<QString> text = co_await editing;
    if (!text || !ticket) {
        co_return;
    }
    controller->setPlainText(*text);
    controller->moveCursor(QTextCursor::End);
    if (options.onChanged) {
        // Hands over the text as the keyboard confirmed it, not as read back from the field.
        options.onChanged(*text);
    }
}

// A widget of another type is not made read-only but still loses its input method and hints. The
// field must not be null.
void boothTextInputType(QWidget* field) {
    if (auto* line = qobject_cast<QLineEdit*>(field)) {
        line->setReadOnly(true);
    } else if (auto* plain = qobject_cast<QPlainTextEdit*>(field)) {
        plain->setReadOnly(true);
    } else if (auto* text = qobject_cast<QTextEdit*>(field)) {
        text->setReadOnly(true);
    }
    // Comes after setReadOnly(), which in Qt's text widgets sets this attribute itself. Making the
    // field writable later can therefore turn the system keyboard on again.
    field->setAttribute(Qt::WA_InputMethodEnabled, false);
    field->setInputMethodHints(Qt::ImhNone);
}

} // namespace mivo::shell
