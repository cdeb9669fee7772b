/*
 * Turns the bundle's token and session functions into an upload config or a yes/no answer, and
 * sorts the failures that run() may retry. Whatever is missing gives none or false, not an
 * exception.
 */
#include "app/cloud/cloud_upload_auth.h"

namespace mivo::cloud {

QCoro::Task<std::optional<CloudUploadConfig>> CloudUploadAuth::resolve(bool forceRefresh) const {
    const IdTokenSource& source = forceRefresh ? forceRefreshIdToken : currentIdToken;
    if (!source) {
        co_return std::nullopt;
    }
    // Copied before the wait, so the config carries the endpoint as it was when resolve() began.
    const QString address = endpoint;
    const std::optional<QString> token = co_await source();
    if (!token || token->isEmpty() || address.trimmed().isEmpty()) {
        co_return std::nullopt;
    }
    co_return CloudUploadConfig{address, *token};
}

QCoro::Task<bool> CloudUploadAuth::isLoggedIn() const {
    if (!hasSession) {
        co_return false;
    }
    const std::optional<bool> held = co_await hasSession();
    co_return held.value_or(false);
}

namespace detail {

// A 401 of another exception type, such as FirestoreRequestException, gives false.
bool isExpiredTokenFailure(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const PhotoUploadRequestException& failure) {
        return failure.status() == 401;
    } catch (const StorageRequestException& failure) {
        return failure.status() == 401;
    } catch (...) {
        return false;
    }
}

} // namespace detail

} // namespace mivo::cloud
