// The stored prepaid QR sessions and pending checkouts: any JSON value gives a session or none.
// A session read has a quantity above 0, and writes back to JSON that reads as the same session.
#include "app/design/errors.h"
#include "app/design/json.h"
#include "app/payments/prepaid_qr_session.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace mivo;
    using payments::PendingQrCheckout;
    using payments::PrepaidQrSession;
    const auto value =
        design::json::tryParse(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!value) {
        return 0;
    }
    if (const auto session = PrepaidQrSession::fromJson(*value)) {
        if (session->order().quantity <= 0 ||
            PrepaidQrSession::fromJson(
                design::json::parse(design::json::dump(session->toJson()))) != session) {
            std::abort();
        }
    }
    if (const auto checkout = PendingQrCheckout::fromJson(*value)) {
        if (PendingQrCheckout::fromJson(
                design::json::parse(design::json::dump(checkout->toJson()))) != checkout) {
            std::abort();
        }
    }
    return 0;
}
