#pragma once

#include "app/tutorial/tutorial_types.h"

#include <QCoro/QCoroTask>
#include <QDialog>
#include <vector>

namespace mivo::l10n {
class AppLocalizations;
}

namespace mivo::tutorial {

class TutorialController;

// The chapter chooser: a row for all chapters, then one row per chapter in their order; a
// chapter without steps is disabled and says it comes soon. A row closes the dialog with its
// chapters (chosen()); Cancel and a tap outside close it without any. 520 px wide. Named
// "tutorialStartDialog", rows "tutorialPickerAll", "tutorialPickerSettings",
// "tutorialPickerEvents", "tutorialPickerRunning" (their badges "...Badge"), and
// "tutorialPickerCancel".
class TutorialStartDialog final : public QDialog {
    Q_OBJECT

  public:
    static constexpr int kWidth = 520;

    TutorialStartDialog(const TutorialController& controller, const l10n::AppLocalizations& strings,
                        QWidget* parent);

    const std::vector<TutorialChapter>& chosen() const { return chosen_; }

  private:
    void choose(std::vector<TutorialChapter> chapters);

    std::vector<TutorialChapter> chosen_;
};

// Shows the chooser over context and starts the chosen chapters on the controller. Gives what
// it started: nothing when the operator cancelled, tapped outside or context went away.
QCoro::Task<std::vector<TutorialChapter>>
showTutorialStartDialog(QWidget* context, const l10n::AppLocalizations& strings,
                        TutorialController& controller);

} // namespace mivo::tutorial
