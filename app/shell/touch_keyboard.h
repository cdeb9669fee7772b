#pragma once

#include "platform/known_folders.h"

#include <QString>
#include <chrono>
#include <filesystem>

namespace mivo::shell {

// The log both the application and the host write about the system touch keyboard: which touch
// took the focus away, and what the keyboard was asked to do. The host's own lines begin
// "[native] " and carry no time stamp.
inline constexpr char kTouchKeyboardLog[] = "touch-keyboard.log";

// "touch-keyboard.log" in the product folder under the common application data folder
// (PROGRAMDATA, else its XDG default, then "Mivobox").
std::filesystem::path touchKeyboardLogPath(const platform::KnownFolders& folders);

// One line of the log: "[" + local ISO time + "] " + message + "\n".
QString touchKeyboardLogLine(std::chrono::system_clock::time_point time, const QString& message);

// Starts appending one line, stamped now, and returns at once. Lines are written in the order of
// the calls by one worker thread, so the UI thread never waits for the disk. The path is worked
// out on the first call and kept for the life of the process; the folder is created when
// missing. A line that cannot be written is lost without a word: the log is only a diagnosis.
void logTouchKeyboardEvent(const QString& message);

// Asks the platform to drop its current text-input client and to hide the touch keyboard, and
// logs each request. Runs from the event loop after the caller's event, and returns at once.
void clearTouchKeyboardClient();

} // namespace mivo::shell
