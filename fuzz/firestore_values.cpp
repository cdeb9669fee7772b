// The document database's typed values: any JSON value gives a plain value or a FormatError,
// and a plain value that was read writes back to a typed value that reads as the same value;
// a fields object does the same as a map.
#include "app/cloud/firestore_value_codec.h"
#include "app/design/errors.h"
#include "app/design/json.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace mivo::cloud;
    namespace json = mivo::design::json;
    const auto typed = json::tryParse(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!typed) {
        return 0;
    }
    try {
        const PlainValue value = plainValueFromFirestore(*typed);
        const auto written = firestoreValueFromPlain(value);
        json::dump(written);
        if (!(plainValueFromFirestore(written) == value)) {
            std::abort();
        }
    } catch (const mivo::design::FormatError&) {
    }
    try {
        const PlainMap map = mapFromFirestoreFields(*typed);
        if (!(mapFromFirestoreFields(firestoreFieldsFromMap(map)) == map)) {
            std::abort();
        }
    } catch (const mivo::design::FormatError&) {
    }
    return 0;
}
