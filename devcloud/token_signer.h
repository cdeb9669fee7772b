#pragma once

#include <chrono>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

// Signs and checks the ID tokens devcloud hands out: JSON Web Tokens with HS256.
namespace devcloud {

using Json = nlohmann::ordered_json;

struct TokenClaims {
    std::string uid;
    std::string email;
    bool emailVerified = false;
    std::string displayName;
};

class TokenSigner {
  public:
    TokenSigner(std::string key, std::string projectId);

    // A token valid from now for the lifetime, with "exp", "user_id"/"sub" and "email".
    std::string sign(const TokenClaims& claims, std::chrono::system_clock::time_point now,
                     std::chrono::seconds lifetime) const;

    // The claims of a token that this signer made and that has not expired; absent otherwise.
    std::optional<TokenClaims> verify(const std::string& token,
                                      std::chrono::system_clock::time_point now) const;

    static constexpr std::chrono::seconds kLifetime{3600};

  private:
    std::string key_;
    std::string projectId_;
};

} // namespace devcloud
