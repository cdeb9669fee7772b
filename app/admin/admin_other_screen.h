#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>
#include <memory>

class QComboBox;
class QVBoxLayout;

namespace mivo::support {
class Clock;
class TimerFactory;
} // namespace mivo::support
namespace mivo::tutorial {
class TutorialController;
}

namespace mivo::admin {

class AdminConsoleState;

// The other area's content, a column 520 wide: the language of the console itself (the nine
// languages; the list is made anew whenever the chosen language changes, so that a language
// loaded after the area first showed appears in it) and the app guide, whose button opens the
// tour's chapter chooser. Every choice goes to the state.
// Names: "adminOtherColumn", "adminLanguageSection", "adminAppLanguagePicker" (its "key"
// property "app-language-<code>", empty before the load), "adminAppLanguageHint",
// "adminGuideSection", "adminGuideMascot", "adminGuideText", "adminTakeGuideButton".
class AdminOtherScreen : public QWidget {
    Q_OBJECT

  public:
    AdminOtherScreen(AdminConsoleState& state, support::TimerFactory& timers,
                     std::shared_ptr<const support::Clock> clock,
                     tutorial::TutorialController* tour, QWidget* parent = nullptr);

  private:
    void render();

    AdminConsoleState& state_;
    tutorial::TutorialController* tour_;
    QVBoxLayout* pickerHolder_ = nullptr;
    QPointer<QComboBox> picker_;
    QString pickerKey_ = QStringLiteral("-");
    // The mascot reads it on every frame.
    std::shared_ptr<const support::Clock> clock_;
};

} // namespace mivo::admin
