#pragma once

#include <QWidget>

namespace mivo::l10n {
class AppLocalizations;
}

namespace mivo::tutorial {

class TutorialController;

// Asks whether the tour should end, over the whole overlay while a stop is requested: a
// backdrop that takes every touch (a tap on it keeps the tour going) and, centred on it, a panel
// at most 440 px wide whose own taps do nothing, with "end" and the emphasised "keep going".
// Named "tutorialStopConfirmation", "tutorialStopPanel", "tutorialStopConfirm",
// "tutorialStopCancel".
class StopConfirmation final : public QWidget {
    Q_OBJECT

  public:
    static constexpr QRgb kBackdrop = 0x66000000;
    static constexpr int kMaxPanelWidth = 440;

    StopConfirmation(TutorialController& controller, const l10n::AppLocalizations& strings,
                     QWidget* parent);

  protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

  private:
    TutorialController& controller_;
    QWidget* panel_;
    bool pressed_ = false;
};

} // namespace mivo::tutorial
