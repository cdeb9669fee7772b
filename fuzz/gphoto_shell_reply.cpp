// The gphoto2 shell's replies: bytes arrive in pieces (cut where the first byte says) and are
// gathered until the prompt ends them; the reply's lines, error markers, the "Current:" value
// and the choice positions are then read from it. Any bytes give an answer, never a crash; a
// reply is complete exactly when it ends with the prompt, the lines hold no line feed and
// are no longer than the reply together.
#include "core/cameras/shell_dialogue.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace nativecore::cameras;
    if (size == 0) {
        return 0;
    }
    const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
    const std::size_t split = data[0] % (text.size() + 1);
    ShellReplyAssembler assembler;
    assembler.append(text.substr(0, split));
    const bool complete = assembler.append(text.substr(split));
    if (complete != assembler.complete() || complete != text.ends_with(shellPromptEnd) ||
        assembler.bytes() != text) {
        std::abort();
    }
    const std::string reply = assembler.take();
    hasShellErrorMarker(reply);
    std::size_t joined = 0;
    for (const std::string_view line : listingLines(reply)) {
        if (line.find('\n') != std::string_view::npos) {
            std::abort();
        }
        joined += line.size();
    }
    if (joined > reply.size()) {
        std::abort();
    }
    if (const auto current = configCurrentValue(reply);
        current && current->find('\n') != std::string::npos) {
        std::abort();
    }
    // The label is the last line of the reply, so that labels the listing holds are tried.
    const std::size_t lastLine = reply.rfind('\n');
    const std::string_view label = lastLine == std::string::npos
                                       ? std::string_view(reply)
                                       : std::string_view(reply).substr(lastLine + 1);
    gphoto_choice_index(reply, label);
    quotedText(reply);
    trimmed(reply);
    return 0;
}
