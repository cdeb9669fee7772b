#include "app/guest/guest_dialogs_above.h"

#include "app/shell/navigator.h"

#include <QDialog>
#include <QPointer>
#include <vector>

namespace mivo::guest {

// The preview, the copies, download and e-mail dialogs and the booth keyboard lie in the
// navigators around the screen.
void closeDialogsAbove(QWidget* view) {
    for (shell::Navigator* navigator = view ? shell::Navigator::of(view) : nullptr; navigator;
         navigator = shell::Navigator::of(navigator->parentWidget())) {
        std::vector<QPointer<QDialog>> open;
        for (QDialog* dialog : navigator->dialogs()) {
            open.emplace_back(dialog);
        }
        for (auto dialog = open.rbegin(); dialog != open.rend(); ++dialog) {
            if (*dialog) {
                (*dialog)->reject();
            }
        }
    }
}

} // namespace mivo::guest
