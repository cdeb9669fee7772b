#pragma once

#include "app/shell/booth_keyboard_keys.h"
#include "app/shell/booth_keyboard_state.h"

#include <QDialog>
#include <QString>
#include <optional>
#include <utility>
#include <vector>

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace mivo::l10n {
class AppLocalizations;
}

namespace mivo::shell {

class BoothKeyButton;
class BoothValueBox;

// What a booth keyboard needs from the application: the message table of the screen it opens
// over (whose language picks the accent row), and the timers and clock of its caret and shift.
struct BoothKeyboardEnvironment {
    const l10n::AppLocalizations& strings;
    support::TimerFactory& timers;
    const support::Clock& clock;
};

// The booth keyboard's view: the title, the value box and either the QWERTZ layout (digits,
// letters or symbols, the Czech accent row) or the numeric pad, then Cancel and Done. It draws
// BoothKeyboardState and forwards every key there. While it is shown it sees every hardware key
// of its window before any widget does (a touch that moves the focus elsewhere does not take the
// keys away); a key the rules leave goes on as usual. QDialog's own Escape and default-button
// handling are not used. Done accepts with the value,
// Cancel rejects; a hardware Escape or Enter closes it through the state.
// Names: "boothKeyboardTitle", "boothKeyboardValue", "boothKeyboardCancel", "boothKeyboardDone",
// "boothKey:<key>" for a character key, "boothKeyShift", "boothKeySymbols", "boothKeySpace",
// "boothKeyReturn", "boothKeyBackspace", and the rows "boothKeyRowDigits", "boothKeyRowLetters1"
// .. "3", "boothKeyRowAccents", "boothKeyRowSymbols1" .. "4", "boothKeyRowNumeric1" .. "4",
// "boothKeyRowCommands", inside "boothKeyboardKeys"; the letter rows lie in "boothKeyboardLetters",
// the symbol rows in "boothKeyboardSymbols", of which one is shown.
class BoothKeyboardDialog : public QDialog {
    Q_OBJECT

  public:
    // The content's width: the value box, and the keys below it.
    static constexpr int kContentWidth = 980;
    static constexpr int kNumericWidth = 460;

    BoothKeyboardDialog(BoothKeyboardConfig config, const BoothKeyboardEnvironment& environment,
                        QWidget* parent = nullptr);
    ~BoothKeyboardDialog() override;

    BoothKeyboardState& state() { return state_; }
    const BoothKeyboardState& state() const { return state_; }
    BoothValueBox* valueBox() const { return valueBox_; }
    // The text it was closed with; none while open, and after a cancel.
    const std::optional<QString>& confirmedText() const { return confirmed_; }

    void done(int result) override;

  protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

  private:
    void buildKeys();
    void buildTextLayout(QVBoxLayout* rows);
    QWidget* characterPage(const KeyRows& characterRows, const QString& rowName,
                           const QStringList& accents);
    void buildNumericPad(QVBoxLayout* rows);
    BoothKeyButton* characterKey(const QString& key, QWidget* parent);
    void addCommandRow(QVBoxLayout* rows, bool withShiftAndSpace);
    void render();
    void confirm(const QString& value);
    void stopTakingHardwareKeys();

    BoothKeyboardState state_;
    const QString languageCode_;
    QWidget* keysArea_ = nullptr;
    QWidget* keys_ = nullptr;
    QWidget* letters_ = nullptr;
    QWidget* symbolsPage_ = nullptr;
    BoothValueBox* valueBox_ = nullptr;
    BoothKeyButton* shift_ = nullptr;
    BoothKeyButton* symbols_ = nullptr;
    std::vector<std::pair<BoothKeyButton*, QString>> characterKeys_;
    bool takingHardwareKeys_ = false;
    std::optional<QString> confirmed_;
};

} // namespace mivo::shell
