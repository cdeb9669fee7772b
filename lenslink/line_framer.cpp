/*
 * Gathers bytes in partial_ until a line feed completes the line, then queues it for next(), so
 * one line may arrive over several feed() calls.
 */
#include "lenslink/line_framer.h"

namespace lenslink {

void LineFramer::feed(std::string_view bytes) {
    while (!bytes.empty()) {
        const auto end = bytes.find('\n');
        if (end == std::string_view::npos) {
            partial_ += bytes;
            return;
        }
        partial_ += bytes.substr(0, end);
        // Tested on partial_ rather than on bytes, because the CR may have arrived with an earlier
        // call.
        if (!partial_.empty() && partial_.back() == '\r') {
            partial_.pop_back();
        }
        lines_.push_back(std::move(partial_));
        partial_.clear();
        bytes.remove_prefix(end + 1);
    }
}

void LineFramer::finish() {
    if (!partial_.empty()) {
        lines_.push_back(std::move(partial_));
        partial_.clear();
    }
}

std::optional<std::string> LineFramer::next() {
    if (lines_.empty()) {
        return std::nullopt;
    }
    auto line = std::move(lines_.front());
    lines_.pop_front();
    return line;
}

} // namespace lenslink
