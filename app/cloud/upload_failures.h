#pragma once

#include "app/devices/handled_error_reporter.h"

#include <exception>

namespace mivo::cloud {

// Failures on the way to the upload function (no connection, a time-out, the HTTP client's own
// errors) rather than of the function: they say the booth is offline, which is not worth an
// error report.
bool isNetworkFailure(const std::exception_ptr& error);

// The failure's type and text, for the log and the error report.
devices::HandledError handledErrorOf(const std::exception_ptr& error);

} // namespace mivo::cloud
