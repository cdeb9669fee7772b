#pragma once

#include "app/editor/editor_text_input.h"
#include "app/support/clock.h"
#include "app/support/timer_factory.h"

namespace mivo::l10n {
class BoothLocaleScope;
}

namespace mivo::shell {

// The booth's editor text input: a tap on an editor field opens the booth keyboard on one line,
// titled with the field's label, with the field's keyboard type and nothing obscured; the
// confirmed text replaces the field's and goes once to its change callback. The keyboard speaks
// the scope's language at the time it opens. Start-up installs one for the life of the process.
class BoothEditorTextInput final : public editor::EditorTextInput {
  public:
    BoothEditorTextInput(const l10n::BoothLocaleScope& locale, support::TimerFactory& timers,
                         const support::Clock& clock);

    QCoro::Task<> editController(QWidget* context, QLineEdit* controller, OnChanged onChanged,
                                 QString label,
                                 std::optional<Qt::InputMethodHints> keyboardType) override;

  private:
    const l10n::BoothLocaleScope& locale_;
    support::TimerFactory& timers_;
    const support::Clock& clock_;
};

} // namespace mivo::shell
