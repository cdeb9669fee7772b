/*
 * Builds a maker's camera checklist by calling a fixed sequence of text getters on one language's
 * table. The sequence sets the order of the items, and the language depends only on the table
 * passed in.
 */
#include "app/l10n/camera_checklists.h"

#include <initializer_list>

namespace mivo::l10n {
namespace {

using Accessor = QString (AppLocalizations::*)() const;

// Takes pointers to member functions instead of finished texts, so each list is written once and
// works for every language.
QStringList texts(const AppLocalizations& strings, std::initializer_list<Accessor> items) {
    QStringList out;
    out.reserve(static_cast<qsizetype>(items.size()));
    for (Accessor item : items) {
        // The parentheses around strings.*item are required, since a call binds more tightly than
        // the .* operator.
        out.append((strings.*item)());
    }
    return out;
}

} // namespace

QStringList cameraChecklist(const AppLocalizations& strings, CameraChecklistVendor vendor) {
    using A = AppLocalizations;
    switch (vendor) {
    case CameraChecklistVendor::nikon:
        // The Canon list with the USB mode in front, its own autofocus text, and the memory card
        // step after autofocus: eleven items against nine.
        return texts(strings,
                     {&A::hwNikonCheckUsbMode, &A::hwCameraCheckMode, &A::hwNikonCheckAutofocus,
                      &A::hwNikonCheckMemoryCard, &A::hwCameraCheckAutoPowerOff,
                      &A::hwCameraCheckUsbSuspend, &A::hwCameraCheckPower, &A::hwCameraCheckLensCap,
                      &A::hwCameraCheckUsbConnection, &A::hwCameraCheckPhysicalShutter,
                      &A::hwCameraCheckResetUsb});
    case CameraChecklistVendor::sony:
        // Shares only the closing USB reset step with the other two lists.
        return texts(strings,
                     {&A::hwSonyCheckUsbMode, &A::hwSonyCheckImageSize, &A::hwSonyCheckPrioritySet,
                      &A::hwSonyCheckAutofocus, &A::hwSonyCheckAutoPowerOff,
                      &A::hwSonyCheckDataCable, &A::hwSonyCheckPower, &A::hwCameraCheckResetUsb});
    // Leaves the switch for the return below, which also gives a value outside the enum a list.
    // Without a default label, compilers can warn when a new maker is not handled.
    case CameraChecklistVendor::canon:
        break;
    }
    return texts(strings,
                 {&A::hwCameraCheckMode, &A::hwCanonCheckAutofocus, &A::hwCameraCheckAutoPowerOff,
                  &A::hwCameraCheckUsbSuspend, &A::hwCameraCheckPower, &A::hwCameraCheckLensCap,
                  &A::hwCameraCheckUsbConnection, &A::hwCameraCheckPhysicalShutter,
                  &A::hwCameraCheckResetUsb});
}

} // namespace mivo::l10n
