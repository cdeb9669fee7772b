#pragma once

#include "app/shell/mivo_mascot.h"

#include <QCoro/QCoroTask>
#include <QDialog>

namespace mivo::l10n {
class AppLocalizations;
}

namespace mivo::tutorial {

class TutorialController;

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

// Shows the first-run offer over context; on acceptance starts every chapter that has steps, in
// their order. Gives whether the operator accepted. When to offer it is the console's.
QCoro::Task<bool> showFirstRunTutorialDialog(QWidget* context,
                                             const l10n::AppLocalizations& strings,
                                             const shell::MascotEnvironment& mascot,
                                             TutorialController& controller);

} // namespace mivo::tutorial
