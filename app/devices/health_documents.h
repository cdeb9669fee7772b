#pragma once

#include "app/design/json.h"
#include "app/devices/hardware_records.h"
#include "app/devices/health_conditions.h"
#include "app/devices/runtime_health_records.h"
#include "app/support/clock.h"

#include <QString>

// The fields of the health monitor's cloud documents, built from one sample. Times are UTC
// ISO-8601 texts, sizes whole megabytes, percentages rounded to one decimal.
namespace mivo::devices {

// What one sample measured besides the native core's figures.
struct HealthSampleFacts {
    support::Clock::TimePoint sampledAt;
    QString appVersion;
    int childStartsLastMinute = 0;
};

// The sample's figures shared by the heartbeat and the incidents, "sampledAt" to
// "largestSystemProcesses".
design::Json healthSampleFields(const native::RuntimeHealthSnapshot& sample,
                                const HealthSampleFacts& facts);

// The conditions as an object of key to text, in their order.
design::Json healthConditionsJson(const HealthConditions& conditions);

// The "printer" part of the heartbeat.
design::Json printerHeartbeatValues(const QString& eventId, support::Clock::TimePoint observedAt,
                                    const PrinterStatus& status);

// A time as the documents carry it.
QString healthTimestamp(support::Clock::TimePoint time);

} // namespace mivo::devices
