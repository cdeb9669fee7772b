#pragma once

#include <QDialog>

class QLabel;
class QPushButton;

namespace mivo::l10n {
class AppLocalizations;
}

namespace mivo::guest {

// The still-here countdown over the result: the whole window darkened (black at 64 %) and a
// centred card, at most 560 wide, asking whether the guest is still there, with the seconds left
// in large digits and the filled "I need more time". The shade is the dialog's window colour,
// which the navigator's dialog layer paints over the whole window. Only its button answers it: a
// tap beside the card, Escape and the back action leave it open. The number follows setSeconds.
class StillHereOverlay : public QDialog {
    Q_OBJECT

  public:
    static constexpr int kMaxCardWidth = 560;
    // Black at 64 %.
    static constexpr int kShadeAlpha = 163;

    StillHereOverlay(int seconds, const l10n::AppLocalizations& strings, QWidget* parent = nullptr);

    void setSeconds(int seconds);
    QPushButton* stayButton() const { return stay_; }

    void reject() override {}

  signals:
    void stayRequested();

  protected:
    void resizeEvent(QResizeEvent* event) override;

  private:
    QWidget* card_ = nullptr;
    QLabel* seconds_ = nullptr;
    QPushButton* stay_ = nullptr;
};

} // namespace mivo::guest
