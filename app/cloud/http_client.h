#pragma once

#include "app/support/http_client.h"

// The cloud clients name the application's HTTP helper as their own.
namespace mivo::cloud {

using support::encodedQuery;
using support::HttpClient;
using support::HttpClientError;
using support::HttpRequest;
using support::HttpResponse;
using support::HttpTimeoutError;
using support::loggableUrl;

// A 2xx status: the server did what was asked.
constexpr bool isSuccessStatus(int status) {
    return status >= 200 && status <= 299;
}

} // namespace mivo::cloud
