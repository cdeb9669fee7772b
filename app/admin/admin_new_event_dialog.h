#pragma once

#include "app/shell/booth_keyboard_dialog.h"

#include <QCoro/QCoroTask>
#include <QDialog>
#include <optional>

class QLineEdit;
class QPushButton;

namespace mivo::tutorial {
class TutorialController;
}

namespace mivo::admin {

// "New event": the event name (read-only; a tap opens the booth keyboard), Cancel and Create.
// During a running guided tour Create waits for a name. Named "adminNewEventDialog" with
// "adminNewEventTitle", "adminNewEventName", "adminNewEventCancel", "adminNewEventCreate"; the
// tour finds the field and Create as newEventNameField and newEventCreate.
class AdminNewEventDialog : public QDialog {
    Q_OBJECT

  public:
    AdminNewEventDialog(const l10n::AppLocalizations& texts,
                        shell::BoothKeyboardEnvironment keyboard,
                        tutorial::TutorialController& tour, QWidget* parent);

    QString name() const;

  private:
    void updateCreate();

    tutorial::TutorialController& tour_;
    QLineEdit* field_ = nullptr;
    QPushButton* create_ = nullptr;
};

// Shows the dialog over context: the typed name, untrimmed, on Create; none on Cancel or when
// dismissed.
QCoro::Task<std::optional<QString>> showNewEventDialog(QWidget* context,
                                                       const l10n::AppLocalizations& texts,
                                                       shell::BoothKeyboardEnvironment keyboard,
                                                       tutorial::TutorialController& tour);

} // namespace mivo::admin
