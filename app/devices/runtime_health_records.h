#pragma once

#include "app/devices/boundary_reader.h"

#include <QList>
#include <QString>
#include <cstdint>
#include <optional>

// The native core's runtime health sample as it crosses the boundary (operation 22), field by
// field in the order it is sent.
namespace mivo::devices::native {

struct RuntimeProcessSnapshot {
    std::uint32_t pid = 0;
    std::optional<std::uint32_t> parentPid;
    QString name;
    float cpuPercent = 0; // of one logical processor
    std::uint64_t memoryBytes = 0;
    std::uint64_t runSeconds = 0;
};

struct RuntimeProcessGroupSnapshot {
    QString name;
    std::uint32_t count = 0;
    float cpuPercent = 0;
    std::uint64_t memoryBytes = 0;
};

struct RuntimeHealthSnapshot {
    float systemCpuPercent = 0;
    std::uint64_t totalMemoryBytes = 0;
    std::uint64_t availableMemoryBytes = 0;
    std::uint64_t pageFileTotalBytes = 0;
    std::uint64_t pageFileUsedBytes = 0;
    RuntimeProcessSnapshot appProcess;
    QList<RuntimeProcessSnapshot> descendants;
    QList<RuntimeProcessGroupSnapshot> largestGroups;
};

RuntimeProcessSnapshot readRuntimeProcessSnapshot(BoundaryReader& reader);
RuntimeProcessGroupSnapshot readRuntimeProcessGroupSnapshot(BoundaryReader& reader);
RuntimeHealthSnapshot readRuntimeHealthSnapshot(BoundaryReader& reader);

} // namespace mivo::devices::native
