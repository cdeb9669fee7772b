#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// The reply buffer of one call: one outcome byte, then what that outcome carries.
//
//   0 ok       the operation's result, encoded as its kind is (nothing for "nothing")
//   1 error    a text: the error text of an operation that fails with one
//   2 failure  a text: the call could not be served (unknown or unavailable operation, bad
//              arguments, an operation that aborted, no worker thread)
//
// The application raises both error and failure texts as exceptions; the two are kept apart so
// that it can tell an operation's own refusal from trouble in the call itself.
namespace nativecore::boundary {

enum class Outcome : std::uint8_t {
    ok = 0,
    error = 1,
    failure = 2,
};

using ReplyBuffer = std::vector<std::uint8_t>;

// A reply with the encoded result of a successful operation.
ReplyBuffer okReply(std::span<const std::uint8_t> result = {});
ReplyBuffer errorReply(std::string_view text);
ReplyBuffer failureReply(std::string_view text);

// A reply taken apart again: the outcome with the result bytes (ok) or the text (error, failure).
struct DecodedReply {
    Outcome outcome = Outcome::failure;
    std::vector<std::uint8_t> result;
    std::string text;
};

// Throws DecodeError for an empty buffer, an unknown outcome byte or a text that is cut short
// or followed by more bytes.
DecodedReply decodeReply(std::span<const std::uint8_t> reply);

} // namespace nativecore::boundary
