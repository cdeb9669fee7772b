/*
 * Runs a table of local and cloud states through eventMergeAction and checks the action chosen for
 * each. A case without a local row passes a null pointer, and the others fill in just the three
 * record fields the rule reads.
 */
#include "app/cloud/event_merge_rule.h"

#include <gtest/gtest.h>
#include <optional>

namespace mivo::cloud {
namespace {

struct LocalRow {
    bool dirty;
    const char* updatedAt;
    const char* remoteUpdatedAt;
};

// An absent local row stands for an event the booth does not have; an empty remoteDeletedAt means
// the event is not deleted.
struct MergeCase {
    const char* name;
    std::optional<LocalRow> local;
    const char* remoteUpdatedAt;
    const char* remoteDeletedAt;
    EventMergeAction expected;
};

TEST(EventMergeRuleTest, ChoosesByTheTimesComparedAsText) {
    using enum EventMergeAction;
    const char* t1 = "2024-05-01T10:00:00.000Z";
    const char* t2 = "2024-05-01T10:00:01.000Z";
    const char* t3 = "2024-05-01T10:00:02.000Z";
    // Rows that meet several conditions at once fix the order of the checks. In the last one the
    // texts first differ after the seconds, where "." sorts before "Z". The local time is
    // therefore the smaller text although it is half a second later, and the cloud version is
    // applied.
    const MergeCase cases[] = {
        {"unchanged since the last exchange", LocalRow{true, t3, t1}, t1, "", skip},
        {"two empty times are equal", LocalRow{false, t1, ""}, "", "", skip},
        {"unchanged wins over a deletion", LocalRow{false, t1, t2}, t2, t2, skip},
        {"a deletion wins over local changes", LocalRow{true, t3, t1}, t2, t2, archiveLocal},
        {"dirty and newer locally", LocalRow{true, t3, t1}, t2, "", keepLocal},
        {"dirty with equal times keeps the local row", LocalRow{true, t2, t1}, t2, "", keepLocal},
        {"dirty but older locally", LocalRow{true, t2, t1}, t3, "", applyRemote},
        {"clean row, newer cloud", LocalRow{false, t3, t1}, t2, "", applyRemote},
        {"new in the cloud", std::nullopt, t1, "", applyRemote},
        {"deleted and never had", std::nullopt, t1, t1, skip},
        // Text order, not date order: a time without milliseconds sorts after one with them.
        {"compared as text", LocalRow{true, "2024-05-01T10:00:00.500Z", t1}, "2024-05-01T10:00:00Z",
         "", applyRemote},
    };
    for (const MergeCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Stays empty when the case has no row, which turns into the null pointer below.
        std::optional<BoothEventSyncRecord> record;
        if (c.local) {
            record.emplace();
            record->syncDirty = c.local->dirty;
            record->updatedAt = QString::fromLatin1(c.local->updatedAt);
            record->remoteUpdatedAt = QString::fromLatin1(c.local->remoteUpdatedAt);
        }
        EXPECT_EQ(eventMergeAction(record ? &*record : nullptr,
                                   QString::fromLatin1(c.remoteUpdatedAt),
                                   QString::fromLatin1(c.remoteDeletedAt)),
                  c.expected);
    }
}

} // namespace
} // namespace mivo::cloud
