#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace devcloud {

// UTC ISO-8601 with microseconds and "Z", the form the document database writes times in.
std::string isoTime(std::chrono::system_clock::time_point time);

// Percent-decoding of one path segment or query value; "+" stays "+". Absent for a bad escape.
std::optional<std::string> percentDecode(std::string_view text);
// Percent-encoding of everything but the unreserved characters.
std::string percentEncode(std::string_view text);

// The parts of a text between the separators, empty parts included.
std::vector<std::string> split(std::string_view text, char separator);

// The raw path of a request target: everything before "?".
std::string_view rawPath(std::string_view target);

// A download code: the time in milliseconds in base 36, then a secure random number in base 36.
std::string newDownloadCode(std::chrono::system_clock::time_point now);

bool startsWith(std::string_view text, std::string_view prefix);

// Text made safe for HTML element content and attribute values.
std::string htmlEscape(const std::string& text);

} // namespace devcloud
