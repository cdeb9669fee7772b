/*
 * Turns a screen design and the current inputs into a DesignedScreen: a canvas, a background and a
 * list of elements, each with its box, content and name. Nothing is kept between calls, so a
 * changed input shows only after the screen is built again. The start screen adds working controls
 * to the designer's own elements, while the technical pause has only the latter.
 */
#include "app/guest/guest_phase_views.h"

#include "app/guest/stage/designed_button.h"
#include "app/guest/stage/designed_elements.h"
#include "app/guest/stage/layout_picker_block.h"
#include "app/guest/stage/live_preview_content.h"
#include "app/l10n/app_localizations.h"
#include "app/payments/payment_price_text.h"

namespace mivo::guest {

DesignedScreen guestStartScreen(const GuestStartViewInputs& inputs,
                                const GuestViewContext& context) {
    const design::WelcomeScreenDesign& welcome = inputs.design.welcome();
    DesignedScreen screen{inputs.design.canvas(), welcome.background, {}};

    // An id that matches no layout in the set gives no value here, and the set's own selection is
    // used instead.
    const std::optional<design::NamedPrintLayout> chosen =
        inputs.layoutSet.layoutById(inputs.selectedLayoutId);
    // May refer into chosen, which therefore has to live as long as this reference is used.
    const design::PrintLayout& layout =
        chosen ? chosen->layout() : inputs.layoutSet.selected().layout();
    if (inputs.previewFrame && welcome.showLivePreview) {
        // The preview takes the aspect ratio of the first photo the layout requires: for photos 2
        // and 3 it is that of photo 2. A layout that requires none passes no ratio.
        const std::vector<std::int64_t> required = layout.requiredPhotoNumbers();
        const std::optional<double> aspect =
            required.empty() ? std::nullopt : layout.previewAspectRatioForPhoto(required.front());
        screen.elements.push_back({welcome.livePreviewBox,
                                   livePreviewContent(inputs.previewFrame, aspect, context.clock),
                                   QStringLiteral("live-preview"),
                                   {}});
    }

    // The designer's elements come after the preview and before the controls in the list. They are
    // moved out of a temporary list that the loop keeps alive.
    for (DesignedPositioned& element : customScreenElements(welcome.elements)) {
        screen.elements.push_back(std::move(element));
    }

    // With fewer than two layouts there is nothing to choose, so the picker is left out even where
    // the design shows it.
    if (!welcome.layoutPicker.hidden && inputs.layoutSet.guestLayouts().size() >= 2) {
        screen.elements.push_back(
            {welcome.layoutPicker.box,
             LayoutPickerBlock::content({welcome.layoutPicker, inputs.layoutSet, inputs.layoutPrice,
                                         inputs.selectedLayoutId, inputs.onSelectLayout,
                                         context.locale, nullptr}),
             QStringLiteral("layout-picker"),
             {}});
    }

    std::optional<QString> priceLabel;
    // Only a missing price leaves the label out; a price of 0 still gets one. The label is the
    // button's usual text, the bullet and the price formatted for the locale.
    if (inputs.startPriceMinor) {
        priceLabel = context.strings.guestStartButton() + QStringLiteral(" • ") +
                     payments::paymentPriceText(context.locale, *inputs.startPriceMinor);
    }
    // Added without a condition, unlike the picker and the gallery button. When starting is not
    // possible the button is still there, with inputs.startEnabled false and a separate handler
    // for the blocked start.
    screen.elements.push_back(
        {welcome.startButton.box,
         DesignedButton::content({welcome.startButton, context.strings.guestStartButton(),
                                  priceLabel, inputs.startEnabled, inputs.onStart,
                                  inputs.onStartBlocked}),
         QStringLiteral("guest-start-button"), tutorial::TutorialTarget::guestStartButton});

    // Needs both the design's consent and a handler, so a button that could do nothing is not
    // shown.
    if (!welcome.galleryButton.hidden && inputs.onGallery) {
        screen.elements.push_back({welcome.galleryButton.box,
                                   DesignedButton::content({welcome.galleryButton,
                                                            context.strings.guestGalleryButton(),
                                                            std::nullopt,
                                                            true,
                                                            inputs.onGallery,
                                                            {}}),
                                   QStringLiteral("guest-gallery-button"),
                                   {}});
    }
    return screen;
}

DesignedScreen technicalPauseScreen(const design::ScreenDesignConfig& design) {
    // No button or preview is added, so guests get no control here beyond what the design's
    // elements hold.
    const design::TechnicalPauseScreenDesign& pause = design.technicalPause();
    return {design.canvas(), pause.background, customScreenElements(pause.elements)};
}

} // namespace mivo::guest
