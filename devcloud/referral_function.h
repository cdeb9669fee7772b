#pragma once

#include "devcloud/backend.h"

// The referral function: an account hands over the referral code it was given before its first
// sign-in. One code per account; sending the same code again is accepted, another one is refused
// with 409.
namespace devcloud {

class ReferralFunction {
  public:
    explicit ReferralFunction(Backend& backend) : backend_(backend) {}

    bool handle(const httplib::Request& request, httplib::Response& response,
                std::string_view path);

    static constexpr std::string_view kPath = "/functions/attachReferralCode";

  private:
    Backend& backend_;
};

} // namespace devcloud
