/*
 * Holds the keyboard's text, caret, shift mode and timers, and turns taps and hardware keys into
 * changes of them. Edits and caret moves end in edited(), which emits changed() and swaps the
 * blink timer for a hold timer that later starts the blink again. Timer callbacks act only between
 * open() and close(). Escape, and Enter in a single-line keyboard, merely emit a request; whoever
 * receives it does the closing.
 */
#include "app/shell/booth_keyboard_state.h"

#include <QKeyEvent>
#include <algorithm>

namespace mivo::shell {

BoothKeyboardState::BoothKeyboardState(BoothKeyboardConfig config, support::TimerFactory& timers,
                                       const support::Clock& clock, QObject* parent)
    : QObject(parent), config_(std::move(config)), timers_(timers), clock_(clock),
      value_(config_.initialText), cursorIndex_(int(value_.size())) {}

BoothKeyboardState::~BoothKeyboardState() = default;

QString BoothKeyboardState::displayedText() const {
    return config_.obscure ? QString(value_.size(), QChar(0x2022)) : value_;
}

QString BoothKeyboardState::inputKey(const QString& key) const {
    return shiftMode_ != ShiftMode::off && key.size() == 1 ? key.toUpper() : key;
}

QString BoothKeyboardState::displayKey(const QString& key) const {
    return inputKey(key);
}

void BoothKeyboardState::open() {
    shown_ = true;
    startCursorBlink();
}

void BoothKeyboardState::close() {
    shown_ = false;
    blink_.reset();
    hold_.reset();
    shiftHold_.reset();
}

void BoothKeyboardState::edited() {
    // If the caret is in its hidden phase, one edit emits changed() twice: here, and again when
    // holdCursorVisible() shows the caret.
    emit changed();
    holdCursorVisible();
}

void BoothKeyboardState::insert(const QString& text) {
    value_.insert(cursorIndex_, text);
    cursorIndex_ += int(text.size());
    // Cleared only after characterKey() has used the shift to pick the text. Space, return and
    // hardware keys come through here as well and also spend a one-shot shift.
    if (shiftMode_ == ShiftMode::oneShot) {
        shiftMode_ = ShiftMode::off;
    }
    edited();
}

void BoothKeyboardState::backspace() {
    if (value_.isEmpty() || cursorIndex_ == 0) {
        return;
    }
    value_.remove(cursorIndex_ - 1, 1);
    --cursorIndex_;
    edited();
}

void BoothKeyboardState::deleteForward() {
    if (cursorIndex_ >= value_.size()) {
        return;
    }
    value_.remove(cursorIndex_, 1);
    edited();
}

void BoothKeyboardState::setCursor(int position) {
    // Out-of-range positions are pulled in: in "ab", 7 becomes 2 and -3 becomes 0. The caret hold
    // restarts even if the index stays the same.
    cursorIndex_ = std::clamp(position, 0, int(value_.size()));
    edited();
}

void BoothKeyboardState::moveCursor(int step) {
    setCursor(cursorIndex_ + step);
}

void BoothKeyboardState::characterKey(const QString& key) {
    insert(inputKey(key));
}

void BoothKeyboardState::space() {
    insert(QStringLiteral(" "));
}

void BoothKeyboardState::returnKey() {
    insert(QStringLiteral("\n"));
}

void BoothKeyboardState::toggleSymbols() {
    symbolsShown_ = !symbolsShown_;
    emit changed();
}

void BoothKeyboardState::shiftTapped() {
    const support::Clock::TimePoint now = clock_.now();
    // A slow tap counts as the first of a new pair: taps at 0, 1000 and 1100 ms give one-shot,
    // off, locked. Locking forgets the tap, so the next one unlocks.
    if (lastShiftTap_ && now - *lastShiftTap_ < kShiftDoubleTap) {
        shiftMode_ = ShiftMode::locked;
        lastShiftTap_.reset();
    } else {
        lastShiftTap_ = now;
        shiftMode_ = shiftMode_ == ShiftMode::off ? ShiftMode::oneShot : ShiftMode::off;
    }
    emit changed();
}

void BoothKeyboardState::lockShift() {
    shiftMode_ = ShiftMode::locked;
    lastShiftTap_.reset();
    emit changed();
}

void BoothKeyboardState::shiftPressed() {
    shiftLongPressed_ = false;
    shiftHold_ = timers_.startOnce(kShiftLongPress, [this] {
        if (!shown_ || shiftLongPressed_) {
            return;
        }
        shiftLongPressed_ = true;
        lockShift();
    });
}

void BoothKeyboardState::shiftLetGo() {
    // shiftLongPressed_ is left as it is, because the click that may follow still needs it.
    shiftHold_.reset();
}

void BoothKeyboardState::shiftClicked() {
    shiftHold_.reset();
    if (shiftLongPressed_) {
        shiftLongPressed_ = false;
        return;
    }
    shiftTapped();
}

void BoothKeyboardState::startCursorBlink() {
    blink_ = timers_.startRepeating(kCaretBlink, [this] {
        if (!shown_) {
            return;
        }
        caretVisible_ = !caretVisible_;
        emit changed();
    });
}

void BoothKeyboardState::holdCursorVisible() {
    // Both timers are dropped first, so each edit starts a full new hold. After the last edit the
    // caret first disappears at 650 + 520 = 1170 ms.
    blink_.reset();
    hold_.reset();
    if (!caretVisible_) {
        caretVisible_ = true;
        emit changed();
    }
    if (!shown_) {
        return;
    }
    hold_ = timers_.startOnce(kCaretHold, [this] {
        if (shown_) {
            startCursorBlink();
        }
    });
}

bool BoothKeyboardState::isNumericCharacter(const QString& text) {
    static const QString kAccepted = QStringLiteral("0123456789.,-");
    return text.size() == 1 && kAccepted.contains(text.front());
}

bool BoothKeyboardState::handleHardwareKey(const QKeyEvent& event) {
    if (event.type() != QEvent::KeyPress || closing_) {
        return false;
    }
    switch (event.key()) {
    case Qt::Key_Escape:
        if (!event.isAutoRepeat()) {
            // Set before the signal, so keys that arrive while the receiver is closing the dialog
            // are already left alone.
            closing_ = true;
            emit cancelRequested();
        }
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (config_.multiline) {
            returnKey();
        } else if (!event.isAutoRepeat()) {
            closing_ = true;
            emit confirmRequested(value_);
        }
        return true;
    case Qt::Key_Backspace:
        backspace();
        return true;
    case Qt::Key_Delete:
        deleteForward();
        return true;
    case Qt::Key_Left:
        moveCursor(-1);
        return true;
    case Qt::Key_Right:
        moveCursor(1);
        return true;
    case Qt::Key_Home:
        setCursor(0);
        return true;
    case Qt::Key_End:
        setCursor(int(value_.size()));
        return true;
    default:
        break;
    }
    const QString text = event.text();
    // Control characters, such as Tab with code 9, are not typed and go on to the rest of the
    // window.
    if (text.isEmpty() || text.front().unicode() < 32 || text.front().unicode() == 127) {
        return false;
    }
    // A letter on a numeric keyboard is reported as taken though nothing is inserted, so it does
    // not reach another widget.
    if (config_.numeric && !isNumericCharacter(text)) {
        return true;
    }
    // As typed: the on-screen shift does not change a hardware key.
    insert(text);
    return true;
}

} // namespace mivo::shell
