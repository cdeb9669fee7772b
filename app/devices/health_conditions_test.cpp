/*
 * Checks the threshold evaluation, the two-minute maturing, the rounding of figures and the
 * decoding of a runtime sample. The evaluation cases each start from the same calm sample and
 * change only what they are about, so an unexpected condition shows up as a mismatch. The maturing
 * cases replay a list of timed steps against one firstSeen map, with times computed from a fixed
 * start instead of read from a clock. The last tests call the number helpers directly and feed the
 * decoder a hand-built byte sequence, once whole and once cut short.
 */
#include "app/devices/boundary_bytes_for_test.h"
#include "app/devices/health_conditions.h"
#include "app/devices/native_records.h"
#include "app/devices/runtime_health_records.h"

#include <QString>
#include <functional>
#include <gtest/gtest.h>
#include <limits>
#include <string>
#include <vector>

namespace mivo::devices {
namespace {

using namespace std::chrono_literals;
using native::RuntimeHealthSnapshot;
using native::RuntimeProcessSnapshot;

constexpr std::uint64_t MiB = 1048576;
constexpr std::uint64_t GiB = 1024 * MiB;

// A booth at rest: nothing near a threshold.
RuntimeHealthSnapshot calmSample() {
    RuntimeHealthSnapshot sample;
    sample.systemCpuPercent = 12.5f;
    sample.totalMemoryBytes = 8 * GiB;
    sample.availableMemoryBytes = 4 * GiB;
    // Process 100 is the parent that child() names below; 300 MiB leaves the 2 GiB limit far away.
    sample.appProcess = {100, 1, QStringLiteral("Mivobox"), 3.0f, 300 * MiB, 600};
    return sample;
}

// The defaults are small enough that several children breach nothing but their count: eight of
// them add up to 8 % CPU and 8 MiB.
RuntimeProcessSnapshot child(std::uint32_t pid, float cpu = 1.0f, std::uint64_t memory = MiB) {
    return {pid, 100, QStringLiteral("python.exe"), cpu, memory, 5};
}

// The cases are filled by position, so the order of these fields must match the table below.
struct EvaluateCase {
    std::string name;
    // Edits the calm sample before the evaluation; null leaves it as it is.
    std::function<void(RuntimeHealthSnapshot&)> change;
    int startsLastMinute = 0;
    std::chrono::milliseconds loopDelay = 0ms;
    QList<DiagnosticOperationSnapshot> overdue;
    HealthConditions expected;
};

class EvaluateHealthConditions : public ::testing::TestWithParam<EvaluateCase> {};

TEST_P(EvaluateHealthConditions, RaisesExactlyTheBreachedConditions) {
    const EvaluateCase& c = GetParam();
    RuntimeHealthSnapshot sample = calmSample();
    // Calling an empty std::function throws, and the cases about starts, delay or operations have
    // no change to make.
    if (c.change) {
        c.change(sample);
    }
    // Comparing whole lists also catches a surplus condition, a wrong text and a wrong order.
    EXPECT_EQ(evaluateHealthConditions(c.startsLastMinute, c.loopDelay, c.overdue, sample),
              c.expected);
}

// The expected list when exactly one threshold is breached.
HealthConditions one(const char* key, const char* text) {
    return {{QString::fromLatin1(key), QString::fromLatin1(text)}};
}

// Several thresholds are tried at the limit and just under it, such as 85.0 against 84.9 % and
// 2000 against 1999 ms. The lambda at the end turns each name into the test's name, so names must
// be unique and use only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Thresholds, EvaluateHealthConditions,
    ::testing::Values(
        EvaluateCase{"calm", nullptr, 0, 0ms, {}, {}},
        EvaluateCase{"cpu_at_85",
                     [](auto& s) { s.systemCpuPercent = 85.0f; },
                     0,
                     0ms,
                     {},
                     one("system_cpu", "85.0% total CPU")},
        EvaluateCase{"cpu_at_84_9", [](auto& s) { s.systemCpuPercent = 84.9f; }, 0, 0ms, {}, {}},
        EvaluateCase{"own_cpu_at_80",
                     [](auto& s) { s.appProcess.cpuPercent = 80.0f; },
                     0,
                     0ms,
                     {},
                     one("app_cpu", "80.0% Mivobox CPU")},
        EvaluateCase{"children_cpu_sum_40",
                     [](auto& s) {
                         // 25 and 15 are each below 40, so only their sum can raise the condition.
                         s.descendants = {child(200, 25.0f), child(201, 15.0f)};
                     },
                     0,
                     0ms,
                     {},
                     one("descendant_cpu", "40.0% child-process CPU")},
        EvaluateCase{"eight_gib_tenth_is_the_limit",
                     [](auto& s) { s.availableMemoryBytes = 700 * MiB; },
                     0,
                     0ms,
                     {},
                     one("low_memory", "700 MB available of 8192 MB")},
        EvaluateCase{"four_gib_floor_is_the_limit",
                     [](auto& s) {
                         // A tenth of 4 GiB is about 410 MiB, which 500 MiB would satisfy; the
                         // breach comes from the 512 MiB floor.
                         s.totalMemoryBytes = 4 * GiB;
                         s.availableMemoryBytes = 500 * MiB;
                     },
                     0,
                     0ms,
                     {},
                     one("low_memory", "500 MB available of 4096 MB")},
        EvaluateCase{"four_gib_above_the_floor",
                     [](auto& s) {
                         // 600 MiB is above the floor; with the calm sample's 8 GiB it would have
                         // been below the limit of about 819 MiB.
                         s.totalMemoryBytes = 4 * GiB;
                         s.availableMemoryBytes = 600 * MiB;
                     },
                     0,
                     0ms,
                     {},
                     {}},
        EvaluateCase{"own_and_children_memory_2_gib",
                     [](auto& s) {
                         // 1536 MiB and 512 MiB meet the 2048 MiB limit exactly, and neither
                         // reaches it alone.
                         s.appProcess.memoryBytes = GiB + 512 * MiB;
                         s.descendants = {child(200, 1.0f, 512 * MiB)};
                     },
                     0,
                     0ms,
                     {},
                     one("process_memory", "2048 MB used by app and children")},
        EvaluateCase{"memory_beyond_the_signed_range_is_clamped",
                     [](auto& s) {
                         // The own figure is clamped to 2^63 - 1 and the child's GiB leaves the
                         // sum there. Dividing by 1048576 gives 8796093022207 with a remainder of
                         // 1048575, which rounds up to 8796093022208.
                         s.appProcess.memoryBytes = std::numeric_limits<std::uint64_t>::max();
                         s.descendants = {child(200, 1.0f, GiB)};
                     },
                     0,
                     0ms,
                     {},
                     one("process_memory", "8796093022208 MB used by app and children")},
        EvaluateCase{
            "loop_delay_2_s", nullptr, 0, 2000ms, {}, one("ui_delay", "2000 ms event-loop delay")},
        EvaluateCase{"loop_delay_just_under", nullptr, 0, 1999ms, {}, {}},
        EvaluateCase{"eight_children",
                     [](auto& s) {
                         // Pids 200 to 207 make exactly eight children.
                         for (std::uint32_t pid = 200; pid < 208; ++pid) {
                             s.descendants.push_back(child(pid));
                         }
                     },
                     0,
                     0ms,
                     {},
                     one("child_count", "8 descendant processes")},
        EvaluateCase{"fifteen_starts",
                     nullptr,
                     15,
                     0ms,
                     {},
                     one("process_churn", "15 child processes started in one minute")},
        EvaluateCase{"fourteen_starts", nullptr, 14, 0ms, {}, {}},
        EvaluateCase{"overdue_operations_in_order",
                     nullptr,
                     0,
                     0ms,
                     {{QStringLiteral("camera.capture"), 95'700'000us},
                      {QStringLiteral("printer.print"), 46s}},
                     one("stuck_operation", "camera.capture 95s, printer.print 46s")},
        EvaluateCase{
            "keys_in_fixed_order",
            [](auto& s) {
                // Four breaches at once show the order of the keys; 99.04 also shows the rounding
                // to 99.0 in the text.
                s.systemCpuPercent = 99.04f;
                s.availableMemoryBytes = 100 * MiB;
            },
            20,
            3500ms,
            {},
            HealthConditions{
                {QStringLiteral("system_cpu"), QStringLiteral("99.0% total CPU")},
                {QStringLiteral("low_memory"), QStringLiteral("100 MB available of 8192 MB")},
                {QStringLiteral("ui_delay"), QStringLiteral("3500 ms event-loop delay")},
                {QStringLiteral("process_churn"),
                 QStringLiteral("20 child processes started in one minute")}}}),
    [](const auto& info) { return info.param.name; });

// One sample of a run: its time in seconds, the detected keys, the keys that have matured.
struct MatureStep {
    int second;
    // Only keys are listed, since the test derives each text from its key.
    std::vector<const char*> detected;
    std::vector<const char*> matured;
};

// The steps of a case share one firstSeen map, so they must be in time order.
struct MatureCase {
    std::string name;
    std::vector<MatureStep> steps;
};

class MatureHealthConditions : public ::testing::TestWithParam<MatureCase> {};

TEST_P(MatureHealthConditions, CountsOnlyUnbrokenRunsOfTwoMinutes) {
    // Lives outside the loop because the run's history is held here; a fresh map in each step
    // would let nothing mature.
    HealthFirstSeen firstSeen;
    // Only differences between times matter to the result, so any fixed start works and no test
    // has to wait.
    const support::Clock::TimePoint start{std::chrono::hours(24 * 365 * 50)};
    for (const MatureStep& step : GetParam().steps) {
        HealthConditions detected;
        for (const char* key : step.detected) {
            // Tying the text to the key lets the check below notice a text that was lost or paired
            // with another key.
            detected.emplace_back(QString::fromLatin1(key), QStringLiteral("text of ") + key);
        }
        const HealthConditions matured =
            matureHealthConditions(detected, start + std::chrono::seconds(step.second), firstSeen);
        std::vector<QString> keys;
        for (const auto& condition : matured) {
            keys.push_back(condition.first);
            EXPECT_EQ(condition.second, QStringLiteral("text of ") + condition.first);
        }
        std::vector<QString> expected(step.matured.begin(), step.matured.end());
        // Compares order as well as content: matured keys must come in the order they were
        // detected.
        EXPECT_EQ(keys, expected) << "at " << step.second << " s";
        // Exactly the detected keys may remain in the map, so a gone key that was not forgotten
        // fails here. This relies on no step listing a key twice.
        EXPECT_EQ(firstSeen.size(), detected.size()) << "at " << step.second << " s";
    }
}

// Builds a sample every 10 s from from to to, both included, with one key that is expected as
// matured from maturesAt on. steadily("app_cpu", 0, 130, 120) gives 14 steps, of which those at
// 120 and 130 s mature.
std::vector<MatureStep> steadily(const char* key, int from, int to, int maturesAt) {
    std::vector<MatureStep> steps;
    for (int second = from; second <= to; second += 10) {
        steps.push_back({second, {key}, {}});
        if (second >= maturesAt) {
            steps.back().matured = {key};
        }
    }
    return steps;
}

// A run of 100 s, one empty sample at 110 s, then a second run from 120 s. The second matures at
// 240 s, 120 s after its own start; had the first start been kept, it would already mature at 120
// s.
std::vector<MatureStep> broken() {
    // 1000 lies past the last step, so nothing in this part is expected to mature.
    std::vector<MatureStep> steps = steadily("system_cpu", 0, 100, 1000);
    steps.push_back({110, {}, {}});
    const auto again = steadily("system_cpu", 120, 250, 240);
    steps.insert(steps.end(), again.begin(), again.end());
    return steps;
}

// In the last case ui_delay starts at 60 s and so matures at 180 s, a minute after system_cpu;
// when system_cpu vanishes at 190 s, ui_delay keeps its own start.
INSTANTIATE_TEST_SUITE_P(
    Runs, MatureHealthConditions,
    ::testing::Values(MatureCase{"matures_at_120_s_not_110", steadily("app_cpu", 0, 130, 120)},
                      MatureCase{"a_gap_restarts_the_run", broken()},
                      MatureCase{"each_key_on_its_own_clock",
                                 {{0, {"system_cpu"}, {}},
                                  {60, {"system_cpu", "ui_delay"}, {}},
                                  {120, {"system_cpu", "ui_delay"}, {"system_cpu"}},
                                  {180, {"system_cpu", "ui_delay"}, {"system_cpu", "ui_delay"}},
                                  {190, {"ui_delay"}, {"ui_delay"}}}}),
    [](const auto& info) { return info.param.name; });

TEST(HealthFigures, MegabytesRoundHalvesAwayFromZero) {
    struct Case {
        std::uint64_t bytes;
        std::int64_t megabytes;
    };
    // 524288 is half a mebibyte: one byte less rounds down, the half itself rounds up, both from
    // zero and above one whole mebibyte.
    for (const Case c : {Case{0, 0}, Case{524287, 0}, Case{524288, 1}, Case{MiB + 524287, 1},
                         Case{MiB + 524288, 2}, Case{700 * MiB, 700}}) {
        EXPECT_EQ(megabytes(c.bytes), c.megabytes) << c.bytes;
    }
    EXPECT_DOUBLE_EQ(roundedPercent(12.349999), 12.3);
    // Rounding may carry into the next whole number.
    EXPECT_DOUBLE_EQ(roundedPercent(99.96), 100.0);
}

// Spells out the sample's byte layout, so a field that is added, removed or moved in the reader
// must be changed here too.
TEST(RuntimeHealthRecords, ReadsTheSampleInItsOrder) {
    testing::Bytes bytes;
    // Floats are given as their 32-bit pattern. The flag before a parent pid tells whether the pid
    // follows: the own process has false and goes straight on to its name, the child has true and
    // then 100. Each list starts with its count.
    bytes
        .u32(0x42AA0000) // 85.0f
        .u64(8 * GiB)
        .u64(GiB)
        .u64(2 * GiB)
        .u64(MiB)
        // own process: parent absent
        .u32(100)
        .boolean(false)
        .text("Mivobox")
        .u32(0)
        .u64(300 * MiB)
        .u64(42)
        // one child
        .u32(1)
        .u32(200)
        .boolean(true)
        .u32(100)
        .text("python.exe")
        .u32(0)
        .u64(MiB)
        .u64(5)
        // one group
        .u32(1)
        .text("Chrome.exe")
        .u32(7)
        .u32(0)
        .u64(GiB);
    const auto sample = native::decodeWhole(bytes.data(), native::readRuntimeHealthSnapshot);
    EXPECT_FLOAT_EQ(sample.systemCpuPercent, 85.0f);
    // The four sizes at the top all differ, so reading them in the wrong order would show here or
    // in the next check.
    EXPECT_EQ(sample.availableMemoryBytes, GiB);
    EXPECT_EQ(sample.pageFileUsedBytes, MiB);
    EXPECT_EQ(sample.appProcess.parentPid, std::nullopt);
    EXPECT_EQ(sample.appProcess.runSeconds, 42u);
    // An assertion instead of an expectation, because the lines after it index the first element.
    ASSERT_EQ(sample.descendants.size(), 1);
    EXPECT_EQ(sample.descendants[0].parentPid, std::optional<std::uint32_t>(100));
    EXPECT_EQ(sample.descendants[0].name, QStringLiteral("python.exe"));
    ASSERT_EQ(sample.largestGroups.size(), 1);
    EXPECT_EQ(sample.largestGroups[0].count, 7u);

    // A sample cut short is refused, not read past its end.
    const QByteArray cut = bytes.data().left(bytes.data().size() - 3);
    // Three bytes less end the data inside the last 64-bit number.
    EXPECT_THROW(native::decodeWhole(cut, native::readRuntimeHealthSnapshot), BoundaryFormatError);
}

} // namespace
} // namespace mivo::devices
