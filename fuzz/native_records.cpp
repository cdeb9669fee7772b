// The byte form of the boundary's records: the first byte picks the record, the rest is decoded
// as one whole buffer. Any bytes give a record or a DecodeError, and a record that was read
// writes back to exactly the bytes it was read from (the form has one spelling per record).
#include "core/boundary/record_codec.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <span>

namespace {

using namespace nativecore;
using namespace nativecore::boundary;

template <class Record>
void roundTrip(std::span<const std::uint8_t> bytes) {
    try {
        const Record record = decodeRecord<Record>(bytes);
        const std::vector<std::uint8_t> again = encodeRecord(record);
        if (!std::equal(again.begin(), again.end(), bytes.begin(), bytes.end())) {
            std::abort();
        }
    } catch (const DecodeError&) {
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    const std::span bytes(data + 1, size - 1);
    switch (data[0] % 11) {
    case 0:
        roundTrip<hardware::CameraStatus>(bytes);
        break;
    case 1:
        roundTrip<hardware::CapturedPhoto>(bytes);
        break;
    case 2:
        roundTrip<hardware::HardwareActionResult>(bytes);
        break;
    case 3:
        roundTrip<hardware::CameraPreviewFrame>(bytes);
        break;
    case 4:
        roundTrip<hardware::PrinterDevice>(bytes);
        break;
    case 5:
        roundTrip<hardware::PrinterStatus>(bytes);
        break;
    case 6:
        roundTrip<hardware::PrintJobStatus>(bytes);
        break;
    case 7:
        roundTrip<hardware::HardwareSnapshot>(bytes);
        break;
    case 8:
        roundTrip<hardware::RuntimeProcessSnapshot>(bytes);
        break;
    case 9:
        roundTrip<hardware::RuntimeProcessGroupSnapshot>(bytes);
        break;
    default:
        roundTrip<hardware::RuntimeHealthSnapshot>(bytes);
        break;
    }
    return 0;
}
