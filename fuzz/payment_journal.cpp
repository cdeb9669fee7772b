// The payment journal and settings reader: any bytes give records or a clean FormatError, and
// every record read writes back to a line that reads as the same record.
#include "app/design/errors.h"
#include "app/payments/file_payment_store.h"
#include "app/payments/strict_json.h"

#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    using namespace mivo::payments;
    try {
        for (const PaymentTransaction& record : readJournalText(text)) {
            const std::string line = strict::compact(record.toJson()) + "\n";
            const auto again = readJournalText(line);
            if (again.size() != 1 || strict::compact(again[0].toJson()) + "\n" != line) {
                std::abort();
            }
        }
    } catch (const mivo::design::FormatError&) {
    }
    try {
        const auto objects = readJsonLines(text);
        if (!objects.empty()) {
            PaymentConfig::fromJson(objects.back()).toJson();
        }
    } catch (const mivo::design::FormatError&) {
    }
    return 0;
}
