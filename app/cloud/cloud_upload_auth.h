#pragma once

#include "app/cloud/cloud_request_exception.h"
#include "app/cloud/cloud_upload_config.h"
#include "app/cloud/id_token_source.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <exception>
#include <functional>
#include <optional>
#include <type_traits>
#include <utility>

namespace mivo::cloud {

// Tells whether the sign-in client holds a session; none counts as no.
using SessionCheck = std::function<QCoro::Task<std::optional<bool>>()>;

// The signed-in operator's way to the upload function: its address and the token functions of
// the sign-in client. Every upload resolves its endpoint and ID token here and runs through
// run(), which survives one expired token. Running tasks refer to the bundle, so its owner keeps
// it alive until they end (the callers hold it in a shared pointer).
struct CloudUploadAuth {
    // The upload function's address (a build setting).
    QString endpoint;
    IdTokenSource currentIdToken;
    // May be empty: then a 401 is final.
    IdTokenSource forceRefreshIdToken;
    // May be empty: then no session is held.
    SessionCheck hasSession;
    // The account id read from the session's token when the bundle was made.
    std::optional<QString> uid;

    // The endpoint with the current token (with forceRefresh, a freshly refreshed one); none
    // when there is no token, the token is empty or the endpoint is blank.
    QCoro::Task<std::optional<CloudUploadConfig>> resolve(bool forceRefresh = false) const;

    // Runs the action with initialConfig (used as it is, even with an empty token) or else the
    // resolved config; none of either fails with PhotoUploadRequestException 401. When the action
    // fails with status 401 from the upload function or from storage and a refresh function
    // exists, it runs once more with a refreshed token; when the refresh gives none, the first
    // failure stands. Every other failure passes unchanged.
    template <typename Action>
    auto run(Action action, std::optional<CloudUploadConfig> initialConfig = {}) const
        -> std::invoke_result_t<Action&, CloudUploadConfig>;

    QCoro::Task<bool> isLoggedIn() const;
};

namespace detail {

// True for the failures after which run() refreshes the token and tries again.
bool isExpiredTokenFailure(const std::exception_ptr& error);

template <typename T>
struct TaskResult;
template <typename T>
struct TaskResult<QCoro::Task<T>> {
    using type = T;
};

} // namespace detail

template <typename Action>
auto CloudUploadAuth::run(Action action, std::optional<CloudUploadConfig> initialConfig) const
    -> std::invoke_result_t<Action&, CloudUploadConfig> {
    using Result =
        typename detail::TaskResult<std::invoke_result_t<Action&, CloudUploadConfig>>::type;
    std::optional<CloudUploadConfig> config = std::move(initialConfig);
    if (!config) {
        config = co_await resolve();
    }
    if (!config) {
        throw PhotoUploadRequestException(401, QString::fromLatin1(kNoIdTokenMessage));
    }
    std::exception_ptr firstFailure;
    try {
        const CloudUploadConfig first = *config;
        auto attempt = action(first);
        if constexpr (std::is_void_v<Result>) {
            co_await attempt;
            co_return;
        } else {
            Result result = co_await attempt;
            co_return Result(result);
        }
    } catch (...) {
        firstFailure = std::current_exception();
    }
    if (!detail::isExpiredTokenFailure(firstFailure) || !forceRefreshIdToken) {
        std::rethrow_exception(firstFailure);
    }
    const std::optional<CloudUploadConfig> refreshed = co_await resolve(true);
    if (!refreshed) {
        std::rethrow_exception(firstFailure);
    }
    const CloudUploadConfig second = *refreshed;
    auto attempt = action(second);
    if constexpr (std::is_void_v<Result>) {
        co_await attempt;
    } else {
        Result result = co_await attempt;
        co_return Result(result);
    }
}

} // namespace mivo::cloud
