/*
 * Text helpers for devcloud: time stamps, percent-coding, splitting, download codes and HTML
 * escaping. They are free functions without shared state, each building its result from its
 * arguments, apart from the download code, which also draws a random number. rawPath returns a
 * view into its argument, so that text must outlive the result.
 */
#include "devcloud/text_util.h"

#include "devcloud/crypto.h"

#include <cstdio>
#include <ctime>

namespace devcloud {

std::string isoTime(std::chrono::system_clock::time_point time) {
    using namespace std::chrono;
    const auto micros = duration_cast<microseconds>(time.time_since_epoch()).count();
    std::time_t seconds = std::time_t(micros / 1000000);
    long fraction = long(micros % 1000000);
    // Division rounds toward zero, so times before 1970 leave a negative remainder. One
    // microsecond before the epoch gives 0 seconds and -1, which becomes -1 seconds and 999999.
    if (fraction < 0) {
        fraction += 1000000;
        --seconds;
    }
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    // Room for the widest values the int fields can hold, so the text is never cut.
    char buffer[96];
    std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02dT%02d:%02d:%02d.%06ldZ", utc.tm_year + 1900,
                  utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec, fraction);
    return buffer;
}

std::optional<std::string> percentDecode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        // Both digits must be there: "%4" is refused at i = 0 because 2 >= 2, while "%41" has size
        // 3 and passes.
        if (i + 2 >= text.size()) {
            return std::nullopt;
        }
        int value = 0;
        for (std::size_t k = i + 1; k <= i + 2; ++k) {
            const char c = text[k];
            // Each digit fills four bits: "%2F" gives 2, then 2 * 16 + 15 = 47, which is '/'.
            value <<= 4;
            if (c >= '0' && c <= '9') {
                value |= c - '0';
            } else if (c >= 'a' && c <= 'f') {
                value |= c - 'a' + 10;
            } else if (c >= 'A' && c <= 'F') {
                value |= c - 'A' + 10;
            } else {
                return std::nullopt;
            }
        }
        out += char(value);
        // Skips the two digits; the loop's own step skips the '%'.
        i += 2;
    }
    return out;
}

std::string percentEncode(std::string_view text) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string out;
    for (char c : text) {
        // char may be signed, and a negative value would index outside kDigits after the shift.
        // Bytes are encoded one by one, so a two-byte UTF-8 letter becomes two escapes.
        const auto u = std::uint8_t(c);
        if ((u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') ||
            u == '-' || u == '_' || u == '.' || u == '~') {
            out += c;
        } else {
            out += '%';
            out += kDigits[u >> 4];
            out += kDigits[u & 15];
        }
    }
    return out;
}

// There is one part more than there are separators: "a//b" gives "a", "" and "b", and an empty
// text gives one empty part.
std::vector<std::string> split(std::string_view text, char separator) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (;;) {
        const auto end = text.find(separator, start);
        if (end == std::string_view::npos) {
            parts.emplace_back(text.substr(start));
            return parts;
        }
        parts.emplace_back(text.substr(start, end - start));
        start = end + 1;
    }
}

std::string_view rawPath(std::string_view target) {
    // Without a '?' find returns npos, and substr then takes the whole target.
    return target.substr(0, target.find('?'));
}

namespace {
std::string base36(std::uint64_t value) {
    static constexpr char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    std::string out;
    // The loop body runs at least once, so 0 gives "0" and not an empty text. Digits come lowest
    // first and are put in front: 38 gives "2", then "12".
    do {
        out.insert(out.begin(), kDigits[value % 36]);
        value /= 36;
    } while (value != 0);
    return out;
}
} // namespace

std::string newDownloadCode(std::chrono::system_clock::time_point now) {
    const auto millis =
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count();
    return base36(std::uint64_t(millis)) + base36(randomBelow(2147483647));
}

bool startsWith(std::string_view text, std::string_view prefix) {
    // substr stops at the end of the text, so a text shorter than the prefix simply compares
    // unequal.
    return text.substr(0, prefix.size()) == prefix;
}

std::string htmlEscape(const std::string& text) {
    std::string out;
    for (char c : text) {
        // Each input character is replaced once and the output is not scanned again, so text that
        // is already escaped is escaped anew: "&lt;" becomes "&amp;lt;".
        switch (c) {
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '&':
            out += "&amp;";
            break;
        case '"':
            out += "&quot;";
            break;
        case '\'':
            out += "&#39;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

} // namespace devcloud
