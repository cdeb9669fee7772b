/*
 * Pins the exact bytes of each reply kind and then decodes replies again, so a change made to both
 * encoder and decoder alike still shows up. A second test feeds the decoder buffers it must
 * refuse.
 */
#include "core/boundary/byte_reader.h"
#include "core/boundary/reply.h"

#include <gtest/gtest.h>
#include <vector>

namespace nativecore::boundary {
namespace {

using Bytes = std::vector<std::uint8_t>;

TEST(Reply, OutcomeByteThenResultOrText) {
    const Bytes result{7, 0, 0, 0};
    EXPECT_EQ(okReply(result), (Bytes{0, 7, 0, 0, 0}));
    EXPECT_EQ(okReply(), (Bytes{0}));
    EXPECT_EQ(errorReply("no"), (Bytes{1, 2, 0, 0, 0, 'n', 'o'}));
    // An empty text still carries its four length bytes, so the reply is five bytes long.
    EXPECT_EQ(failureReply(""), (Bytes{2, 0, 0, 0, 0}));

    const auto error = decodeReply(errorReply("port busy"));
    EXPECT_EQ(error.outcome, Outcome::error);
    EXPECT_EQ(error.text, "port busy");
    const auto ok = decodeReply(okReply(result));
    EXPECT_EQ(ok.outcome, Outcome::ok);
    EXPECT_EQ(ok.result, result);
}

TEST(Reply, MalformedRepliesAreRejected) {
    const Bytes malformed[] = {
        {},                        // no outcome byte
        {3},                       // unknown outcome
        {2, 5, 0, 0, 0, 'a'},      // failure text cut short
        {1, 1, 0, 0, 0, 'a', 'b'}, // error text followed by more bytes
    };
    for (const auto& reply : malformed) {
        // The sizes 0, 1, 6 and 7 differ, so the printed size identifies the failing case.
        EXPECT_THROW(decodeReply(reply), DecodeError) << reply.size();
    }
}

} // namespace
} // namespace nativecore::boundary
