#pragma once

#include "devcloud/backend.h"
#include "devcloud/control_routes.h"

#include <mutex>
#include <optional>

// The public AI style catalogue function, "/functions/publicPromptCatalog": GET without
// credentials gives the catalogue text. The text comes from "public-prompt-catalog.json" in the
// data folder when there is one, else devcloud's own catalogue: the ten starter prompts in two
// categories, with the site's reference photo as the before picture and the starter samples as
// the after pictures.
//
// Test control:
//   POST /__devcloud/catalogue   {text, contentType?}: serve exactly this text from now on (valid
//                                or not), under the content type given (else JSON in UTF-8);
//                                {"text": null} goes back to the file or devcloud's own
namespace devcloud {

class CatalogueFunction : public ControlRoutes {
  public:
    explicit CatalogueFunction(Backend& backend) : backend_(backend) {}

    bool handle(const httplib::Request& request, httplib::Response& response,
                std::string_view path);
    bool control(const std::string& route, const httplib::Request& request,
                 httplib::Response& response) override;

    // devcloud's own catalogue for a site address.
    static Json builtIn(const std::string& site);

    static constexpr std::string_view kPath = "/functions/publicPromptCatalog";

  private:
    std::string text() const;

    Backend& backend_;
    mutable std::mutex mutex_;
    std::optional<std::string> override_;
    std::string contentType_ = kJsonContentType;
    static constexpr const char* kJsonContentType = "application/json; charset=utf-8";
};

} // namespace devcloud
