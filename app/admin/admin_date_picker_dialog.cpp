/*
 * Asks for one date in a dialog with a month calendar. The two buttons just close the dialog as
 * rejected or accepted, while the chosen day stays in the calendar. showAdminDatePicker creates
 * the dialog, waits for it to close, reads the day after an accept and then schedules the
 * deletion.
 */
#include "app/admin/admin_date_picker_dialog.h"

#include "app/l10n/app_localizations.h"
#include "app/shell/navigator.h"
#include "app/shell/theme.h"

#include <QCalendarWidget>
#include <QHBoxLayout>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

namespace mivo::admin {

AdminDatePickerDialog::AdminDatePickerDialog(QDate initial, const l10n::AppLocalizations& texts,
                                             QWidget* parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("adminDatePickerDialog"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 22, 24, 18);
    column->setSpacing(14);
    calendar_ = new QCalendarWidget(this);
    calendar_->setObjectName(QStringLiteral("adminDatePickerCalendar"));
    // Set before the selection, which has to lie inside this range.
    calendar_->setDateRange(kFirstEventDate, kLastEventDate);
    calendar_->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    calendar_->setGridVisible(false);
    calendar_->setMinimumSize(420, 320);
    // An invalid initial date starts at 1 January 2000, and one in 2150 is pulled back to 1
    // January 2100.
    calendar_->setSelectedDate(
        std::clamp(initial.isValid() ? initial : kFirstEventDate, kFirstEventDate, kLastEventDate));
    column->addWidget(calendar_);
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    auto* cancel = new QPushButton(texts.tutorialPickerCancel(), this);
    cancel->setObjectName(QStringLiteral("adminDatePickerCancel"));
    shell::setButtonKind(cancel, shell::ButtonKind::text);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    row->addWidget(cancel);
    auto* done = new QPushButton(texts.uiDoneAction(), this);
    done->setObjectName(QStringLiteral("adminDatePickerDone"));
    shell::setButtonKind(done, shell::ButtonKind::filled);
    connect(done, &QPushButton::clicked, this, &QDialog::accept);
    row->addWidget(done);
    column->addLayout(row);
}

QDate AdminDatePickerDialog::selectedDate() const {
    return calendar_->selectedDate();
}

QCoro::Task<std::optional<QDate>> showAdminDatePicker(QWidget* context, QDate initial,
                                                      const l10n::AppLocalizations& texts) {
    // The dialog is a child of context and can be destroyed with it during the wait. The QPointer
    // then turns null, which the checks below rely on.
    QPointer<AdminDatePickerDialog> dialog = new AdminDatePickerDialog(initial, texts, context);
    QCoro::Task<int> shown = shell::showDialog(dialog);
    const int result = co_await shown;
    std::optional<QDate> picked;
    if (dialog && result == QDialog::Accepted) {
        picked = dialog->selectedDate();
    }
    // Deletion is left to the event loop, since this coroutine may be resumed from within one of
    // the dialog's own signals.
    if (dialog) {
        dialog->deleteLater();
    }
    co_return picked;
}

} // namespace mivo::admin
