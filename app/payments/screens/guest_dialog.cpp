/*
 * Shows the dialog through the navigator found from its parent widget, with outside taps ignored,
 * or through the shell's own showDialog when no navigator is found.
 */
#include "app/payments/screens/guest_dialog.h"

#include "app/shell/navigator.h"
#include "app/shell/update_dialogs.h"

#include <QDialog>

namespace mivo::payments {

QCoro::Task<int> showGuestDialog(QDialog* dialog) {
    if (shell::Navigator* navigator = shell::Navigator::of(dialog->parentWidget())) {
        QCoro::Task<int> shown = navigator->showDialog(dialog, {.dismissOnOutsideTap = false});
        co_return co_await shown;
    }
    QCoro::Task<int> shown = shell::showDialog(dialog);
    co_return co_await shown;
}

} // namespace mivo::payments
