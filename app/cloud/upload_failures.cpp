/*
 * Both functions rethrow the held exception, since a catch clause is where its type can be told;
 * the pointer must not be null, because rethrowing a null one is undefined.
 */
#include "app/cloud/upload_failures.h"

#include "app/cloud/http_client.h"

namespace mivo::cloud {

bool isNetworkFailure(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const HttpClientError&) {
        return true;
    } catch (...) {
        return false;
    }
}

devices::HandledError handledErrorOf(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (...) {
        return devices::HandledError::current();
    }
}

} // namespace mivo::cloud
