#pragma once

#include "app/shell/mivo_mascot.h"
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

// The first-run offer: the waving mascot, the welcome, and where the guide can be found later.
// It cannot be dismissed: neither a tap outside, Escape nor reject() closes it; only "No,
// thanks" (rejected) and "Take the tutorial" (accepted) do. 460 px wide. Named
// "tutorialFirstRunDialog", "tutorialWelcomeDecline", "tutorialWelcomeAccept",
// "tutorialWelcomeHint".
class FirstRunTutorialDialog final : public QDialog {
    Q_OBJECT

  public:
    static constexpr int kWidth = 460;

    FirstRunTutorialDialog(const l10n::AppLocalizations& strings,
                           const shell::MascotEnvironment& mascot, QWidget* parent);

    void reject() override {}
};

// Shows the chooser over context and starts the chosen chapters on the controller. Gives what
// it started: nothing when the operator cancelled, tapped outside or context went away.
QCoro::Task<std::vector<TutorialChapter>>
showTutorialStartDialog(QWidget* context, const l10n::AppLocalizations& strings,
                        TutorialController& controller);

// Shows the first-run offer over context; on acceptance starts every chapter that has steps, in
// their order. Gives whether the operator accepted. When to offer it is the console's.
QCoro::Task<bool> showFirstRunTutorialDialog(QWidget* context,
                                             const l10n::AppLocalizations& strings,
                                             const shell::MascotEnvironment& mascot,
                                             TutorialController& controller);

} // namespace mivo::tutorial
