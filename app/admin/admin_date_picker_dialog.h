#pragma once

#include <QCoro/QCoroTask>
#include <QDate>
#include <QDialog>
#include <optional>

class QCalendarWidget;

namespace mivo::l10n {
class AppLocalizations;
}

namespace mivo::admin {

// The dates an event may be given: 1 January 2000 to 1 January 2100.
inline const QDate kFirstEventDate{2000, 1, 1};
inline const QDate kLastEventDate{2100, 1, 1};

// A month calendar over the event dates with Cancel and Done. Named "adminDatePickerDialog" with
// "adminDatePickerCalendar", "adminDatePickerCancel", "adminDatePickerDone".
class AdminDatePickerDialog : public QDialog {
    Q_OBJECT

  public:
    AdminDatePickerDialog(QDate initial, const l10n::AppLocalizations& texts, QWidget* parent);

    QDate selectedDate() const;
    QCalendarWidget* calendar() const { return calendar_; }

  private:
    QCalendarWidget* calendar_ = nullptr;
};

// Shows the picker over context starting at initial (clamped to the range): the date on Done,
// none on Cancel or when dismissed.
QCoro::Task<std::optional<QDate>> showAdminDatePicker(QWidget* context, QDate initial,
                                                      const l10n::AppLocalizations& texts);

} // namespace mivo::admin
