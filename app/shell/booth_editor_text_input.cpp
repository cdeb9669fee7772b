/*
 * Connects the editor's text-input hook to the booth keyboard by passing each edit on to the
 * single-line field editor. The object keeps references to the locale scope, timers and clock, so
 * these must outlive it.
 */
#include "app/shell/booth_editor_text_input.h"

#include "app/l10n/booth_locale_scope.h"
#include "app/shell/booth_keyboard.h"

namespace mivo::shell {

BoothEditorTextInput::BoothEditorTextInput(const l10n::BoothLocaleScope& locale,
                                           support::TimerFactory& timers,
                                           const support::Clock& clock)
    : locale_(locale), timers_(timers), clock_(clock) {}

QCoro::Task<>
BoothEditorTextInput::editController(QWidget* context, QLineEdit* controller, OnChanged onChanged,
                                     QString label,
                                     std::optional<Qt::InputMethodHints> keyboardType) {
    // Built for each edit, so a change of language shows the next time the keyboard opens.
    const BoothKeyboardEnvironment environment{locale_.localizations(), timers_, clock_};
    QCoro::Task<> editing = editControllerWithBoothKeyboard(
        context, environment, controller, std::move(label),
        {.keyboardType = keyboardType, .obscureText = false, .onChanged = std::move(onChanged)});
    // Completes only once the keyboard has closed, whether confirmed or cancelled.
    co_await editing;
}

} // namespace mivo::shell
