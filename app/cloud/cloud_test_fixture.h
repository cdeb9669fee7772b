#pragma once

// Shared by the cloud clients' tests: devcloud in this process, the token functions the sign-in
// client would give (with counters), and the journal of what devcloud received.

#include "app/cloud/id_token_source.h"
#include "devcloud/test_cloud.h"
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

inline QString qs(const std::string& text) {
    return QString::fromStdString(text);
}

class CloudTest : public ::testing::Test {
  protected:
    CloudTest() {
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

    devcloud::TestCloud cloud_;
    std::shared_ptr<TokenState> tokens_ = std::make_shared<TokenState>();
};

} // namespace mivo::cloud::testsupport
