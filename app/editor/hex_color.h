#pragma once

#include <QColor>
#include <QString>

namespace mivo::editor {

// Reads a colour text of a design: every "#" is removed and the rest trimmed; exactly six
// hexadecimal digits give the opaque colour with those red, green and blue bytes, anything else
// gives the fallback. Designs come from operators and other devices, so a bad text is no error.
QColor hexColor(const QString& text, const QColor& fallback);

} // namespace mivo::editor
