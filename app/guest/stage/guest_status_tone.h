#pragma once

#include <QString>

namespace mivo::guest {

// The tone of the guest screen's status line, in this order.
enum class GuestStatusTone { neutral, success, warning, error };

// "GuestStatusTone." and the member's name, as logs and reports write it.
QString guestStatusToneText(GuestStatusTone tone);

} // namespace mivo::guest
