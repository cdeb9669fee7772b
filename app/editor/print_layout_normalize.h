#pragma once

#include "app/design/print_layout.h"

namespace mivo::editor {

// The rule every page the layout editor reports passes through, and that the console runs over
// every layout of a set it loads: the first QR element is kept, squared to its larger side and
// at least 40; later QR elements are dropped; each element's zIndex becomes its list index. The
// page's size, photo styles and AI photo numbers are untouched.
design::PrintLayout normalizePrintLayout(const design::PrintLayout& page);

} // namespace mivo::editor
