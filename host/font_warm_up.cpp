/*
 * Starts FcInit on construction, drops its result, and blocks destruction until it returns.
 */
#include "host/font_warm_up.h"

#include <fontconfig/fontconfig.h>

namespace mivo::host {

FontWarmUp::FontWarmUp() : thread_([] { FcInit(); }) {}

FontWarmUp::~FontWarmUp() {
    thread_.join();
}

} // namespace mivo::host
