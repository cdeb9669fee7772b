#pragma once

#include "app/devices/booth_operation_registry.h"
#include "app/devices/runtime_health_records.h"
#include "app/support/clock.h"

#include <QList>
#include <QString>
#include <chrono>
#include <cstdint>
#include <map>
#include <utility>
#include <vector>

// The booth's load thresholds and how long a breach must last before it counts.
namespace mivo::devices {

// Condition key and its text, in the fixed order of the keys.
using HealthConditions = std::vector<std::pair<QString, QString>>;
// When each condition was first seen in its current unbroken run.
using HealthFirstSeen = std::map<QString, support::Clock::TimePoint>;

// A condition must hold this long before an incident is opened for it.
inline constexpr std::chrono::seconds kHealthMaturity{120};

// Byte counts beyond the signed 64-bit range count as its largest value.
std::int64_t clampedBytes(std::uint64_t bytes);
// total plus the clamped bytes, stopping at the largest signed 64-bit value.
std::int64_t addClampedBytes(std::int64_t total, std::uint64_t bytes);
// Bytes in megabytes, rounded to the nearest integer, halves away from zero.
std::int64_t megabytes(std::uint64_t bytes);
// The percentage as written with one decimal.
double roundedPercent(double percent);

// The thresholds: system CPU 85 %, own CPU 80 %, children's CPU 40 %, available memory below a
// tenth of the total or 512 MiB, own and children's memory 2 GiB, event-loop delay 2 s, 8
// children, 15 child starts in a minute, any overdue operation.
HealthConditions evaluateHealthConditions(int startsLastMinute, std::chrono::milliseconds loopDelay,
                                          const QList<DiagnosticOperationSnapshot>& overdue,
                                          const native::RuntimeHealthSnapshot& sample);

// Forgets the first-seen times of conditions that are gone, stamps new ones with now, and gives
// the detected conditions first seen at least kHealthMaturity ago, in detection order.
HealthConditions matureHealthConditions(const HealthConditions& detected,
                                        support::Clock::TimePoint now, HealthFirstSeen& firstSeen);

} // namespace mivo::devices
