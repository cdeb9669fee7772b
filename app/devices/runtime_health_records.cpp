/*
 * Decodes the runtime health sample from a forward-only reader: plain figures first, then the
 * application's own process, then two lists whose elements use the same functions as single
 * records.
 */
#include "app/devices/runtime_health_records.h"

#include "app/devices/boundary_fields.h"

namespace mivo::devices::native {

RuntimeProcessSnapshot readRuntimeProcessSnapshot(BoundaryReader& reader) {
    // The parent's id is optional, so a process without one differs from one whose parent is 0.
    return readFields(reader, &RuntimeProcessSnapshot::pid, &RuntimeProcessSnapshot::parentPid,
                      &RuntimeProcessSnapshot::name, &RuntimeProcessSnapshot::cpuPercent,
                      &RuntimeProcessSnapshot::memoryBytes, &RuntimeProcessSnapshot::runSeconds);
}

RuntimeProcessGroupSnapshot readRuntimeProcessGroupSnapshot(BoundaryReader& reader) {
    return readFields(reader, &RuntimeProcessGroupSnapshot::name,
                      &RuntimeProcessGroupSnapshot::count, &RuntimeProcessGroupSnapshot::cpuPercent,
                      &RuntimeProcessGroupSnapshot::memoryBytes);
}

RuntimeHealthSnapshot readRuntimeHealthSnapshot(BoundaryReader& reader) {
    // Only the five leading numbers are read here; the nested members keep their defaults until
    // the statements below.
    RuntimeHealthSnapshot record = readFields(
        reader, &RuntimeHealthSnapshot::systemCpuPercent, &RuntimeHealthSnapshot::totalMemoryBytes,
        &RuntimeHealthSnapshot::availableMemoryBytes, &RuntimeHealthSnapshot::pageFileTotalBytes,
        &RuntimeHealthSnapshot::pageFileUsedBytes);
    // These three reads must stay in this order, since each starts where the previous one ended.
    record.appProcess = readRuntimeProcessSnapshot(reader);
    record.descendants = reader.readList(readRuntimeProcessSnapshot);
    record.largestGroups = reader.readList(readRuntimeProcessGroupSnapshot);
    return record;
}

} // namespace mivo::devices::native
