#pragma once

#include <httplib.h>
#include <nlohmann/json.hpp>
#include <string>

namespace devcloud {

// A service with test-control routes of its own below "/__devcloud/"; `route` is the rest of
// the path. Gives false for a route it does not know.
class ControlRoutes {
  public:
    virtual ~ControlRoutes() = default;
    virtual bool control(const std::string& route, const httplib::Request& request,
                         httplib::Response& response) = 0;
};

// The body of a control call, which must be a JSON object.
nlohmann::ordered_json controlBody(const httplib::Request& request);

} // namespace devcloud
