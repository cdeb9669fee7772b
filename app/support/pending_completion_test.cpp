#include "app/support/pending_completion.h"
#include "testing/run_task.h"

#include <QString>
#include <gtest/gtest.h>
#include <stdexcept>

namespace mivo::support {
namespace {

using namespace std::chrono_literals;
using mivo::testing::startTask;

TEST(PendingCompletionTest, EveryWaiterGetsTheWholeValue) {
    PendingCompletion<QString> pending;
    auto first = startTask(pending.wait(-1ms));
    auto second = startTask(pending.wait(-1ms));
    pending.complete(QStringLiteral("picture.image"));
    EXPECT_EQ(first.finish(), QStringLiteral("picture.image"));
    EXPECT_EQ(second.finish(), QStringLiteral("picture.image"));
    // And one that comes after it settled.
    EXPECT_EQ(mivo::testing::runTask(pending.wait(-1ms)), QStringLiteral("picture.image"));
}

TEST(PendingCompletionTest, AFailureReachesEveryWaiterAndTheTimeLimitGivesNothing) {
    PendingCompletion<int> pending;
    EXPECT_EQ(mivo::testing::runTask(pending.wait(20ms)), std::nullopt);
    auto first = startTask(pending.wait(-1ms));
    auto second = startTask(pending.wait(-1ms));
    pending.fail(std::make_exception_ptr(std::runtime_error("gone")));
    pending.complete(5); // the first settlement wins
    EXPECT_THROW(first.finish(), std::runtime_error);
    EXPECT_THROW(second.finish(), std::runtime_error);
}

} // namespace
} // namespace mivo::support
