#pragma once

#include "core/cameras/gphoto_context.h"
#include "core/cameras/outcome.h"

#include <chrono>
#include <string>
#include <string_view>

namespace nativecore::cameras {

// Runs gphoto2 once with one argument, in the program folder, and returns its standard output.
// It fails when gphoto2 exits with a code other than 0, and also when its standard error holds
// "*** Error", "ERROR:" or "PTP Timeout" whatever the exit code, since gphoto2 often reports a
// camera fault with exit code 0. A run that takes longer than timeout is killed and reaped before
// the failure "gPhoto camera call timed out." returns.
Outcome<std::string> run_gphoto_once(const GphotoContext& context, std::string_view argument,
                                     std::chrono::milliseconds timeout);

} // namespace nativecore::cameras
