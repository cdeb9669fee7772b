#pragma once

namespace mivo::editor {

// True while Shift, Control or Meta (either side) is held: a tap then extends the selection
// instead of replacing it. Read from the application's modifier state, which the input events
// keep current.
bool extendSelectionPressed();

} // namespace mivo::editor
