/*
 * Builds the widgets of an on-screen keyboard once, in the constructor, and afterwards only
 * refreshes them from the state object, which owns the text, the caret and the shift mode. A tap
 * or a hardware key calls into that state, its changed() signal runs render(), and render() copies
 * labels, page and caret back to the widgets. showEvent() opens the state and installs an
 * application-wide event filter to see hardware keys. Accepting and rejecting both end in done(),
 * which removes the filter and closes the state before the dialog itself closes.
 */
#include "app/shell/booth_keyboard_dialog.h"

#include "app/l10n/app_localizations.h"
#include "app/shell/booth_keyboard_keys.h"
#include "app/shell/booth_keyboard_widgets.h"
#include "app/shell/theme.h"
#include "app/shell/touch_keyboard.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWindow>

namespace mivo::shell {

namespace {

// Logical pixels.
constexpr int kPadding = 24;
constexpr int kTitleGap = 16;
constexpr int kValueGap = 18;
constexpr int kActionsGap = 16;
constexpr int kKeyHeight = 56;
constexpr int kSpaceHeight = 58;
constexpr int kRowGap = 8;
constexpr int kCommandKeyWidth = 88;
constexpr int kSymbolsKeyWidth = 122;
constexpr int kCommandIconPixels = 26;
constexpr int kSpaceIconPixels = 30;
// The two numbers go to BoothValueBox together, as its first two arguments; the multiline pair
// takes their place when the config asks for several lines.
constexpr int kValueHeight[] = {68, 84};
constexpr int kMultilineValueHeight[] = {112, 160};

// The icons are glyphs of the theme's font.
const QString kShiftIcon = QStringLiteral("\u21E7");
const QString kCapsLockIcon = QStringLiteral("\u21EA");
const QString kSpaceIcon = QStringLiteral("\u2423");
const QString kReturnIcon = QStringLiteral("\u21B5");
const QString kBackspaceIcon = QStringLiteral("\u232B");

BoothKeyButton* commandKey(const QString& icon, int iconPixels, const char* name, QWidget* parent) {
    auto* key = new BoothKeyButton(icon, iconPixels, parent);
    key->setObjectName(QLatin1String(name));
    return key;
}

BoothKeyRow* keyRow(const QString& name, int topSpace, int bottomSpace, QWidget* parent) {
    auto* row = new BoothKeyRow(topSpace, bottomSpace, parent);
    row->setObjectName(name);
    return row;
}

} // namespace

// The state keeps references to the timer factory and the clock, so both must outlive the dialog.
// The message table is read only during construction; the locale name is stored because the accent
// row is chosen from it later, in buildTextLayout().
BoothKeyboardDialog::BoothKeyboardDialog(BoothKeyboardConfig config,
                                         const BoothKeyboardEnvironment& environment,
                                         QWidget* parent)
    : QDialog(parent), state_(std::move(config), environment.timers, environment.clock),
      languageCode_(environment.strings.localeName()) {
    setObjectName(QStringLiteral("boothKeyboardDialog"));
    // The config parameter was moved into state_ in the initializer list, so from here on its
    // fields must be read through state_.config().
    setWindowTitle(state_.config().title);
    // 980 for the content plus 24 on each side makes 1028.
    setFixedWidth(kContentWidth + 2 * kPadding);

    auto* title = new QLabel(state_.config().title, this);
    title->setObjectName(QStringLiteral("boothKeyboardTitle"));
    title->setWordWrap(true);
    setTextStyle(title, TextStyle::headlineSmall);

    const int* heights = state_.config().multiline ? kMultilineValueHeight : kValueHeight;
    valueBox_ = new BoothValueBox(heights[0], heights[1], kContentWidth, this);
    valueBox_->setObjectName(QStringLiteral("boothKeyboardValue"));
    // The box turns the tapped point into a text index; setCursor() clamps that index and redraws
    // through changed().
    connect(valueBox_, &BoothValueBox::tapped, this, [this](QPointF position) {
        state_.setCursor(valueBox_->cursorIndexForOffset(position));
    });

    keysArea_ = new QWidget(this);
    keysArea_->setObjectName(QStringLiteral("boothKeyboardKeysArea"));
    keysArea_->setFixedWidth(kContentWidth);
    auto* keysAreaLayout = new QVBoxLayout(keysArea_);
    keysAreaLayout->setContentsMargins(0, 0, 0, 0);

    auto* cancel = new QPushButton(environment.strings.uiCancelAction(), this);
    cancel->setObjectName(QStringLiteral("boothKeyboardCancel"));
    setButtonKind(cancel, ButtonKind::text);
    auto* doneButton = new QPushButton(environment.strings.uiDoneAction(), this);
    doneButton->setObjectName(QStringLiteral("boothKeyboardDone"));
    setButtonKind(doneButton, ButtonKind::filled);
    for (QPushButton* button : {cancel, doneButton}) {
        // Enter belongs to the keyboard's rules, not to a default button.
        button->setAutoDefault(false);
        button->setDefault(false);
        // Tapping either button must not pull the focus away from where it was.
        button->setFocusPolicy(Qt::NoFocus);
    }
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    // The value is read when the button is clicked, so it includes the last edit.
    connect(doneButton, &QPushButton::clicked, this, [this] { confirm(state_.value()); });
    auto* actions = new QHBoxLayout;
    actions->setSpacing(8);
    actions->addStretch();
    actions->addWidget(cancel);
    actions->addWidget(doneButton);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(kPadding, kPadding, kPadding, kPadding);
    layout->setSpacing(0);
    // The dialog takes its size from the layout. The letters page has three rows, or four with
    // accents, and the symbols page has four, so the height can change when render() swaps the
    // pages.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    layout->addWidget(title);
    layout->addSpacing(kTitleGap);
    layout->addWidget(valueBox_);
    layout->addSpacing(kValueGap);
    layout->addWidget(keysArea_);
    layout->addSpacing(kActionsGap);
    layout->addLayout(actions);

    connect(&state_, &BoothKeyboardState::changed, this, &BoothKeyboardDialog::render);
    connect(&state_, &BoothKeyboardState::confirmRequested, this, &BoothKeyboardDialog::confirm);
    connect(&state_, &BoothKeyboardState::cancelRequested, this, &QDialog::reject);
    // The order matters: render() works on the keys made here, and it has to be called by hand the
    // first time because the state has not emitted changed() yet.
    buildKeys();
    render();
}

// Covers a dialog that is destroyed without passing through done(); after done() the flag is
// already false and this does nothing.
BoothKeyboardDialog::~BoothKeyboardDialog() {
    stopTakingHardwareKeys();
}

void BoothKeyboardDialog::stopTakingHardwareKeys() {
    if (takingHardwareKeys_) {
        QApplication::instance()->removeEventFilter(this);
        takingHardwareKeys_ = false;
    }
}

// Creates a key and registers it in characterKeys_ with its unshifted character, from which
// render() works out the label again after a shift change. The parent owns the button; the vector
// only points to it.
BoothKeyButton* BoothKeyboardDialog::characterKey(const QString& key, QWidget* parent) {
    auto* button = new BoothKeyButton(state_.displayKey(key), 0, parent);
    button->setObjectName(QStringLiteral("boothKey:") + key);
    // The handler captures the unshifted key, not the label, and the state applies shift at the
    // moment of the tap.
    connect(button, &QAbstractButton::clicked, this, [this, key] { state_.characterKey(key); });
    characterKeys_.emplace_back(button, key);
    return button;
}

// Runs once, from the constructor. With the numeric pad, letters_, symbolsPage_, shift_ and
// symbols_ stay null, which is why render() tests them.
void BoothKeyboardDialog::buildKeys() {
    keys_ = new QWidget(keysArea_);
    keys_->setObjectName(QStringLiteral("boothKeyboardKeys"));
    auto* rows = new QVBoxLayout(keys_);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    if (state_.config().numeric) {
        keys_->setFixedWidth(kNumericWidth);
        buildNumericPad(rows);
    } else {
        keys_->setFixedWidth(kContentWidth);
        buildTextLayout(rows);
    }
    keysArea_->layout()->addWidget(keys_);
    // The numeric pad is 460 wide in an area of 980, so centring leaves 260 on each side.
    keysArea_->layout()->setAlignment(keys_, Qt::AlignHCenter);
}

QWidget* BoothKeyboardDialog::characterPage(const KeyRows& characterRows, const QString& rowName,
                                            const QStringList& accents) {
    auto* page = new QWidget(keys_);
    auto* rows = new QVBoxLayout(page);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    for (std::size_t index = 0; index < characterRows.size(); ++index) {
        const QStringList& keys = characterRows[index];
        // rowName must contain %1; index 0 of the letters becomes "boothKeyRowLetters1".
        auto* row = keyRow(rowName.arg(index + 1), 0, kRowGap, page);
        // Nine keys sit between spacers of weight 1, ten or seven between spacers of weight 2.
        const int spacer = keys.size() == 9 ? 1 : 2;
        // With keys of weight 2, ten keys and their spacers add up to 24, nine to 20 and seven to
        // 18, so a key's share of the weight differs from row to row.
        row->addSpacer(spacer);
        for (const QString& key : keys) {
            row->addKey(characterKey(key, row), 2, kKeyHeight);
        }
        row->addSpacer(spacer);
        rows->addWidget(row);
    }
    if (!accents.isEmpty()) {
        auto* row = keyRow(QStringLiteral("boothKeyRowAccents"), 0, kRowGap, page);
        for (const QString& key : accents) {
            row->addKey(characterKey(key, row), 1, kKeyHeight);
        }
        rows->addWidget(row);
    }
    return page;
}

void BoothKeyboardDialog::buildTextLayout(QVBoxLayout* rows) {
    // The digits go straight into the outer layout, outside both pages, so they stay when the
    // symbols replace the letters.
    auto* digits = keyRow(QStringLiteral("boothKeyRowDigits"), 0, kRowGap, keys_);
    for (const QString& key : boothDigitRow()) {
        digits->addKey(characterKey(key, digits), 2, kKeyHeight);
    }
    rows->addWidget(digits);
    // Both pages are made once; the symbols toggle shows one of them, so no key is destroyed
    // while it is being tapped. The accent row belongs to the letters.
    letters_ = characterPage(boothLetterRows(), QStringLiteral("boothKeyRowLetters%1"),
                             boothAccentRow(languageCode_));
    letters_->setObjectName(QStringLiteral("boothKeyboardLetters"));
    symbolsPage_ =
        characterPage(boothSymbolRows(), QStringLiteral("boothKeyRowSymbols%1"), QStringList());
    symbolsPage_->setObjectName(QStringLiteral("boothKeyboardSymbols"));
    rows->addWidget(letters_);
    rows->addWidget(symbolsPage_);
    addCommandRow(rows, true);
}

void BoothKeyboardDialog::buildNumericPad(QVBoxLayout* rows) {
    int number = 0;
    for (const QStringList& keys : boothNumericRows()) {
        // The counter is raised before use, so the names start at 1. The first three rows hold
        // three keys and the last holds four, all of equal weight within their row.
        auto* row = keyRow(QStringLiteral("boothKeyRowNumeric%1").arg(++number), 0, kRowGap, keys_);
        for (const QString& key : keys) {
            row->addKey(characterKey(key, row), 2, kKeyHeight);
        }
        rows->addWidget(row);
    }
    addCommandRow(rows, false);
}

void BoothKeyboardDialog::addCommandRow(QVBoxLayout* rows, bool textLayout) {
    auto* row = keyRow(QStringLiteral("boothKeyRowCommands"), kRowGap, 0, keys_);
    if (textLayout) {
        shift_ = commandKey(kShiftIcon, kCommandIconPixels, "boothKeyShift", row);
        // A button emits released before clicked, so shiftLetGo() has stopped the hold timer by
        // the time shiftClicked() decides whether the press was a tap.
        connect(shift_, &QAbstractButton::pressed, this, [this] { state_.shiftPressed(); });
        connect(shift_, &QAbstractButton::released, this, [this] { state_.shiftLetGo(); });
        connect(shift_, &QAbstractButton::clicked, this, [this] { state_.shiftClicked(); });
        row->addFixedKey(shift_, kCommandKeyWidth, kKeyHeight);

        // Created without a label; the render() call at the end of the constructor fills it in.
        symbols_ = new BoothKeyButton(QString(), 0, row);
        symbols_->setObjectName(QStringLiteral("boothKeySymbols"));
        connect(symbols_, &QAbstractButton::clicked, this, [this] { state_.toggleSymbols(); });
        row->addFixedKey(symbols_, kSymbolsKeyWidth, kKeyHeight);

        auto* space = commandKey(kSpaceIcon, kSpaceIconPixels, "boothKeySpace", row);
        connect(space, &QAbstractButton::clicked, this, [this] { state_.space(); });
        row->addFillingKey(space, kSpaceHeight);
    } else {
        // The pad's command keys sit at its right.
        row->addSpacer(1);
    }
    if (state_.config().multiline) {
        auto* enter = commandKey(kReturnIcon, kCommandIconPixels, "boothKeyReturn", row);
        connect(enter, &QAbstractButton::clicked, this, [this] { state_.returnKey(); });
        row->addFixedKey(enter, kCommandKeyWidth, kKeyHeight);
    }
    auto* backspace = commandKey(kBackspaceIcon, kCommandIconPixels, "boothKeyBackspace", row);
    connect(backspace, &QAbstractButton::clicked, this, [this] { state_.backspace(); });
    row->addFixedKey(backspace, kCommandKeyWidth, kKeyHeight);
    rows->addWidget(row);
}

// Redraws everything from the state and may run at any time. It also runs on each caret blink, so
// it should stay cheap, and it must not call anything that emits changed(), or it would re-enter
// itself.
void BoothKeyboardDialog::render() {
    if (letters_) {
        letters_->setVisible(!state_.symbolsShown());
        symbolsPage_->setVisible(state_.symbolsShown());
    }
    // Keys on the hidden page are relabelled too, so a page is already right when it is shown.
    for (const auto& [button, key] : characterKeys_) {
        button->setText(state_.displayKey(key));
    }
    if (shift_) {
        // One-shot and locked shift both look selected; only the icon tells them apart.
        shift_->setSelected(state_.shiftMode() != ShiftMode::off);
        shift_->setText(state_.shiftMode() == ShiftMode::locked ? kCapsLockIcon : kShiftIcon);
    }
    if (symbols_) {
        // The label names the page a tap leads to, not the one on view.
        symbols_->setText(state_.symbolsShown() ? QStringLiteral("ABC") : QStringLiteral("#+="));
    }
    // Obscured text has as many characters as the value, so the same cursor index fits both.
    valueBox_->display(state_.displayedText(), state_.cursorIndex(), state_.caretVisible());
}

void BoothKeyboardDialog::confirm(const QString& value) {
    // Stored before accept(), because that runs done() and notifies listeners, who may then ask
    // for confirmedText().
    confirmed_ = value;
    accept();
}

void BoothKeyboardDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Show events can arrive more than once. A state that is already open is not opened again, and
    // one that was closed with a text stays closed.
    if (!state_.isShown() && result() == 0 && !confirmed_) {
        clearTouchKeyboardClient();
        state_.open();
    }
    if (!takingHardwareKeys_) {
        QApplication::instance()->installEventFilter(this);
        takingHardwareKeys_ = true;
    }
}

bool BoothKeyboardDialog::eventFilter(QObject* watched, QEvent* event) {
    // Every key of the window reaches the window first, whatever holds the focus; a key the
    // keyboard takes goes no further.
    if (event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease) {
        return false;
    }
    // Only the pointer is compared: the web engine's own objects (built without type
    // information) pass here too.
    const QWidget* top = window();
    // The same key press is delivered again to a widget after the window has had it. Matching only
    // the window's QWindow handles each press once and leaves the keys of other windows alone.
    if (!top || watched != top->windowHandle()) {
        return false;
    }
    return state_.handleHardwareKey(*static_cast<QKeyEvent*>(event));
}

void BoothKeyboardDialog::done(int result) {
    // Both steps come before QDialog::done(), which hides the dialog and emits its signals, so
    // listeners find the filter gone and the timers stopped.
    stopTakingHardwareKeys();
    state_.close();
    if (result != QDialog::Accepted) {
        // Any result other than Accepted drops a stored text, so a cancelled dialog reports none.
        confirmed_.reset();
    }
    QDialog::done(result);
}

void BoothKeyboardDialog::keyPressEvent(QKeyEvent* event) {
    // The keyboard's rules ran when the key reached the window; what they left goes on to the
    // widgets around the dialog, never to QDialog's own Escape and Enter handling.
    event->ignore();
}

} // namespace mivo::shell
