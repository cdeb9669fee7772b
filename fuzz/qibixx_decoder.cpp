// The card terminal's reply path: bytes through the line decoder, each line through the reply
// parser. Any bytes give lines and messages or a clean FormatError; no line is ever longer than
// the decoder's cap or holds a byte outside printable ASCII.
#include "app/design/errors.h"
#include "app/payments/qibixx_protocol.h"

#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace mivo::payments;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    QibixxLineDecoder decoder;
    // Feed in two chunks split at the first byte's value, so chunk borders are explored too.
    const std::size_t split = size == 0 ? 0 : data[0] % (size + 1);
    for (const std::string_view chunk : {bytes.substr(0, split), bytes.substr(split)}) {
        try {
            for (const std::string& line : decoder.add(chunk)) {
                if (line.empty() || line.size() > QibixxLineDecoder::kMaxLineBytes) {
                    std::abort();
                }
                for (const char c : line) {
                    if (c < 32 || c > 126) {
                        std::abort();
                    }
                }
                try {
                    if (const auto message = QibixxMessage::parse(line);
                        message && message->amountMinor && *message->amountMinor < 0) {
                        std::abort();
                    }
                } catch (const mivo::design::FormatError&) {
                }
            }
        } catch (const mivo::design::FormatError&) {
        }
    }
    return 0;
}
