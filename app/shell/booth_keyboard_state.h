#pragma once

#include "app/support/clock.h"
#include "app/support/timer_factory.h"

#include <QObject>
#include <QString>
#include <chrono>
#include <memory>
#include <optional>

class QKeyEvent;

namespace mivo::shell {

// What one booth keyboard is opened with; it does not change while the keyboard is open.
struct BoothKeyboardConfig {
    QString title;
    QString initialText;
    // The numeric pad instead of the text layout; a hardware keyboard types only number
    // characters.
    bool numeric = false;
    // Every character shown as "•".
    bool obscure = false;
    // A taller value box, a return key, and Enter breaks the line instead of confirming.
    bool multiline = false;
};

enum class ShiftMode { off, oneShot, locked };

// Every rule of the booth keyboard, without a widget: the text and its caret (positions count
// UTF-16 code units, and every key makes one), the shift key with its double tap and long press,
// letters or symbols, the blinking caret, and the hardware keyboard. The dialog draws these values
// and forwards its keys here; a test drives them with a manual clock and hand-fired timers.
class BoothKeyboardState : public QObject {
    Q_OBJECT

  public:
    // Two shift taps closer than this lock shift.
    static constexpr std::chrono::milliseconds kShiftDoubleTap{350};
    static constexpr std::chrono::milliseconds kCaretBlink{520};
    // The caret stays solid this long after an edit or a caret move, then blinks again.
    static constexpr std::chrono::milliseconds kCaretHold{650};
    // Holding the shift key this long locks shift.
    static constexpr std::chrono::milliseconds kShiftLongPress{500};

    BoothKeyboardState(BoothKeyboardConfig config, support::TimerFactory& timers,
                       const support::Clock& clock, QObject* parent = nullptr);
    ~BoothKeyboardState() override;

    const BoothKeyboardConfig& config() const { return config_; }
    const QString& value() const { return value_; }
    // What the value box shows: the value, or one "•" per code unit when obscured.
    QString displayedText() const;
    int cursorIndex() const { return cursorIndex_; }
    ShiftMode shiftMode() const { return shiftMode_; }
    bool symbolsShown() const { return symbolsShown_; }
    bool caretVisible() const { return caretVisible_; }
    bool closing() const { return closing_; }
    bool isShown() const { return shown_; }

    // The key's label and the text it types: upper case while shift is not off, for a key of one
    // character; any other key unchanged.
    QString displayKey(const QString& key) const;
    QString inputKey(const QString& key) const;

    // The dialog is shown: the caret starts blinking. close() stops every timer for good.
    void open();
    void close();

    // Editing; each change holds the caret visible.
    void insert(const QString& text);
    void backspace();
    void deleteForward();
    void setCursor(int position);
    void moveCursor(int step);

    // The on-screen keys.
    void characterKey(const QString& key);
    void space();
    void returnKey();
    void toggleSymbols();
    // A tap on shift, and the long press that locks it.
    void shiftTapped();
    void lockShift();
    // The shift key's gesture: pressed, let go (on the key or after sliding off it), and clicked
    // (let go on the key). A click is a tap unless the key was held for kShiftLongPress, which
    // locked shift.
    void shiftPressed();
    void shiftLetGo();
    void shiftClicked();

    // A key event of a hardware keyboard; true when the keyboard took it. Escape and Enter (in a
    // single-line keyboard) ask to close once, ignoring their auto-repeats; after that every
    // hardware key is left alone.
    bool handleHardwareKey(const QKeyEvent& event);

    // Digits, the full stop, the comma and the hyphen-minus: what a numeric keyboard types.
    static bool isNumericCharacter(const QString& text);

  signals:
    void changed();
    // A hardware key closes the keyboard with the value, or without one.
    void confirmRequested(const QString& value);
    void cancelRequested();

  private:
    void edited();
    void startCursorBlink();
    void holdCursorVisible();

    const BoothKeyboardConfig config_;
    support::TimerFactory& timers_;
    const support::Clock& clock_;

    QString value_;
    int cursorIndex_ = 0;
    ShiftMode shiftMode_ = ShiftMode::off;
    bool symbolsShown_ = false;
    bool caretVisible_ = true;
    bool closing_ = false;
    bool shown_ = false;
    std::optional<support::Clock::TimePoint> lastShiftTap_;
    bool shiftLongPressed_ = false;

    std::unique_ptr<support::RepeatingTimer> blink_;
    std::unique_ptr<support::RepeatingTimer> hold_;
    std::unique_ptr<support::RepeatingTimer> shiftHold_;
};

} // namespace mivo::shell
