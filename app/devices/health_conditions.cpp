/*
 * Turns one runtime sample into a list of breached load thresholds, then filters that list by how
 * long each breach has lasted. evaluateHealthConditions keeps no state: it tests the figures in a
 * fixed order and appends a key and a readable text for each breach. matureHealthConditions takes
 * such a list with the caller's firstSeen map, which is the only memory between samples, so
 * successive calls must be given the same map. The byte helpers keep sums inside the signed 64-bit
 * range.
 */
#include "app/devices/health_conditions.h"

#include <QStringList>
#include <algorithm>
#include <limits>

namespace mivo::devices {

namespace {

constexpr std::uint64_t kMebibyte = 1048576;
constexpr std::uint64_t kLowMemoryFloor = 536870912;     // 512 MiB
constexpr std::int64_t kProcessMemoryLimit = 2147483648; // 2 GiB

QString oneDecimal(double value) {
    return QString::number(value, 'f', 1);
}

} // namespace

std::int64_t clampedBytes(std::uint64_t bytes) {
    constexpr auto largest = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    return static_cast<std::int64_t>(std::min(bytes, largest));
}

std::int64_t addClampedBytes(std::int64_t total, std::uint64_t bytes) {
    constexpr auto largest = std::numeric_limits<std::int64_t>::max();
    const std::int64_t more = clampedBytes(bytes);
    // Tested by subtraction because total + more could overflow, which is undefined for signed
    // integers; more is never negative, so largest - more cannot overflow.
    return total > largest - more ? largest : total + more;
}

std::int64_t megabytes(std::uint64_t bytes) {
    const auto clamped = static_cast<std::uint64_t>(clampedBytes(bytes));
    const std::uint64_t whole = clamped / kMebibyte;
    // Rounds on the remainder, so nothing is added before the division: 1572864 bytes give 1 whole
    // and a remainder of 524288, exactly half, hence 2.
    return static_cast<std::int64_t>(whole + (clamped % kMebibyte >= kMebibyte / 2 ? 1 : 0));
}

double roundedPercent(double percent) {
    return oneDecimal(percent).toDouble();
}

HealthConditions evaluateHealthConditions(int startsLastMinute, std::chrono::milliseconds loopDelay,
                                          const QList<DiagnosticOperationSnapshot>& overdue,
                                          const native::RuntimeHealthSnapshot& sample) {
    HealthConditions conditions;
    auto add = [&](const char* key, QString text) {
        conditions.emplace_back(QString::fromLatin1(key), std::move(text));
    };

    const double systemCpu = sample.systemCpuPercent;
    // The unrounded value is compared, so 84.96 raises nothing although it would print as 85.0.
    if (systemCpu >= 85.0) {
        add("system_cpu", oneDecimal(systemCpu) + QStringLiteral("% total CPU"));
    }
    const double appCpu = sample.appProcess.cpuPercent;
    if (appCpu >= 80.0) {
        add("app_cpu", oneDecimal(appCpu) + QStringLiteral("% Mivobox CPU"));
    }
    double descendantCpu = 0;
    // Memory starts from the app's own figure, while descendantCpu sums the children alone.
    std::int64_t usedBytes = clampedBytes(sample.appProcess.memoryBytes);
    for (const auto& child : sample.descendants) {
        descendantCpu += child.cpuPercent;
        usedBytes = addClampedBytes(usedBytes, child.memoryBytes);
    }
    if (descendantCpu >= 40.0) {
        add("descendant_cpu", oneDecimal(descendantCpu) + QStringLiteral("% child-process CPU"));
    }
    // The larger limit wins: a tenth of 8 GiB is about 819 MiB and applies, a tenth of 4 GiB is
    // about 410 MiB and gives way to the 512 MiB floor.
    const std::uint64_t lowMemoryLimit = std::max(sample.totalMemoryBytes / 10, kLowMemoryFloor);
    if (sample.availableMemoryBytes < lowMemoryLimit) {
        add("low_memory", QStringLiteral("%1 MB available of %2 MB")
                              .arg(megabytes(sample.availableMemoryBytes))
                              .arg(megabytes(sample.totalMemoryBytes)));
    }
    if (usedBytes >= kProcessMemoryLimit) {
        add("process_memory", QStringLiteral("%1 MB used by app and children")
                                  .arg(megabytes(static_cast<std::uint64_t>(usedBytes))));
    }
    if (loopDelay >= std::chrono::seconds(2)) {
        add("ui_delay", QStringLiteral("%1 ms event-loop delay").arg(loopDelay.count()));
    }
    if (sample.descendants.size() >= 8) {
        add("child_count",
            QStringLiteral("%1 descendant processes").arg(sample.descendants.size()));
    }
    if (startsLastMinute >= 15) {
        add("process_churn",
            QStringLiteral("%1 child processes started in one minute").arg(startsLastMinute));
    }
    if (!overdue.isEmpty()) {
        QStringList parts;
        for (const auto& operation : overdue) {
            const auto seconds =
                std::chrono::duration_cast<std::chrono::seconds>(operation.elapsed).count();
            parts.append(QStringLiteral("%1 %2s").arg(operation.name).arg(seconds));
        }
        add("stuck_operation", parts.join(QStringLiteral(", ")));
    }
    return conditions;
}

HealthConditions matureHealthConditions(const HealthConditions& detected,
                                        support::Clock::TimePoint now, HealthFirstSeen& firstSeen) {
    // Must run before the stamping below: a key missing from one sample loses its start time,
    // otherwise its next appearance would count the gap as part of the run.
    std::erase_if(firstSeen, [&](const auto& entry) {
        return std::none_of(detected.begin(), detected.end(),
                            [&](const auto& condition) { return condition.first == entry.first; });
    });
    HealthConditions matured;
    for (const auto& condition : detected) {
        // try_emplace leaves an existing time alone and stores now only for a new key, which
        // therefore has an age of zero and cannot mature in its first sample.
        const auto seen = firstSeen.try_emplace(condition.first, now).first->second;
        if (now - seen >= kHealthMaturity) {
            matured.push_back(condition);
        }
    }
    return matured;
}

} // namespace mivo::devices
