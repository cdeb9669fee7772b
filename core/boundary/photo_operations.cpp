/*
 * Registers three posted image operations in two stages: the outer lambda decodes the arguments
 * from the reader, and the body it returns does the image work when it is run. The body owns the
 * decoded values, so it needs nothing from the reader by then. jpegResult wraps that work and
 * shapes its outcome into the reply.
 */
#include "core/boundary/photo_operations.h"

#include "core/boundary/byte_writer.h"
#include "core/hardware/color_filters.h"
#include "core/hardware/photo_error.h"
#include "core/hardware/photo_normalizer.h"

namespace nativecore::boundary {
namespace {

// A photo operation's JPEG as a byte buffer, or its error's display text as the call's error.
template <typename Work>
std::vector<std::uint8_t> jpegResult(Work&& work) {
    std::vector<std::uint8_t> jpeg;
    try {
        jpeg = work();
    } catch (const hardware::PhotoError& error) {
        // Other exception types are not caught here and leave the body unchanged.
        throw OperationError(error.what());
    }
    ByteWriter writer;
    // The JPEG travels as a byte field with its count, not as a bare buffer, so the receiver reads
    // it with readBytes.
    writer.writeBytes(jpeg);
    return writer.take();
}

} // namespace

void addPhotoOperations(OperationRegistry& operations) {
    operations.add(OperationNumber::black_and_white_photo_jpeg, CallMode::posted,
                   [](ByteReader& arguments) -> OperationBody {
                       return [path = arguments.readText()] {
                           return jpegResult([&] { return hardware::blackAndWhiteJpeg(path); });
                       };
                   });
    operations.add(OperationNumber::color_matrix_photo_jpeg, CallMode::posted,
                   [](ByteReader& arguments) -> OperationBody {
                       // Separate statements fix the order of the reads, path before matrix. The
                       // number of values is left to the body, which answers 19 of them with an
                       // error text.
                       auto path = arguments.readText();
                       auto matrix = arguments.readF32List();
                       return [path = std::move(path), matrix = std::move(matrix)] {
                           return jpegResult(
                               [&] { return hardware::applyColorMatrix(path, matrix); });
                       };
                   });
    operations.add(OperationNumber::normalize_photo_jpeg, CallMode::posted,
                   [](ByteReader& arguments) -> OperationBody {
                       // The body runs once; it hands the buffer over to the normaliser.
                       return [bytes = arguments.readBytes()]() mutable {
                           // The lambda is mutable because a const capture could not give its
                           // buffer away here.
                           return jpegResult(
                               [&] { return hardware::normalizeJpegBytes(std::move(bytes)); });
                       };
                   });
}

} // namespace nativecore::boundary
