/*
 * Turns raw shell bytes into replies and picks values out of them. The assembler collects pieces
 * until append returns true; take then hands over the reply, prompt included, and leaves it empty
 * for the next one. The listing functions share listingLines, which cuts a reply into lines that
 * are then trimmed and matched by prefix. The rest formats exit statuses and text for logs and
 * clears captured files; apart from the assembler nothing here keeps state.
 */
#include "core/cameras/shell_dialogue.h"

#include "core/hardware/unicode_text.h"

#include <charconv>
#include <cstdio>
#include <system_error>
#include <utility>
#include <vector>

namespace nativecore::cameras {

bool ShellReplyAssembler::append(std::string_view piece) {
    bytes_.append(piece);
    return complete();
}

bool ShellReplyAssembler::complete() const {
    // Looks at the gathered bytes, not at the last piece, so a prompt that arrives split as " /"
    // and "> " is still found.
    return bytes_.size() >= shellPromptEnd.size() && bytes_.ends_with(shellPromptEnd);
}

std::string ShellReplyAssembler::take() {
    return std::exchange(bytes_, {});
}

bool hasShellErrorMarker(std::string_view reply) {
    return reply.find("*** Error") != std::string_view::npos ||
           reply.find("ERROR:") != std::string_view::npos;
}

namespace {

// An unsigned decimal that fits 32 bits, one leading "+" allowed.
std::optional<std::uint32_t> parseChoiceNumber(std::string_view text) {
    if (text.starts_with('+')) {
        text.remove_prefix(1);
    }
    if (text.empty()) {
        return std::nullopt;
    }
    std::uint32_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // "3a" stops early and 4294967296 is out of range; both give none instead of a shortened or
    // wrapped number.
    if (ec != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

// The length of the first Unicode white-space character at the start of text, 0 when none.
std::size_t whitespaceAt(std::string_view text) {
    // The shortest prefix that trims away to nothing is the character. Unicode white space takes
    // at most three bytes in UTF-8, as U+3000 does.
    for (std::size_t length = 1; length <= std::min<std::size_t>(3, text.size()); ++length) {
        if (hardware::trimUnicodeWhitespace(text.substr(0, length)).empty()) {
            return length;
        }
    }
    return 0;
}

} // namespace

// The views point into text, which must outlive them. "a\r\nb" gives "a" and "b"; "a\n" gives "a"
// and an empty line; empty text gives one empty line.
std::vector<std::string_view> listingLines(std::string_view text) {
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    while (start <= text.size()) {
        auto end = text.find('\n', start);
        const bool last = end == std::string_view::npos;
        std::string_view line = text.substr(start, last ? std::string_view::npos : end - start);
        if (!last && line.ends_with('\r')) {
            line.remove_suffix(1);
        }
        lines.push_back(line);
        if (last) {
            break;
        }
        start = end + 1;
    }
    return lines;
}

std::optional<std::string> configCurrentValue(std::string_view listing) {
    static constexpr std::string_view marker = "Current:";
    for (const std::string_view raw : listingLines(listing)) {
        const std::string line = trimmed(raw);
        if (!line.starts_with(marker)) {
            continue;
        }
        // A marker without a value does not end the search; a later line may still have one.
        if (std::string value = trimmed(std::string_view(line).substr(marker.size()));
            !value.empty()) {
            return value;
        }
    }
    return std::nullopt;
}

// For "Choice: 3 Press Half AF" the rest is "3 Press Half AF"; it splits at byte 1, the label is
// "Press Half AF" and the result is 3. The number is the one printed in the listing, not a count
// of lines. A matching label with an unreadable number does not end the search.
std::optional<std::uint32_t> gphoto_choice_index(std::string_view listing, std::string_view label) {
    static constexpr std::string_view marker = "Choice:";
    for (const std::string_view raw : listingLines(listing)) {
        const std::string line = hardware::trimUnicodeWhitespace(raw);
        if (!line.starts_with(marker)) {
            continue;
        }
        const std::string rest = hardware::trimUnicodeWhitespace(line.substr(marker.size()));
        if (rest.empty()) {
            continue;
        }
        std::optional<std::size_t> split;
        std::size_t splitLength = 0;
        for (std::size_t at = 0; at < rest.size(); ++at) {
            if (const auto length = whitespaceAt(std::string_view(rest).substr(at))) {
                split = at;
                splitLength = length;
                break;
            }
        }
        if (!split) {
            continue;
        }
        const std::string found =
            hardware::trimUnicodeWhitespace(std::string_view(rest).substr(*split + splitLength));
        if (found != label) {
            continue;
        }
        if (const auto number = parseChoiceNumber(std::string_view(rest).substr(0, *split))) {
            return number;
        }
    }
    return std::nullopt;
}

void clear_capture_files(const std::filesystem::path& folder) {
    std::error_code ec;
    std::filesystem::directory_iterator it(folder, ec);
    if (ec) {
        return;
    }
    for (const std::filesystem::directory_iterator end; it != end; it.increment(ec)) {
        if (ec) {
            return;
        }
        if (it->path().filename().string().starts_with("capt")) {
            // An entry that cannot be removed is left there and the others are still tried.
            std::error_code ignored;
            std::filesystem::remove(it->path(), ignored);
        }
    }
}

std::string gphotoExitStatusText(const platform::ExitStatus& status) {
    if (status.kind != platform::ExitStatus::Kind::exited) {
        return status.text();
    }
    // The highest bit is tested on the unsigned form: -1073741819 becomes 0xc0000005.
    const auto code = static_cast<std::uint32_t>(status.value);
    if (code & 0x80000000u) {
        char hex[16];
        std::snprintf(hex, sizeof hex, "0x%x", code);
        return std::string("exit code: ") + hex;
    }
    return "exit code: " + std::to_string(status.value);
}

std::string shellExitStatusText(const platform::ExitStatus& status) {
    if (status.kind != platform::ExitStatus::Kind::exited) {
        return status.text();
    }
    char hex[16];
    std::snprintf(hex, sizeof hex, "0x%08X", static_cast<std::uint32_t>(status.value));
    return std::to_string(status.value) + " (" + hex + ")";
}

std::string quotedText(std::string_view text) {
    std::string out = "\"";
    for (const char c : text) {
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) {
                char escaped[12];
                std::snprintf(escaped, sizeof escaped, "\\u{%x}", static_cast<unsigned char>(c));
                out += escaped;
            } else {
                out += c;
            }
        }
    }
    out += '"';
    return out;
}

std::string trimmed(std::string_view text) {
    return hardware::trimUnicodeWhitespace(text);
}

} // namespace nativecore::cameras
