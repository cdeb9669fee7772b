#pragma once

#include "app/devices/http_client.h"

// The cloud clients name the application's HTTP helper as their own.
namespace mivo::cloud {

using devices::encodedQuery;
using devices::HttpClient;
using devices::HttpClientError;
using devices::HttpRequest;
using devices::HttpResponse;
using devices::HttpTimeoutError;
using devices::loggableUrl;

} // namespace mivo::cloud
