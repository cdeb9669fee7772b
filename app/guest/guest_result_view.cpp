/*
 * Turns one snapshot of input values into the positioned elements of the guest's result screen,
 * and routes button presses back to callbacks. build first picks each design part from the payment
 * or the sharing design, then adds the preview, the overlay or strips, the visible buttons and a
 * printer message. Button rules are const functions of the inputs, so a change shows only after a
 * new view is built. What must survive rebuilds, the preview and the AI overlay, is kept through
 * StageMedia under fixed keys.
 */
#include "app/guest/guest_result_view.h"

#include "app/guest/ai_processing_overlay.h"
#include "app/guest/ai_result_preview.h"
#include "app/guest/recent_photo_strip.h"
#include "app/guest/stage/designed_button.h"
#include "app/guest/stage/designed_elements.h"
#include "app/guest/stage/designed_message_text.h"
#include "app/guest/stage/guest_filter_strip.h"
#include "app/guest/stage/stage_media.h"
#include "app/l10n/app_localizations.h"
#include "app/l10n/localizations.h"
#include "app/payments/payment_price_text.h"

#include <QGraphicsProxyWidget>

namespace mivo::guest {

namespace {

// These strings are matched exactly against a design button's action. A button with another action
// is still drawn and enabled unless its design hides it or AI is processing, but pressing it does
// nothing.
const QString kPrint = QStringLiteral("print");
const QString kPay = QStringLiteral("pay");
const QString kRetake = QStringLiteral("retake");
const QString kDone = QStringLiteral("done");
const QString kShowQr = QStringLiteral("show_qr");
const QString kRetryUpload = QStringLiteral("retry_upload");
const QString kRegenerateAi = QStringLiteral("regenerate_ai");
const QString kSendEmail = QStringLiteral("send_email");

// A part of the payment screen counts when the document's payment screen names it; a document
// without a payment screen of its own has one made whole from its sharing screen.
bool paymentHas(const design::ScreenDesignConfig& design, const char* key) {
    // Three cases count as having every part: a document that is no object, one without "payment",
    // and one whose "payment" is no object. Only a real payment object is asked key by key, and a
    // key with a null value still counts as present.
    const design::Json& document = design.json();
    if (!document.is_object()) {
        return true;
    }
    const auto payment = document.find("payment");
    if (payment == document.end() || !payment->is_object()) {
        return true;
    }
    return payment->contains(key);
}

shell::ImageFit imageFit(BoxFit fit) {
    switch (fit) {
    case BoxFit::fill:
        return shell::ImageFit::fill;
    case BoxFit::cover:
        return shell::ImageFit::cover;
    case BoxFit::contain:
        return shell::ImageFit::contain;
    }
    // An enum can hold a value outside its enumerators, so this return keeps the function defined
    // for such a value.
    return shell::ImageFit::contain;
}

std::optional<tutorial::TutorialTarget> tourTargetOf(const QString& action) {
    if (action == kShowQr) {
        return tutorial::TutorialTarget::guestQrButton;
    }
    if (action == kPrint) {
        return tutorial::TutorialTarget::guestPrintButton;
    }
    if (action == kDone) {
        return tutorial::TutorialTarget::guestDoneButton;
    }
    return std::nullopt;
}

// The print, kept from build to build: the screen rebuilds on every change, and a preview made
// anew would be empty until the print is decoded again, and would forget a photo it holds back
// or is revealing.
DesignedContent resultPreviewContent(std::optional<devices::CapturedPhoto> photo, BoxFit fit,
                                     bool aiProcessing, AiProcessingStage aiStage) {
    // The lambda runs after this function has returned, so it owns its copy of the photo and the
    // other values instead of referring to the view.
    return [photo = std::move(photo), fit, aiProcessing, aiStage](QSizeF size, StageMedia& media) {
        // Of the two callbacks, the first brings a kept proxy up to date and the second makes one.
        // Both use the same four values, so a kept preview and a new one show the same thing.
        std::unique_ptr<QGraphicsObject> item = keptItem<QGraphicsProxyWidget>(
            media, QStringLiteral("result-preview"),
            [&](QGraphicsProxyWidget& proxy) {
                if (auto* preview = qobject_cast<AiResultPreview*>(proxy.widget())) {
                    preview->setInputs(photo, imageFit(fit), aiProcessing, aiStage);
                }
            },
            [&] {
                auto proxy = std::make_unique<QGraphicsProxyWidget>();
                auto* preview = new AiResultPreview(photo, imageFit(fit), aiProcessing, aiStage);
                preview->setAttribute(Qt::WA_TranslucentBackground);
                // The proxy and its embedded widget share their lifetime: destroying the proxy
                // destroys the preview, so the raw pointer needs no delete.
                proxy->setWidget(preview);
                return proxy;
            });
        // Runs for kept and new proxies alike, so a changed box size reaches the preview too.
        // Widgets have whole-pixel sizes, and toSize rounds to the nearest: 640.6 by 360.2 becomes
        // 641 by 360. The cast and the unchecked widget() rely on the item being the proxy made
        // above with its widget set.
        static_cast<QGraphicsProxyWidget*>(item.get())->widget()->resize(size.toSize());
        return item;
    };
}

// The overlay, kept while the AI step runs so that its scan, its fact order and its rotation go
// on across rebuilds; the first build without it ends it.
DesignedContent aiOverlayContent(AiProcessingStage stage, QString styleName,
                                 const l10n::AppLocalizations& strings,
                                 std::shared_ptr<support::TimerFactory> timers) {
    // strings is captured by reference, so the localizations must outlive this content. The timer
    // factory is held by shared pointer and handed over only when an overlay is made; refresh does
    // not receive it, so a different factory does not reach a kept overlay.
    return [stage, styleName = std::move(styleName), &strings,
            timers = std::move(timers)](QSizeF size, StageMedia& media) {
        return keptItem<AiProcessingOverlay>(
            media, QStringLiteral("result-ai-overlay"),
            [&](AiProcessingOverlay& overlay) { overlay.refresh(size, stage, styleName, strings); },
            [&] {
                return std::make_unique<AiProcessingOverlay>(size, stage, styleName, strings,
                                                             timers);
            });
    };
}

} // namespace

ResultDesignParts ResultView::designParts() const {
    const design::ScreenDesignConfig& design = inputs_.design;
    const design::SharingScreenDesign& sharing = design.sharing();
    const design::PaymentScreenDesign& payment = design.payment();
    // Presence of the price decides, not its amount: a unit price of 0 still selects the payment
    // design.
    const bool paying = inputs_.qrUnitPriceMinor.has_value();
    // Each part is chosen on its own. With a price due and a payment object that holds only
    // "buttons", the buttons come from the payment design while background, preview box, preview
    // mode and elements stay those of the sharing design.
    const auto fromPayment = [&](const char* key) { return paying && paymentHas(design, key); };
    return {
        .background = fromPayment("background") ? payment.background : sharing.background,
        .previewBox =
            fromPayment("result_preview_box") ? payment.resultPreviewBox : sharing.resultPreviewBox,
        .previewMode = fromPayment("result_preview_mode") ? payment.resultPreviewMode
                                                          : sharing.resultPreviewMode,
        .buttons = fromPayment("buttons") ? payment.buttons : sharing.buttons,
        .elements = fromPayment("elements") ? payment.elements : sharing.elements,
    };
}

bool ResultView::showingSessionPhoto() const {
    // Photos are compared by path, not content. Without a session photo the answer is true even if
    // a photo is shown; with a session photo but no shown photo it is false.
    return !inputs_.sessionPhoto ||
           (inputs_.photo && inputs_.photo->path() == inputs_.sessionPhoto->path());
}

// The first matching rule decides, so the order matters: the print cases for paid copies and
// pending orders must come before the general print rule, or printAllowed could hide the button
// they mean to show.
bool ResultView::hideButton(const design::ScreenButtonDesign& button) const {
    const ResultViewInputs& in = inputs_;
    const QString& action = button.action;
    if (button.hidden || in.aiProcessing) {
        return true;
    }
    if (action == kRetake && !in.retakeEnabled) {
        return true;
    }
    if (action == kDone && !in.doneAllowed) {
        return true;
    }
    // attemptsLeft is tested for presence, so a prepaid session with 0 attempts left hides these
    // four actions just as one with 2 left does.
    if ((in.qrOrderPending || in.attemptsLeft) &&
        (action == kShowQr || action == kSendEmail || action == kRetryUpload ||
         action == kRegenerateAi)) {
        return true;
    }
    if (action == kPrint && in.paidCopiesPrinting) {
        // Disabled while it prints, so it only says that the paid copies are on their way.
        return false;
    }
    // Decided by the printer problem alone; printAllowed and the event's print setting are not
    // consulted while an order is pending.
    if (action == kPrint && in.qrOrderPending) {
        // The print button then retries the delivery of the paid order.
        return !in.printerProblem;
    }
    if (action == kPay) {
        return !in.qrUnitPriceMinor;
    }
    if (action == kRegenerateAi) {
        return !in.canRegenerateAi;
    }
    // Without an event, printAllowed alone decides. The QR code below is likewise shown without an
    // event, whereas e-mail needs one that enables it.
    if (action == kPrint) {
        return !in.printAllowed || (in.event && !in.event->printEnabled);
    }
    if (action == kShowQr) {
        return in.event && !in.event->qrEnabled;
    }
    if (action == kSendEmail) {
        return !(in.event && in.event->emailEnabled && in.canSendEmail);
    }
    // Retrying is offered only with the session's own photo on screen, so it disappears while a
    // different photo is open.
    if (action == kRetryUpload) {
        return !showingSessionPhoto();
    }
    return false;
}

bool ResultView::buttonEnabled(const design::ScreenButtonDesign& button) const {
    const QString& action = button.action;
    if (action == kRetake) {
        return inputs_.retakeEnabled;
    }
    if (action == kPrint) {
        return !inputs_.printing;
    }
    // With a price set but an order maximum of 0, the pay button stays visible and is greyed out
    // rather than removed.
    if (action == kPay) {
        return inputs_.orderMaximum > 0;
    }
    if (action == kRetryUpload) {
        // All three must hold: no upload running, no download link yet, and a message to show.
        // Once a link exists the button is disabled even if a message remains.
        return !inputs_.uploading && !inputs_.downloadUrl && inputs_.downloadMessage.has_value();
    }
    return true;
}

QString ResultView::buttonLabel(const design::ScreenButtonDesign& button,
                                const GuestViewContext& context) const {
    const l10n::AppLocalizations& strings = context.strings;
    // Attempts left win over a new session's price when both are set. The count is appended to the
    // design's text, while the price case below replaces that text entirely.
    if (button.action == kRetake && inputs_.attemptsLeft) {
        return button.text + QStringLiteral(" (") +
               strings.guestPrepaidRetakesLeft(*inputs_.attemptsLeft) + QStringLiteral(")");
    }
    if (button.action == kRetake && inputs_.newSessionPriceMinor) {
        return strings.paymentNewSession() + QStringLiteral(" • ") +
               payments::paymentPriceText(context.locale, *inputs_.newSessionPriceMinor);
    }
    if (button.action == kPay && inputs_.qrUnitPriceMinor) {
        const QString price = payments::paymentPriceText(context.locale, *inputs_.qrUnitPriceMinor);
        // The same unit price is worded per pair when the paper is cut and per piece otherwise;
        // the amount itself is not changed here.
        return button.text + QStringLiteral(" · ") +
               (inputs_.cutPaper ? strings.paymentPricePerPair(price)
                                 : strings.paymentPriceEach(price));
    }
    return button.text;
}

DesignedScreen ResultView::build(const GuestViewContext& context) const {
    const ResultDesignParts parts = designParts();
    DesignedScreen screen{inputs_.design.canvas(), parts.background, {}};

    // Added even without a photo, and before the overlay, which shares its box and relies on this
    // order to lie on top.
    screen.elements.push_back(
        {parts.previewBox,
         resultPreviewContent(inputs_.photo,
                              boxFitFromScreenMode(parts.previewMode, BoxFit::contain),
                              inputs_.aiProcessing, inputs_.aiStage),
         QStringLiteral("result-preview"), tutorial::TutorialTarget::guestResultPreview});
    if (inputs_.aiProcessing) {
        // In the preview's box and at its zIndex, so right above it.
        screen.elements.push_back({parts.previewBox,
                                   aiOverlayContent(inputs_.aiStage, inputs_.aiStyleName,
                                                    context.strings, inputs_.timers),
                                   QStringLiteral("result-ai-overlay"),
                                   {}});
    }

    if (inputs_.filters && !inputs_.aiProcessing) {
        // The filter strip's place comes from the sharing design even while a payment is due, as
        // does the recent strip's below; designParts has no payment counterpart for them.
        const design::FilterStripDesign& strip = inputs_.design.sharing().filterStrip;
        screen.elements.push_back(
            {strip.box,
             GuestFilterStrip::content({.design = strip,
                                        .thumbnailPhoto = inputs_.filters->samplePhoto,
                                        .chosen = inputs_.filters->chosen,
                                        .busy = inputs_.filters->busy,
                                        .onSelect = inputs_.filters->onSelect,
                                        .texts = &l10n::lookupEditorLocalizations(context.locale),
                                        .thumbnails = nullptr}),
             QStringLiteral("result-filter-strip"),
             {}});
    }

    for (DesignedPositioned& element : customScreenElements(parts.elements)) {
        screen.elements.push_back(std::move(element));
    }

    const design::RecentPhotoStripDesign& recent = inputs_.design.sharing().recentStrip;
    if (!recent.hidden && !inputs_.aiProcessing && !inputs_.recentPhotos.empty()) {
        screen.elements.push_back({recent.box,
                                   RecentPhotoStrip::content({
                                       .design = recent,
                                       .records = inputs_.recentPhotos,
                                       .shownPhotoPath = inputs_.shownPhotoPath,
                                       .sessionPhoto = inputs_.sessionPhoto,
                                       .onSelect = inputs_.actions.onSelectRecentPhoto,
                                   }),
                                   QStringLiteral("result-recent-strip"),
                                   {}});
    }

    for (const design::ScreenButtonDesign& button : parts.buttons) {
        // A hidden button yields no element at all, unlike a disabled one, which keeps its place
        // on the screen.
        if (hideButton(button)) {
            continue;
        }
        const QString label = buttonLabel(button, context);
        screen.elements.push_back(
            {button.box,
             DesignedButton::content({button,
                                      label,
                                      label,
                                      buttonEnabled(button),
                                      [actions = inputs_.actions, action = button.action] {
                                          // The callbacks and the action are copied into the press
                                          // handler, so it does not depend on this view still
                                          // existing when the guest presses.
                                          handleResultAction(action, actions);
                                      },
                                      {},
                                      button.action == kPrint && inputs_.printing}),
             QStringLiteral("result-button-") + button.id, tourTargetOf(button.action)});
    }

    // Does not depend on AI processing, so the message can appear while all buttons are hidden.
    // Its box is a constant of the class, not part of the design.
    if (inputs_.printerProblem) {
        screen.elements.push_back(
            {kPrinterProblemBox,
             DesignedMessageText::content(context.strings.guestPrinterProblem()),
             QStringLiteral("result-printer-problem"),
             {}});
    }
    return screen;
}

void handleResultAction(const QString& action, const ResultActions& actions) {
    // Calling an empty std::function throws std::bad_function_call, so the check is what makes an
    // unset action do nothing.
    const auto run = [](const std::function<void()>& callback) {
        if (callback) {
            callback();
        }
    };
    // Both actions share one callback, which is not told which of the two buttons was pressed.
    if (action == kPrint || action == kPay) {
        run(actions.onPrintOrPay);
    } else if (action == kRetake) {
        run(actions.onRetake);
    } else if (action == kDone) {
        run(actions.onDone);
    } else if (action == kShowQr) {
        // Activity is reported before the dialog callback runs, here and for e-mail; the other
        // actions do not report it from here.
        run(actions.onActivity);
        run(actions.onShowQr);
    } else if (action == kRetryUpload) {
        run(actions.onRetryUpload);
    } else if (action == kRegenerateAi) {
        run(actions.onRegenerateAi);
    } else if (action == kSendEmail) {
        run(actions.onActivity);
        run(actions.onShowEmail);
    }
}

} // namespace mivo::guest
