/*
 * Connects the camera functions of the hardware layer to the operation registry, all as posted
 * operations. Each registration supplies a decoder that takes the arguments from the reader and
 * returns a body; the body later calls the hardware function with the booth's setup and encodes
 * what it answers. Operations without arguments share addPlain, while the two that take some read
 * them in their own decoders. Results travel as text, as a record, as an optional record or as no
 * bytes at all.
 */
#include "core/boundary/camera_operations.h"

#include "core/boundary/record_codec.h"
#include "core/hardware/camera_operations.h"

#include <utility>

namespace nativecore::boundary {

namespace {

using hardware::CameraOperationsSetup;

std::vector<std::uint8_t> encodeText(std::string_view text) {
    ByteWriter writer;
    writer.writeText(text);
    return writer.take();
}

// An operation without arguments: run gets the booth's setup and answers the encoded result.
template <typename Run>
void addPlain(OperationRegistry& operations, OperationNumber number, Run run) {
    operations.add(number, CallMode::posted, [run](ByteReader&) -> OperationBody {
        // The setup is fetched when the body runs, not at registration or decoding, so registering
        // operations does not touch it. The callable is copied into each body, which lets one
        // registration serve repeated calls.
        return [run] { return run(CameraOperationsSetup::booth()); };
    });
}

} // namespace

void addCameraOperations(OperationRegistry& operations) {
    addPlain(operations, OperationNumber::autofocus_preview,
             [](const CameraOperationsSetup& setup) {
                 hardware::autofocus_preview(setup);
                 // No bytes means success without a result; a problem can be reported only by an
                 // exception.
                 return std::vector<std::uint8_t>{};
             });
    addPlain(operations, OperationNumber::camera_driver_status,
             [](const CameraOperationsSetup& setup) {
                 return encodeText(hardware::camera_driver_status(setup));
             });
    addPlain(operations, OperationNumber::capture_stage, [](const CameraOperationsSetup& setup) {
        return encodeText(hardware::capture_stage(setup));
    });
    addPlain(operations, OperationNumber::connect_camera, [](const CameraOperationsSetup& setup) {
        return encodeRecord(hardware::connect_camera(setup));
    });
    addPlain(operations, OperationNumber::hardware_snapshot,
             [](const CameraOperationsSetup& setup) {
                 return encodeRecord(hardware::hardware_snapshot(setup));
             });
    addPlain(operations, OperationNumber::latest_preview_frame,
             [](const CameraOperationsSetup& setup) {
                 ByteWriter writer;
                 // There may be no frame yet, so the value is written as an optional. The record
                 // writer is passed along for encoding the frame when there is one.
                 writer.writeOptional(hardware::latest_preview_frame(setup),
                                      writeRecord<hardware::CameraPreviewFrame>);
                 return writer.take();
             });
    addPlain(operations, OperationNumber::reset_camera_usb, [](const CameraOperationsSetup& setup) {
        return encodeRecord(hardware::reset_camera_usb(setup));
    });
    addPlain(operations, OperationNumber::start_preview, [](const CameraOperationsSetup& setup) {
        return encodeRecord(hardware::start_preview(setup));
    });
    addPlain(operations, OperationNumber::stop_preview, [](const CameraOperationsSetup& setup) {
        hardware::stop_preview(setup);
        return std::vector<std::uint8_t>{};
    });
    addPlain(operations, OperationNumber::take_photo, [](const CameraOperationsSetup& setup) {
        return encodeRecord(hardware::take_photo(setup));
    });
    operations.add(OperationNumber::set_camera_driver, CallMode::posted,
                   [](ByteReader& arguments) -> OperationBody {
                       // The capture initialiser runs while decoding, so the name is read from the
                       // arguments before the body exists and the body owns its copy.
                       return [driver = arguments.readText()] {
                           return encodeRecord(
                               hardware::set_camera_driver(driver, CameraOperationsSetup::booth()));
                       };
                   });
    operations.add(OperationNumber::take_photo_to_paths, CallMode::posted,
                   [](ByteReader& arguments) -> OperationBody {
                       // Three separate statements fix the reading order: original path, final
                       // path, then the flag. The two paths have the same type, so swapping them
                       // would still decode but exchange the two files.
                       auto original = arguments.readText();
                       auto final = arguments.readText();
                       const bool blackAndWhite = arguments.readBool();
                       // Both paths are moved into the body, since the locals are gone by the time
                       // it runs.
                       return [original = std::move(original), final = std::move(final),
                               blackAndWhite] {
                           return encodeRecord(hardware::take_photo_to_paths(
                               original, final, blackAndWhite, CameraOperationsSetup::booth()));
                       };
                   });
}

} // namespace nativecore::boundary
