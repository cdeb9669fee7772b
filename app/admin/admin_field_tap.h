#pragma once

#include <functional>

class QWidget;

namespace mivo::admin {

// Calls onTap when a left press on the field is released over it. The console's read-only text
// fields open the booth keyboard or a picker this way; the tap itself goes no further.
void onFieldTap(QWidget* field, std::function<void()> onTap);

} // namespace mivo::admin
