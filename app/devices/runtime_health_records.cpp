#include "app/devices/runtime_health_records.h"

namespace mivo::devices::native {

RuntimeProcessSnapshot readRuntimeProcessSnapshot(BoundaryReader& reader) {
    RuntimeProcessSnapshot record;
    record.pid = reader.readU32();
    record.parentPid = reader.readOptional([](BoundaryReader& r) { return r.readU32(); });
    record.name = reader.readText();
    record.cpuPercent = reader.readF32();
    record.memoryBytes = reader.readU64();
    record.runSeconds = reader.readU64();
    return record;
}

RuntimeProcessGroupSnapshot readRuntimeProcessGroupSnapshot(BoundaryReader& reader) {
    RuntimeProcessGroupSnapshot record;
    record.name = reader.readText();
    record.count = reader.readU32();
    record.cpuPercent = reader.readF32();
    record.memoryBytes = reader.readU64();
    return record;
}

RuntimeHealthSnapshot readRuntimeHealthSnapshot(BoundaryReader& reader) {
    RuntimeHealthSnapshot record;
    record.systemCpuPercent = reader.readF32();
    record.totalMemoryBytes = reader.readU64();
    record.availableMemoryBytes = reader.readU64();
    record.pageFileTotalBytes = reader.readU64();
    record.pageFileUsedBytes = reader.readU64();
    record.appProcess = readRuntimeProcessSnapshot(reader);
    record.descendants = reader.readList(readRuntimeProcessSnapshot);
    record.largestGroups = reader.readList(readRuntimeProcessGroupSnapshot);
    return record;
}

} // namespace mivo::devices::native
