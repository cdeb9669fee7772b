#pragma once

#include "devcloud/backend.h"
#include "devcloud/control_routes.h"

// The guest payment function, "/functions/guestPayment": POST with the operator's ID token and
// a JSON object whose "action" is "create", "status", "cancel" or "reportOutage". A checkout is
// "open" until someone moves it on: the guest on its page ("/checkout/<session id>", a stand-in
// for the card provider's page, with a pay button), or a test. A cancelled checkout reads
// "expired"; a paid one stays paid. A create repeated with the same request id gives the same
// checkout. Checkouts and outage reports are kept in devcloud's database.
//
// Test control:
//   GET  /__devcloud/checkout?sessionId=S   the checkout {sessionId, ownerUid, requestId,
//                                           amountMinor, currency, provider, state, url}
//   POST /__devcloud/checkout               {sessionId, state}: moves it to that state
//   GET  /__devcloud/outages                {"outages": [{uid, boothId, boothName, down, reason,
//                                           behavior, at}]}
namespace devcloud {

class GuestPaymentFunction : public ControlRoutes {
  public:
    explicit GuestPaymentFunction(Backend& backend);

    bool handle(const httplib::Request& request, httplib::Response& response,
                std::string_view path);
    bool control(const std::string& route, const httplib::Request& request,
                 httplib::Response& response) override;

    static constexpr std::string_view kPath = "/functions/guestPayment";
    static constexpr std::string_view kPage = "/checkout/";

  private:
    void create(const TokenClaims& caller, const Json& body, httplib::Response& response);
    void cancel(const TokenClaims& caller, const Json& body, httplib::Response& response);
    void reportOutage(const TokenClaims& caller, const Json& body, httplib::Response& response);
    void page(const std::string& sessionId, bool pay, httplib::Response& response);

    // The checkout as plain JSON; absent when there is none.
    std::optional<Json> find(const std::string& sessionId);
    // The caller's own checkout named by the body's "sessionId"; refuses any other.
    Json own(const TokenClaims& caller, const Json& body);
    void setState(const std::string& sessionId, const std::string& state);

    Backend& backend_;
};

} // namespace devcloud
