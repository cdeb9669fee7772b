/*
 * Formats replies and events as protocol lines and writes them to the sink under one lock, so
 * lines from different threads cannot interleave.
 */
#include "lenslink/reply_writer.h"

#include "lenslink/line_protocol.h"

#include <cerrno>
#include <unistd.h>

namespace lenslink {

void FdLineSink::writeLine(std::string_view line) {
    while (!line.empty()) {
        const auto written = ::write(fd_, line.data(), line.size());
        if (written < 0) {
            // A signal interrupted the call before any byte was written, so the same bytes are
            // tried again.
            if (errno == EINTR) {
                continue;
            }
            // Includes a closed pipe, which arrives here as an error because main ignores SIGPIPE.
            return;
        }
        // A write may take only part of the line; the loop continues with the rest.
        line.remove_prefix(static_cast<std::size_t>(written));
    }
}

void ReplyWriter::write(const std::string& line) {
    std::lock_guard lock(outputMutex_);
    sink_.writeLine(line);
}

void ReplyWriter::writeOkLine(std::string_view body) {
    write(formatOkLine(body));
}

void ReplyWriter::writeErrorLine(std::string_view message) {
    write(formatErrorLine(message));
}

void ReplyWriter::writeEventLine(std::string_view name) {
    write(formatEventLine(name));
}

} // namespace lenslink
