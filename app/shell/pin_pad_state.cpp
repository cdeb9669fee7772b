/*
 * Edits the typed digits and emits changed() only when a key really altered them, so refused keys
 * cause no redraw.
 */
#include "app/shell/pin_pad_state.h"

namespace mivo::shell {

void PinPadState::appendDigit(int digit) {
    if (digit < 0 || digit > 9 || digits_.size() >= kMaxDigits) {
        return;
    }
    digits_.append(QChar(u'0' + digit));
    emit changed();
}

void PinPadState::backspace() {
    if (digits_.isEmpty()) {
        return;
    }
    digits_.chop(1);
    emit changed();
}

} // namespace mivo::shell
