#pragma once

// The process's peak resident memory over one piece of work, for the benchmarks' context lines:
// the high-water mark is reset just before the work, and read right after it.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace mivo::bench {

// A field of /proc/self/status ("VmRSS", "VmHWM") in MiB; 0 when it cannot be read.
inline double statusMebibytes(const char* field) {
    std::FILE* status = std::fopen("/proc/self/status", "r");
    if (status == nullptr) {
        return 0;
    }
    char line[256];
    long kib = 0;
    const std::size_t length = std::strlen(field);
    while (std::fgets(line, sizeof line, status) != nullptr) {
        if (std::strncmp(line, field, length) == 0 && line[length] == ':') {
            kib = std::strtol(line + length + 1, nullptr, 10);
        }
    }
    std::fclose(status);
    return static_cast<double>(kib) / 1024.0;
}

// "peak resident P MiB, H MiB held before" over work().
template <typename Work>
std::string peakResidentOver(const Work& work) {
    const double before = statusMebibytes("VmRSS");
    std::FILE* refs = std::fopen("/proc/self/clear_refs", "w");
    if (refs == nullptr) {
        return "not measured (no /proc/self/clear_refs)";
    }
    std::fputs("5", refs);
    std::fclose(refs);
    work();
    char text[128];
    std::snprintf(text, sizeof text, "peak resident %.1f MiB, %.1f MiB held before",
                  statusMebibytes("VmHWM"), before);
    return text;
}

} // namespace mivo::bench
