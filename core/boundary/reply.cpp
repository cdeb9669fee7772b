/*
 * Builds and takes apart the byte form of a call's reply. Each builder puts the outcome byte first
 * and appends the rest behind it; the error and failure builders share one routine, so their bytes
 * differ in the first byte alone. Decoding reads that byte and lets it choose how the remaining
 * bytes are read.
 */
#include "core/boundary/reply.h"

#include "core/boundary/byte_reader.h"
#include "core/boundary/byte_writer.h"

namespace nativecore::boundary {

namespace {

ReplyBuffer textReply(Outcome outcome, std::string_view text) {
    ReplyBuffer reply;
    // One outcome byte, a four-byte length and the text: "no" takes 1 + 4 + 2 = 7 bytes.
    reply.reserve(1 + 4 + text.size());
    reply.push_back(static_cast<std::uint8_t>(outcome));
    ByteWriter body;
    body.writeText(text);
    const auto& bytes = body.bytes();
    reply.insert(reply.end(), bytes.begin(), bytes.end());
    return reply;
}

} // namespace

ReplyBuffer okReply(std::span<const std::uint8_t> result) {
    ReplyBuffer reply;
    reply.reserve(1 + result.size());
    reply.push_back(static_cast<std::uint8_t>(Outcome::ok));
    reply.insert(reply.end(), result.begin(), result.end());
    return reply;
}

ReplyBuffer errorReply(std::string_view text) {
    return textReply(Outcome::error, text);
}

ReplyBuffer failureReply(std::string_view text) {
    return textReply(Outcome::failure, text);
}

DecodedReply decodeReply(std::span<const std::uint8_t> reply) {
    if (reply.empty()) {
        throw DecodeError("empty reply");
    }
    DecodedReply decoded;
    const std::uint8_t marker = reply[0];
    const auto rest = reply.subspan(1);
    switch (marker) {
    case static_cast<std::uint8_t>(Outcome::ok):
        decoded.outcome = Outcome::ok;
        // The result bytes are copied unchecked, since only the caller knows their kind.
        decoded.result.assign(rest.begin(), rest.end());
        return decoded;
    case static_cast<std::uint8_t>(Outcome::error):
    case static_cast<std::uint8_t>(Outcome::failure): {
        decoded.outcome = static_cast<Outcome>(marker);
        ByteReader reader(rest);
        decoded.text = reader.readText();
        // Rejects leftovers: after length 1 and 'a', a further 'b' throws.
        reader.finish();
        return decoded;
    }
    default:
        throw DecodeError("unknown reply outcome " + std::to_string(marker));
    }
}

} // namespace nativecore::boundary
