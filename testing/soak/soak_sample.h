#pragma once

#include "testing/soak/process_sample.h"

#include <QObject>
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

// One sample of a long run, taken between guest sessions: the booth process's figures, the live
// objects of its screens, the rows of its store and the files its sessions left. Every figure
// must come back to the same count session after session (or grow only with what the sessions
// keep on purpose: photos, session rows).
namespace mivo::soak {

struct SoakSample {
    // Sessions finished when the sample was taken.
    int sessions = 0;
    double elapsedSeconds = 0;
    ProcessSample process;
    // What the allocator has handed out and not had back (glibc's mallinfo2, every arena and the
    // blocks it mapped apart): beside the process's own memory it tells blocks still held from
    // room the heaps keep. 0 when the sample is of another process or there is no such figure.
    std::int64_t heapInUseBytes = 0;
    // The QObjects under the root, the root itself included, and the application's widgets
    // (dialogs without a parent among them).
    int liveObjects = 0;
    int widgets = 0;
    // Rows per table of the store, and files per watched folder, by name.
    std::map<std::string, std::int64_t> tableRows;
    std::map<std::string, std::int64_t> folderFiles;
};

// The QObjects under root (its children, theirs, ...), root included.
int liveObjectsUnder(const QObject& root);
// Every widget the application holds; 0 without a QApplication.
int applicationWidgets();

// The number of rows of every table of a SQLite database, read through a read-only connection
// of its own (the booth's connection may stay open meanwhile). Throws std::runtime_error when
// the file is no database.
std::map<std::string, std::int64_t> tableRowCounts(const std::filesystem::path& database);

// The regular files in folder and every folder below it; 0 when the folder does not exist.
std::int64_t filesUnder(const std::filesystem::path& folder);

// What one sample reads besides the process: the root of the screens, the store's database and
// the folders to count files in (by the name the CSV gives them).
struct SoakTargets {
    const QObject* root = nullptr;
    std::filesystem::path database;
    std::vector<std::pair<std::string, std::filesystem::path>> folders;
};

// The allocator's figure above for this process; 0 where the C library does not give it (or
// the address sanitizer's allocator stands in for it).
std::int64_t heapInUse();

// Takes one sample of the running process (this one when pid is 0).
SoakSample takeSample(int sessions, double elapsedSeconds, const SoakTargets& targets,
                      pid_t pid = 0);

} // namespace mivo::soak
