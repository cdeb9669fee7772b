#pragma once

#include <QCoro/QCoroTask>

class QDialog;

namespace mivo::payments {

// Opens a dialog of the guest's payment as the guest screen opens them: in the navigator's
// dialog layer, where a tap outside does not close it (elsewhere window-modal over its parent).
// Completes with its result; destroyed meanwhile, it counts as rejected.
QCoro::Task<int> showGuestDialog(QDialog* dialog);

} // namespace mivo::payments
