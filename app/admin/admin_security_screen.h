#pragma once

#include <QWidget>

class QCheckBox;
class QLabel;
class QPushButton;

namespace mivo::tutorial {
class TutorialController;
}

namespace mivo::admin {

class AdminConsoleState;
class AdminSecuritySettings;

// The security area's content, a column 520 wide: the admin PIN (its switch, whether a new PIN
// waits to be saved, Set PIN), 24/7 mode (its switch with the hint, Save security) and the
// installed version with the update check. Drawn from the state's drafts on every change; the
// PIN switch stays usable while an action runs, the rest waits.
class AdminSecurityScreen : public QWidget {
    Q_OBJECT

  public:
    AdminSecurityScreen(AdminConsoleState& state, AdminSecuritySettings& settings,
                        tutorial::TutorialController* tour, QWidget* parent = nullptr);

  private:
    void render();

    AdminConsoleState& state_;
    QCheckBox* pinSwitch_ = nullptr;
    QCheckBox* unattendedSwitch_ = nullptr;
    QLabel* pinLine_ = nullptr;
    QPushButton* setPin_ = nullptr;
    QPushButton* save_ = nullptr;
};

} // namespace mivo::admin
