#pragma once

// Shared by the cloud clients' tests: devcloud in this process, the token functions the sign-in
// client would give (with counters), and the journal of what devcloud received.

#include "app/cloud/id_token_source.h"
#include "app/devices/booth_log.h"
#include "app/support/clock.h"
#include "devcloud/test_cloud.h"
#include "platform/scoped_temp_folder.h"
#include "testing/file_text.h"
#include "testing/run_task.h"

#include <QString>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace mivo::cloud::testsupport {

using devcloud::Json;
using mivo::testing::runTask;

// What the token functions give and how often they were asked. (The functions hand out copies:
// QCoro 0.8 moves from a non-const lvalue that is co_returned.)
struct TokenState {
    std::optional<QString> current;
    std::optional<QString> refreshed;
    int currentCalls = 0;
    int refreshCalls = 0;
};

// Points the booth's diagnostic logs at a folder of its own while it lives.
class CapturedBoothLogs {
  public:
    CapturedBoothLogs()
        : previous_(devices::setBoothLogWriter(std::make_shared<devices::BoothLogWriter>(
              folder_.path(), std::make_shared<support::SystemClock>(), nullptr))) {}
    ~CapturedBoothLogs() { devices::setBoothLogWriter(previous_); }
    CapturedBoothLogs(const CapturedBoothLogs&) = delete;
    CapturedBoothLogs& operator=(const CapturedBoothLogs&) = delete;

    // The whole text of one log; "" before its first line.
    std::string text(const char* fileName = devices::kAuthLog) const {
        return mivo::testing::readFileText(folder_.path() / fileName);
    }

  private:
    platform::ScopedTempFolder folder_{"mivo-logs"};
    std::shared_ptr<devices::BoothLogWriter> previous_;
};

inline QString qs(const std::string& text) {
    return QString::fromStdString(text);
}

class CloudTest : public ::testing::Test {
  protected:
    CloudTest() : CloudTest(devcloud::TestCloud::Options{}) {}
    explicit CloudTest(devcloud::TestCloud::Options options) : cloud_(std::move(options)) {
        tokens_->current = qs(cloud_.account().idToken);
        tokens_->refreshed = qs(cloud_.account().idToken);
        cloud_.clearJournal();
    }

    IdTokenSource currentToken() const {
        return [state = tokens_]() -> QCoro::Task<std::optional<QString>> {
            ++state->currentCalls;
            co_return std::optional<QString>(state->current);
        };
    }
    IdTokenSource refreshToken() const {
        return [state = tokens_]() -> QCoro::Task<std::optional<QString>> {
            ++state->refreshCalls;
            co_return std::optional<QString>(state->refreshed);
        };
    }

    // The journal's requests whose target contains the text.
    std::vector<Json> requestsTo(const std::string& targetContains) {
        std::vector<Json> found;
        for (const auto& entry : cloud_.journal()) {
            if (entry["target"].get<std::string>().find(targetContains) != std::string::npos) {
                found.push_back(entry);
            }
        }
        return found;
    }

    std::string uid() const { return cloud_.account().uid; }

    // The request error of the type an operation raised; a test failure when it raised none.
    template <typename Failure, typename T>
    static Failure raised(QCoro::Task<T> task, const char* failureName) {
        try {
            mivo::testing::runTask(std::move(task));
        } catch (const Failure& error) {
            return error;
        }
        ADD_FAILURE() << "no " << failureName;
        return Failure(0, {});
    }

    devcloud::TestCloud cloud_;
    std::shared_ptr<TokenState> tokens_ = std::make_shared<TokenState>();
};

} // namespace mivo::cloud::testsupport
