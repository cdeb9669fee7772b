/*
 * Connects three settings operations of the hardware layer to their operation numbers. Each
 * registration reads its argument from the byte reader first and returns a body that owns the
 * value; running that body calls the hardware function and encodes what it returns. Refusals from
 * the hardware layer are translated on the way out.
 */
#include "core/boundary/setting_operations.h"

#include "core/boundary/byte_writer.h"
#include "core/hardware/installed_printers.h"
#include "core/hardware/setting_operations.h"

#include <string>

namespace nativecore::boundary {
namespace {

std::vector<std::uint8_t> boolResult(bool value) {
    ByteWriter writer;
    writer.writeBool(value);
    return writer.take();
}

std::vector<std::uint8_t> textResult(std::string_view text) {
    ByteWriter writer;
    writer.writeText(text);
    return writer.take();
}

// The operation's own refusals go back as its error texts; anything else stays an abort.
template <class Work>
auto refusalsAsErrors(Work work) {
    // Only SettingError is caught; other exceptions pass through unchanged. The return type
    // follows the work, so one helper serves both text and truth values.
    try {
        return work();
    } catch (const hardware::SettingError& error) {
        throw OperationError(error.what());
    }
}

} // namespace

void addSettingOperations(OperationRegistry& operations) {
    operations.add(OperationNumber::select_printer, CallMode::posted,
                   [](ByteReader& arguments) -> OperationBody {
                       // The name is read while the reader is at hand and then kept by value, so
                       // the body needs no reader when it runs. The inner lambda may capture by
                       // reference because refusalsAsErrors calls it before returning.
                       return [name = arguments.readText()] {
                           return textResult(refusalsAsErrors([&] {
                               return hardware::select_printer(name,
                                                               hardware::systemPrinterCatalog());
                           }));
                       };
                   });
    operations.add(OperationNumber::set_camera_mirror, CallMode::posted,
                   [](ByteReader& arguments) -> OperationBody {
                       return [enabled = arguments.readBool()] {
                           return boolResult(refusalsAsErrors(
                               [&] { return hardware::set_camera_mirror(enabled); }));
                       };
                   });
    operations.add(OperationNumber::set_studio_flash, CallMode::posted,
                   [](ByteReader& arguments) -> OperationBody {
                       return [enabled = arguments.readBool()] {
                           return boolResult(refusalsAsErrors(
                               [&] { return hardware::set_studio_flash(enabled); }));
                       };
                   });
}

} // namespace nativecore::boundary
