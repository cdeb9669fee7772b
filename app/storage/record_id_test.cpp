/*
 * Checks the id text with fixed inputs, then new ids and timestamps against patterns, since those
 * depend on the clock and the random source.
 */
#include "app/storage/record_id.h"

#include <QRegularExpression>
#include <QSet>
#include <gtest/gtest.h>

namespace mivo::storage {
namespace {

TEST(RecordIdTest, KindTimeAndBase36RandomPart) {
    EXPECT_EQ(formatRecordId(u"event", 1700000000123456, 0), "event-1700000000123456-0");
    EXPECT_EQ(formatRecordId(u"photo", 5, 35), "photo-5-z");
    // The largest random part, 2147483646, still takes six base 36 digits, which is why the
    // pattern below allows one to six.
    EXPECT_EQ(formatRecordId(u"prompt", 5, recordIdRandomBound - 1), "prompt-5-zik0zi");
}

TEST(RecordIdTest, NewIdsAreFreshAndWellFormed) {
    const QRegularExpression form(QStringLiteral("^session-(\\d{16,})-([0-9a-z]{1,6})$"));
    QSet<QString> ids;
    for (int i = 0; i < 50; ++i) {
        const QString id = newRecordId(u"session");
        const auto match = form.match(id);
        ASSERT_TRUE(match.hasMatch()) << id.toStdString();
        EXPECT_LT(match.captured(2).toLongLong(nullptr, 36), recordIdRandomBound);
        ids.insert(id);
    }
    // The set drops duplicates, so a size of 50 means no two ids were equal.
    EXPECT_EQ(ids.size(), 50);
}

TEST(RecordIdTest, TimestampsHaveMillisecondsAndOptionalMicroseconds) {
    const QRegularExpression form(
        QStringLiteral("^\\d{4}-\\d{2}-\\d{2}T\\d{2}:\\d{2}:\\d{2}\\.(\\d{3}|\\d{6})Z$"));
    const QString now = storeTimestampNow();
    EXPECT_TRUE(form.match(now).hasMatch()) << now.toStdString();
}

} // namespace
} // namespace mivo::storage
