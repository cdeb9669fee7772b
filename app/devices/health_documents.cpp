/*
 * Builds the JSON fields of the health documents from a native sample, a list of conditions and a
 * printer status. The functions here keep no state and write nothing; they only return the values.
 * Rounding and clamping come from the helpers of the conditions, so a figure in a document agrees
 * with the one in a condition's text. Processes are listed under lower-cased names, and only the
 * children are merged by name here.
 */
#include "app/devices/health_documents.h"

#include "platform/timestamp.h"

#include <algorithm>
#include <vector>

namespace mivo::devices {

namespace {

using design::Json;

std::string documentUtf8(const QString& text) {
    return text.toStdString();
}

// The children grouped by lower-cased name, in order of first appearance.
Json descendantProcesses(const QList<native::RuntimeProcessSnapshot>& descendants) {
    struct Group {
        QString name;
        std::int64_t count = 0;
        double cpu = 0;
        std::int64_t memory = 0;
        // The longest run time in the group, not a sum.
        std::uint64_t oldestSeconds = 0;
    };
    std::vector<Group> groups;
    for (const auto& process : descendants) {
        const QString name = process.name.toLower();
        // A linear search over a vector keeps the groups in order of first appearance, which a
        // sorted map would lose.
        auto group = std::find_if(groups.begin(), groups.end(),
                                  [&](const Group& g) { return g.name == name; });
        if (group == groups.end()) {
            groups.push_back(Group{name});
            // push_back may move the elements and invalidates the end iterator held in group, so
            // the new element is looked up afresh.
            group = std::prev(groups.end());
        }
        ++group->count;
        // Summed unrounded and rounded once on output: two processes at 0.04 % give 0.1, while
        // rounding each first would give 0.0.
        group->cpu += process.cpuPercent;
        // Clamped at each step, so the total never turns negative and the cast to unsigned below
        // keeps its value.
        group->memory = addClampedBytes(group->memory, process.memoryBytes);
        group->oldestSeconds = std::max(group->oldestSeconds, process.runSeconds);
    }
    // Created as an array so that a sample without children still yields an empty list.
    Json list = Json::array();
    for (const auto& group : groups) {
        list.push_back(Json{{"name", documentUtf8(group.name)},
                            {"count", group.count},
                            {"cpuPercent", roundedPercent(group.cpu)},
                            {"memoryMb", megabytes(static_cast<std::uint64_t>(group.memory))},
                            {"oldestSeconds", clampedBytes(group.oldestSeconds)}});
    }
    return list;
}

// Keeps the order and number of the groups it is given: names are lower-cased but not merged, so
// two that differ only in case stay two entries.
Json largestSystemProcesses(const QList<native::RuntimeProcessGroupSnapshot>& groups) {
    Json list = Json::array();
    for (const auto& group : groups) {
        list.push_back(Json{{"name", documentUtf8(group.name.toLower())},
                            {"count", static_cast<std::int64_t>(group.count)},
                            {"cpuPercent", roundedPercent(group.cpuPercent)},
                            {"memoryMb", megabytes(group.memoryBytes)}});
    }
    return list;
}

} // namespace

QString healthTimestamp(support::Clock::TimePoint time) {
    return QString::fromStdString(platform::isoTimestampUtc(time));
}

design::Json healthSampleFields(const native::RuntimeHealthSnapshot& sample,
                                const HealthSampleFacts& facts) {
    return Json{
        {"sampledAt", documentUtf8(healthTimestamp(facts.sampledAt))},
        {"appVersion", documentUtf8(facts.appVersion)},
        {"systemCpuPercent", roundedPercent(sample.systemCpuPercent)},
        {"availableMemoryMb", megabytes(sample.availableMemoryBytes)},
        {"totalMemoryMb", megabytes(sample.totalMemoryBytes)},
        {"pageFileUsedMb", megabytes(sample.pageFileUsedBytes)},
        {"pageFileTotalMb", megabytes(sample.pageFileTotalBytes)},
        {"appCpuPercent", roundedPercent(sample.appProcess.cpuPercent)},
        {"appMemoryMb", megabytes(sample.appProcess.memoryBytes)},
        {"childCount", static_cast<std::int64_t>(sample.descendants.size())},
        {"childStartsLastMinute", facts.childStartsLastMinute},
        {"processes", descendantProcesses(sample.descendants)},
        {"largestSystemProcesses", largestSystemProcesses(sample.largestGroups)},
    };
}

design::Json healthConditionsJson(const HealthConditions& conditions) {
    // Created as an object so that no conditions give an empty object. A key that came twice would
    // keep its last text.
    Json object = Json::object();
    for (const auto& [key, text] : conditions) {
        object[documentUtf8(key)] = documentUtf8(text);
    }
    return object;
}

design::Json printerHeartbeatValues(const QString& eventId, support::Clock::TimePoint observedAt,
                                    const PrinterStatus& status) {
    // mediaRemaining is present even when the status has no value for it: null is written then,
    // which keeps an unknown amount apart from 0.
    return Json{
        {"eventId", documentUtf8(eventId)},
        {"mediaRemaining",
         status.mediaRemaining() ? Json(*status.mediaRemaining()) : Json(nullptr)},
        {"mediaType", documentUtf8(status.mediaType())},
        {"printerName", documentUtf8(status.printerName())},
        {"serialNumber", documentUtf8(status.serialNumber())},
        {"online", status.online()},
        {"ready", status.ready()},
        {"code", documentUtf8(status.code())},
        {"paperOut", status.paperOut()},
        {"hasError", status.hasError()},
        {"observedAt", documentUtf8(healthTimestamp(observedAt))},
    };
}

} // namespace mivo::devices
