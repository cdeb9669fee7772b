// The Waferstar adapter's receive path: bytes through the line decoder, each line through the
// hex-line receiver, the data of each line through the event reader. Any bytes give lines and
// events or a clean FormatError; no data is longer than a line may be, an activity holds exactly
// one event, and the events never run past their data.
#include "app/design/errors.h"
#include "app/payments/qibixx_protocol.h"
#include "app/payments/wafer_line.h"

#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace mivo::payments;
    if (size == 0) {
        return 0;
    }
    // The first byte picks what the receiver knows of the reader: no setup, or its level.
    const std::optional<int> knownLevel =
        data[0] % 4 == 0 ? std::nullopt : std::optional<int>(data[0] % 4);
    const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
    QibixxLineDecoder decoder;
    try {
        for (const std::string& line : decoder.add(bytes)) {
            try {
                const WaferLine parsed = WaferLine::parse(line, knownLevel);
                if (parsed.data.size() >= WaferLine::kMaxBytes) {
                    std::abort();
                }
                if (parsed.kind == WaferLine::Kind::activity &&
                    mdbDataLength(parsed.data.at(0), knownLevel) != parsed.data.size()) {
                    std::abort();
                }
                if (parsed.kind != WaferLine::Kind::activity &&
                    parsed.kind != WaferLine::Kind::reply && !parsed.data.empty()) {
                    std::abort();
                }
                MdbEventRun run(parsed.data, knownLevel);
                std::size_t total = 0;
                while (const auto event = run.next()) {
                    total += event->size();
                    if (event->empty() || total > parsed.data.size()) {
                        std::abort();
                    }
                }
            } catch (const mivo::design::FormatError&) {
            }
        }
    } catch (const mivo::design::FormatError&) {
    }
    return 0;
}
