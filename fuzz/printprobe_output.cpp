// printprobe's answer: its exit (the first byte), its standard output and standard error (cut at
// the first NUL byte) become an outcome, whose "KEY=value" lines are read as printer_status reads
// them. Any bytes give values or none, never a crash; a value holds no line feed, and a number
// read writes back to a text that reads as the same number.
#include "core/hardware/printprobe.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

template <class Parse>
void checkNumber(Parse parse, std::string_view text) {
    if (const auto number = parse(text); number && parse(std::to_string(*number)) != number) {
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace nativecore::hardware;
    if (size == 0) {
        return 0;
    }
    platform::ExitStatus status;
    status.kind = data[0] % 3 == 0   ? platform::ExitStatus::Kind::exited
                  : data[0] % 3 == 1 ? platform::ExitStatus::Kind::signalled
                                     : platform::ExitStatus::Kind::unknown;
    status.value = data[0] < 128 ? 0 : data[0];
    const std::string_view streams(reinterpret_cast<const char*>(data) + 1, size - 1);
    const std::size_t nul = streams.find('\0');
    const std::string_view out = streams.substr(0, nul);
    const std::string_view err = nul == std::string_view::npos ? "" : streams.substr(nul + 1);
    const PrintprobeOutcome outcome = printprobe_outcome(status, out, err);
    if (outcome.output.has_value() == outcome.failure.has_value()) {
        std::abort();
    }
    if (!outcome.output) {
        return 0;
    }
    for (const std::string_view key : {"DNPAVAILABLE=", "DNPSTATUS=", "DNPREMAINING=",
                                       "DNPMEDIATYPE=", "DNPLIFE=", "DNPSERIAL="}) {
        const std::string value = line_value(*outcome.output, key);
        if (value.find('\n') != std::string::npos) {
            std::abort();
        }
        checkNumber(parseSignedStatus, value);
        checkNumber(parseUnsigned32, value);
        checkNumber(parseUnsigned64, value);
    }
    return 0;
}
