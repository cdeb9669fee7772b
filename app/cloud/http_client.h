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
using support::isSuccessStatus;
using support::loggableUrl;

} // namespace mivo::cloud
