#pragma once

#include "devcloud/backend.h"

// The identity and token services: accounts with salted password hashes, ID tokens, refresh
// tokens, and the e-mails the real service would send (recorded in the outbox, not sent).
namespace devcloud {

class IdentityService {
  public:
    explicit IdentityService(Backend& backend) : backend_(backend) {}

    // Answers the call when its path is one of this service's; false otherwise.
    bool handle(const httplib::Request& request, httplib::Response& response,
                std::string_view path);

    static constexpr int kPasswordIterations = 60000;

  private:
    void signUp(const Json& body, httplib::Response& response);
    void signIn(const Json& body, httplib::Response& response);
    void sendOobCode(const Json& body, httplib::Response& response);
    void applyOobCode(const Json& body, httplib::Response& response);
    void refresh(const httplib::Request& request, httplib::Response& response);
    void passwordReset(const httplib::Request& request, httplib::Response& response);

    Json sessionAnswer(const TokenClaims& claims, const std::string& refreshToken,
                       const char* kind);
    std::string newRefreshToken(const std::string& uid);
    void record(const std::string& kind, const std::string& email, const Json& payload);

    Backend& backend_;
};

// The identity service's refusal: {"error": {"code": 400, "message": <message>, "errors": [...]}}.
void sendIdentityError(httplib::Response& response, const std::string& message, int status = 400);

} // namespace devcloud
