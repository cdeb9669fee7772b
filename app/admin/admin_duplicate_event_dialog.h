#pragma once

#include "app/shell/booth_keyboard_dialog.h"
#include "app/storage/booth_event_config.h"
#include "app/storage/event_settings.h"

#include <QCoro/QCoroTask>
#include <QDate>
#include <QDialog>
#include <optional>

class QComboBox;
class QLineEdit;
class QPushButton;

namespace mivo::admin {

// An event date as the store keeps it: the year padded to four digits, month and day to two,
// joined with "-" (7 March 2026 gives "2026-03-07").
QString dateInputValue(QDate date);

// "Duplicate event" (560 wide, its fields scrolling): what is copied, then the copy's name (the
// source's name with the language's copy suffix), its date (read-only; a tap opens the date
// picker), location and client e-mail (from the source; the booth keyboard, e-mail mode for the
// address) and its status (active, planned, archived). Duplicate does nothing while the name is
// blank. Named "adminDuplicateEventDialog" with "adminDuplicateEventTitle",
// "adminDuplicateEventExplanation", "adminDuplicateName", "adminDuplicateDate",
// "adminDuplicateLocation", "adminDuplicateEmail", "adminDuplicateStatus",
// "adminDuplicateCancel", "adminDuplicateConfirm".
class AdminDuplicateEventDialog : public QDialog {
    Q_OBJECT

  public:
    AdminDuplicateEventDialog(const storage::BoothEventConfig& source, QDate today,
                              const l10n::AppLocalizations& texts,
                              shell::BoothKeyboardEnvironment keyboard, QWidget* parent);

    // The copy's details as the store takes them (the source id left empty): name, location and
    // e-mail trimmed, the date as shown, a cleared status counting as active.
    storage::DuplicateEventRequest request() const;

  private:
    QLineEdit* addField(const QString& name, const QString& label, QWidget* form);
    void pickDate();
    void confirm();

    const l10n::AppLocalizations& texts_;
    QDate today_;
    QLineEdit* name_ = nullptr;
    QLineEdit* date_ = nullptr;
    QLineEdit* location_ = nullptr;
    QLineEdit* email_ = nullptr;
    QComboBox* status_ = nullptr;
};

// Shows the dialog over context: the copy's details on Duplicate, none on Cancel or when
// dismissed.
QCoro::Task<std::optional<storage::DuplicateEventRequest>>
showDuplicateEventDialog(QWidget* context, storage::BoothEventConfig source, QDate today,
                         const l10n::AppLocalizations& texts,
                         shell::BoothKeyboardEnvironment keyboard);

} // namespace mivo::admin
