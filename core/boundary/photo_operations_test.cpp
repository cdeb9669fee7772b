// The photo operations as the application calls them: encoded arguments posted through the call
// layer with the shipping registry, replies taken apart by the reply layout.
#include "core/boundary/byte_reader.h"
#include "core/boundary/byte_writer.h"
#include "core/boundary/call_layer.h"
#include "core/boundary/shipping_operations.h"
#include "core/hardware/tests/photo_fixtures.h"
#include "platform/scoped_temp_folder.h"

#include <condition_variable>
#include <gtest/gtest.h>
#include <mutex>
#include <string>

namespace nativecore::boundary {
namespace {

namespace fixtures = hardware::testing;
using Bytes = std::vector<std::uint8_t>;

// Gives each test its own call layer and temporary folder. Arguments are encoded by the static
// helpers, sent through call, and the reply is opened by resultBytes or inspected directly when an
// error is expected.
class PhotoOperationsTest : public ::testing::Test {
  protected:
    // Makes a posted call blocking: the callback stores the decoded reply under the mutex, and the
    // test thread sleeps until it is there. The wait has no time limit, so an operation without a
    // reply would hang the test.
    DecodedReply call(OperationNumber number, const Bytes& arguments) {
        std::mutex mutex;
        std::condition_variable arrived;
        std::optional<DecodedReply> reply;
        layer_.post(static_cast<std::uint32_t>(number), arguments,
                    [&](std::span<const std::uint8_t> bytes) {
                        // The lock is held through notify_all; otherwise the waiter could return
                        // and destroy the local condition variable while it is still being
                        // notified.
                        std::lock_guard lock(mutex);
                        reply = decodeReply(bytes);
                        arrived.notify_all();
                    });
        std::unique_lock lock(mutex);
        // The predicate covers a reply that arrives before the wait begins, as well as spurious
        // wake-ups.
        arrived.wait(lock, [&] { return reply.has_value(); });
        return *reply;
    }

    static Bytes pathArgument(const std::filesystem::path& path) {
        ByteWriter writer;
        writer.writeText(path.string());
        return writer.take();
    }

    // The path comes first because the operation reads the text before the list.
    static Bytes pathAndMatrix(const std::filesystem::path& path, const std::vector<float>& m) {
        ByteWriter writer;
        writer.writeText(path.string());
        writer.writeF32List(m);
        return writer.take();
    }

    // A wrong outcome prints the reply's text. The closing finish makes leftover bytes behind the
    // JPEG field fail the test too.
    static Bytes resultBytes(const DecodedReply& reply) {
        EXPECT_EQ(reply.outcome, Outcome::ok) << reply.text;
        ByteReader reader(reply.result);
        Bytes bytes = reader.readBytes();
        reader.finish();
        return bytes;
    }

    std::filesystem::path write(const std::string& name, const Bytes& bytes) {
        fixtures::writeBytes(folder_.path() / name, bytes);
        return folder_.path() / name;
    }

    // Declared before the layer, so it is destroyed after it and the files outlast the layer that
    // reads them.
    platform::ScopedTempFolder folder_{"photo-operations"};
    CallLayer layer_{shippingOperations(), 2};
};

TEST_F(PhotoOperationsTest, NormalizeAnswersWithTheJpegOrTheCodecsText) {
    const Bytes compliant = fixtures::encodeCameraJpeg(fixtures::quadrantImage(96, 64));
    ByteWriter args;
    args.writeBytes(compliant);
    // This photo already satisfies the normaliser, so the same bytes must come back, not a fresh
    // encoding.
    EXPECT_EQ(resultBytes(call(OperationNumber::normalize_photo_jpeg, args.take())), compliant);

    ByteWriter turned;
    turned.writeBytes(fixtures::withExifOrientation(compliant, 6));
    const auto upright = resultBytes(call(OperationNumber::normalize_photo_jpeg, turned.take()));
    // Orientation 6 stands for a quarter turn, so the picture of 96 by 64 comes out 64 wide.
    EXPECT_EQ(fixtures::jpegFacts(upright).width, 64);

    ByteWriter gif;
    // The signature is enough for the format to be named in the error; no picture data follows it.
    gif.writeBytes(Bytes{'G', 'I', 'F', '8', '9', 'a', 0, 0});
    const DecodedReply refused = call(OperationNumber::normalize_photo_jpeg, gif.take());
    EXPECT_EQ(refused.outcome, Outcome::error);
    EXPECT_EQ(refused.text, "The image format GIF is not supported.");
}

TEST_F(PhotoOperationsTest, BlackAndWhiteAnswersWithAGreyJpeg) {
    const auto photo =
        write("p.png", fixtures::encodePng(fixtures::solidImage(8, 8, fixtures::red)));
    const auto jpeg =
        resultBytes(call(OperationNumber::black_and_white_photo_jpeg, pathArgument(photo)));
    EXPECT_TRUE(fixtures::jpegFacts(jpeg).grey);

    // This file was not written, so the operation itself must report it. The test looks for the
    // file name alone and leaves the rest of the wording open.
    const DecodedReply missing = call(OperationNumber::black_and_white_photo_jpeg,
                                      pathArgument(folder_.path() / "none.jpg"));
    EXPECT_EQ(missing.outcome, Outcome::error);
    EXPECT_NE(missing.text.find("none.jpg"), std::string::npos) << missing.text;
}

TEST_F(PhotoOperationsTest, ColorMatrixAnswersWithTheJpegOrTheCountText) {
    const auto photo = write("p.jpg", fixtures::encodeCameraJpeg(fixtures::quadrantImage(32, 16)));
    std::vector<float> identity(20, 0.0f);
    // The 20 values are four rows of five, so the diagonal entry of row r is at 5r + r: 0, 6, 12
    // and 18.
    identity[0] = identity[6] = identity[12] = identity[18] = 1.0f;
    const auto jpeg =
        resultBytes(call(OperationNumber::color_matrix_photo_jpeg, pathAndMatrix(photo, identity)));
    EXPECT_TRUE(fixtures::jpegFacts(jpeg).fullChroma);

    const DecodedReply shortMatrix = call(OperationNumber::color_matrix_photo_jpeg,
                                          pathAndMatrix(photo, std::vector<float>(19, 1.0f)));
    // Nineteen values decode well, so the operation's own count check answers, with error and not
    // failure.
    EXPECT_EQ(shortMatrix.outcome, Outcome::error);
    EXPECT_EQ(shortMatrix.text, "colour matrix needs 20 values, got 19");
}

TEST_F(PhotoOperationsTest, ArgumentsCutShortFailTheCall) {
    Bytes cut = pathArgument("/tmp/x.jpg");
    // The text's count still says 10 bytes but 9 follow, so decoding the arguments fails and the
    // outcome is failure, not error.
    cut.pop_back();
    EXPECT_EQ(call(OperationNumber::black_and_white_photo_jpeg, cut).outcome, Outcome::failure);
}

} // namespace
} // namespace nativecore::boundary
