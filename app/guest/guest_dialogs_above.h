#pragma once

class QWidget;

namespace mivo::guest {

// Closes every dialog of the navigators around the view, the topmost first, each as if dismissed,
// so that the steps waiting for them end and nothing a guest left in one (a typed address, a
// download code) stays for the next guest.
void closeDialogsAbove(QWidget* view);

} // namespace mivo::guest
