/*
 * Registers three posted operations whose bodies each answer with one encoded record. Arguments
 * are decoded by the outer lambda before the body exists, while the shipping setups are requested
 * inside the body, at the time it runs.
 */
#include "core/boundary/print_operations.h"

#include "core/boundary/record_codec.h"
#include "core/hardware/print_job.h"
#include "core/hardware/printer_status.h"

namespace nativecore::boundary {

void addPrintOperations(OperationRegistry& operations) {
    operations.add(
        OperationNumber::print_last_photo, CallMode::posted, [](ByteReader&) -> OperationBody {
            return [] {
                return encodeRecord(hardware::print_last_photo(hardware::shippingPrintSetup()));
            };
        });
    operations.add(
        OperationNumber::print_photo, CallMode::posted, [](ByteReader& arguments) -> OperationBody {
            // The three reads must follow the encoded order: text, 32-bit number, truth value. As
            // arguments of one function call they could run in another order, so they stand as
            // separate statements and the body captures the results.
            auto path = arguments.readText();
            const auto copies = arguments.readU32();
            const bool cut = arguments.readBool();
            return [path = std::move(path), copies, cut] {
                return encodeRecord(
                    hardware::print_photo(path, copies, cut, hardware::shippingPrintSetup()));
            };
        });
    operations.add(OperationNumber::printer_status, CallMode::posted,
                   [](ByteReader&) -> OperationBody {
                       return [] {
                           return encodeRecord(hardware::printerStatusMonitor().printer_status(
                               hardware::shippingPrinterStatusSetup()));
                       };
                   });
}

} // namespace nativecore::boundary
