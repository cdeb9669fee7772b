#pragma once

#include "app/storage/layout_capture_plan.h"

#include <QByteArray>
#include <QString>
#include <cstdint>

namespace mivo::guest {

// Writes a file of the session (a print, a converted or downloaded photo) in one piece, flushed
// to disk, so that a crash never leaves half a file where the package or the printer reads it.
void writeSessionFile(const QString& path, const QByteArray& bytes);

// The session folder: two levels above the final print (<session>/finals/print-layout-NNN.png).
QString sessionFolderOf(const storage::LayoutCapturePlan& plan);

// A photo number as file names write it: at least two digits, zero-padded.
QString twoDigitNumber(std::int64_t number);

} // namespace mivo::guest
