/*
 * Builds the callbacks through which the event form makes its two hosted sections, so that the
 * form needs no knowledge of their classes. The form calls the builders during a redraw and the
 * update function for a payment section it has kept. The callbacks hold plain pointers to the
 * console and the clock, so both must outlive the form.
 */
#include "app/admin/admin_event_form_pieces.h"

#include "app/admin/admin_console_state.h"
#include "app/admin/qr_payment_sections.h"
#include "app/admin/session_codes_panel.h"

namespace mivo::admin {

AdminEventFormPieces
adminEventFormPieces(AdminConsoleState& console, const support::Clock& clock,
                     std::optional<SessionCodesPanelEnvironment> sessionCodes) {
    AdminEventFormPieces pieces;
    if (sessionCodes) {
        // A copy, captured by value below, so the panel builder does not refer to the caller's
        // argument. Its texts are replaced by the console's.
        SessionCodesPanelEnvironment environment = *sessionCodes;
        environment.texts = &console.texts();
        pieces.sessionCodesPanel = [environment](const QString& eventId) {
            return new SessionCodesPanel(eventId, std::nullopt, true, environment);
        };
    }
    AdminConsoleState* const state = &console;
    const support::Clock* const keyboardClock = &clock;
    pieces.qrPaymentSection = [state, keyboardClock](AdminEventPaymentInputs inputs) -> QWidget* {
        EventQrPaymentSection::ChangeCallback onChanged;
        // An empty callback must stay empty, because that is what makes the section read-only;
        // wrapping it without this check would make it look editable.
        if (inputs.onChanged) {
            onChanged = [changed = inputs.onChanged](const payments::EventQrPayment& payment) {
                changed(payment);
            };
        }
        return new EventQrPaymentSection(state->texts(),
                                         {state->texts(), state->timers(), *keyboardClock},
                                         std::move(inputs.payment), inputs.booth,
                                         std::move(onChanged), inputs.cardTerminalOffered);
    };
    // Hands on the two payments alone, so a kept section goes on using the change callback it was
    // made with. A widget of another type is ignored.
    pieces.updateQrPaymentSection = [](QWidget* section, const AdminEventPaymentInputs& inputs) {
        if (auto* payment = qobject_cast<EventQrPaymentSection*>(section)) {
            payment->setValues(inputs.payment, inputs.booth);
        }
    };
    return pieces;
}

} // namespace mivo::admin
