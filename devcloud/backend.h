#pragma once

#include "devcloud/database.h"
#include "devcloud/object_files.h"
#include "devcloud/settings.h"
#include "devcloud/token_signer.h"

#include <chrono>
#include <httplib.h>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

// What every service of devcloud shares: settings, the database, the object files and the
// token signer, and the answers they all give.
namespace devcloud {

using Clock = std::chrono::system_clock;

class Backend {
  public:
    explicit Backend(Settings settings);

    const Settings& settings() const { return settings_; }
    Database& database() { return database_; }
    ObjectFiles& objects() { return *objects_; }
    const TokenSigner& signer() const { return *signer_; }

    void setBaseUrl(std::string url) { baseUrl_ = std::move(url); }
    const std::string& baseUrl() const { return baseUrl_; }
    std::string publicSite() const;

    // "projects/<id>/databases/(default)/documents"
    std::string documentsRoot() const;

    // The caller of a request with "Authorization: Bearer <ID token>": the token must be ours,
    // unexpired, and its account must still exist and be enabled.
    std::optional<TokenClaims> caller(const httplib::Request& request);
    std::optional<TokenClaims> callerFromToken(const std::string& token);

    // Claims for a token of an existing account; absent when there is no such account.
    std::optional<TokenClaims> claimsOf(const std::string& uid);

  private:
    Settings settings_;
    Database database_;
    std::unique_ptr<ObjectFiles> objects_;
    std::unique_ptr<TokenSigner> signer_;
    std::string baseUrl_;
};

// A refusal with its HTTP status; the dispatcher answers it in the error shape below.
struct ApiError : std::runtime_error {
    ApiError(int status, const std::string& message)
        : std::runtime_error(message), status(status) {}
    int status;
};

// Answers.
void sendJson(httplib::Response& response, int status, const Json& body);
// The document database's and storage's error shape: {"error": {"code", "message", "status"}}.
void sendError(httplib::Response& response, int status, const std::string& message);
// The error for a call without a usable ID token.
void sendUnauthenticated(httplib::Response& response);

// A request body as JSON; absent when it is not JSON. One that nests deeper than any call takes
// is refused with an ApiError (400).
std::optional<Json> jsonBody(const httplib::Request& request);

} // namespace devcloud
