/*
 * Builds the style-choice screen as a plain value: the design's background and free elements come
 * first, then the picker and the continue button are appended unless the design hides them. The
 * selected id drives both: the picker receives it as it is, and the button is enabled by its not
 * being empty. Nothing is kept between calls, so a changed selection needs a new call to reach the
 * screen.
 */
#include "app/guest/guest_prompt_choice_view.h"

#include "app/guest/stage/designed_button.h"
#include "app/guest/stage/designed_elements.h"
#include "app/guest/stage/prompt_picker_block.h"
#include "app/l10n/app_localizations.h"

namespace mivo::guest {

DesignedScreen promptChoiceScreen(const GuestPromptChoiceInputs& inputs,
                                  const GuestViewContext& context) {
    const design::PromptChoiceScreenDesign& choice = inputs.design.promptChoice();
    DesignedScreen screen{inputs.design.canvas(), choice.background,
                          customScreenElements(choice.elements)};
    if (!choice.promptPicker.hidden) {
        // The picker gets the address of context.strings, not a copy, so the strings must live as
        // long as anything that uses that pointer.
        screen.elements.push_back(
            {choice.promptPicker.box,
             PromptPickerBlock::content({choice.promptPicker,
                                         {inputs.styles.begin(), inputs.styles.end()},
                                         inputs.selectedId,
                                         inputs.onSelect,
                                         &context.strings,
                                         nullptr}),
             QStringLiteral("prompt-picker"),
             {}});
    }
    if (!choice.continueButton.hidden) {
        // The button tests only that an id is present, not that the styles contain it.
        screen.elements.push_back({choice.continueButton.box,
                                   DesignedButton::content({choice.continueButton,
                                                            context.strings.guestContinueButton(),
                                                            std::nullopt,
                                                            !inputs.selectedId.isEmpty(),
                                                            inputs.onContinue,
                                                            {}}),
                                   QStringLiteral("prompt-continue-button"),
                                   {}});
    }
    return screen;
}

} // namespace mivo::guest
