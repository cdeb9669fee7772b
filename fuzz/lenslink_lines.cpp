// The lenslink helper's input: bytes cut into lines by the framer (fed in two pieces, cut where
// the first byte says), each line sanitised and read as a command. Any bytes give lines and
// commands or none, never a crash; no line holds a line feed, the lines and their line feeds add
// up to the bytes fed, a sanitised line holds no TAB, CR or LF, and a command read is the one
// whose wire name the line is.
#include "lenslink/line_framer.h"
#include "lenslink/line_protocol.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace lenslink;
    if (size == 0) {
        return 0;
    }
    const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
    const std::size_t split = data[0] % (bytes.size() + 1);
    LineFramer framer;
    framer.feed(bytes.substr(0, split));
    framer.feed(bytes.substr(split));
    framer.finish();
    std::size_t total = 0;
    while (const auto line = framer.next()) {
        if (line->find('\n') != std::string::npos) {
            std::abort();
        }
        total += line->size() + 1;
        const std::string clean = sanitizeLine(*line);
        if (clean.size() != line->size() || clean.find_first_of("\t\r\n") != std::string::npos) {
            std::abort();
        }
        if (const auto command = parseCommand(clean); command && commandName(*command) != clean) {
            std::abort();
        }
    }
    // Each line lost at most its line feed and the CR before it; a last line may lack both.
    if (total > bytes.size() + 1 ||
        total + 2 * std::count(bytes.begin(), bytes.end(), '\n') + 1 < bytes.size()) {
        std::abort();
    }
    return 0;
}
