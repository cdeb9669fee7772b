#pragma once

#include "devcloud/backend.h"
#include "devcloud/control_routes.h"

// The error-reporting service's stand-in. The booth's DSN "http://<key>@127.0.0.1:<port>/<project>"
// makes its client POST envelopes to "/api/<project>/envelope/" with the key in the
// "X-Sentry-Auth" header (or as "sentry_key" in the query). An envelope is a JSON header line,
// then items: a JSON item header line and its payload, "length" bytes long when the item
// header says so, else up to the next line end. Envelopes with the right key are kept in
// devcloud's database.
//
// Test control:
//   GET    /__devcloud/errorReports   {"reports": [{project, receivedAt, header,
//                                     items: [{header, payload}]}]}; a payload that is JSON
//                                     comes parsed, any other as text
//   DELETE /__devcloud/errorReports   forgets them
namespace devcloud {

class ErrorCollector : public ControlRoutes {
  public:
    explicit ErrorCollector(Backend& backend);

    bool handle(const httplib::Request& request, httplib::Response& response,
                std::string_view path);
    bool control(const std::string& route, const httplib::Request& request,
                 httplib::Response& response) override;

  private:
    Backend& backend_;
};

// The parts of an envelope; absent when it is not one.
std::optional<Json> parseEnvelope(std::string_view text);

} // namespace devcloud
