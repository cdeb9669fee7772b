#pragma once

#include "core/boundary/byte_reader.h"
#include "core/boundary/byte_writer.h"
#include "core/hardware/boundary_records.h"
#include "core/hardware/runtime_health_records.h"

#include <cstdint>
#include <span>
#include <vector>

// The byte form of the boundary's records: each record's fields one after another, in the order
// of their declaration in core/hardware/boundary_records.h, with no header. A record nested in
// another (the camera status of an action result, the printers of a snapshot) is laid in the
// same way where it stands.
namespace nativecore::boundary {

// RecordCodec<R>::write(writer, record) and RecordCodec<R>::read(reader) for every record R.
template <class Record>
struct RecordCodec;

#define NATIVECORE_RECORD_CODEC(Record)                                                            \
    template <>                                                                                    \
    struct RecordCodec<hardware::Record> {                                                         \
        static void write(ByteWriter& writer, const hardware::Record& record);                     \
        static hardware::Record read(ByteReader& reader);                                          \
    }

NATIVECORE_RECORD_CODEC(CameraStatus);
NATIVECORE_RECORD_CODEC(CapturedPhoto);
NATIVECORE_RECORD_CODEC(HardwareActionResult);
NATIVECORE_RECORD_CODEC(CameraPreviewFrame);
NATIVECORE_RECORD_CODEC(PrinterDevice);
NATIVECORE_RECORD_CODEC(PrinterStatus);
NATIVECORE_RECORD_CODEC(PrintJobStatus);
NATIVECORE_RECORD_CODEC(HardwareSnapshot);
NATIVECORE_RECORD_CODEC(RuntimeProcessSnapshot);
NATIVECORE_RECORD_CODEC(RuntimeProcessGroupSnapshot);
NATIVECORE_RECORD_CODEC(RuntimeHealthSnapshot);

#undef NATIVECORE_RECORD_CODEC

template <class Record>
void writeRecord(ByteWriter& writer, const Record& record) {
    RecordCodec<Record>::write(writer, record);
}

template <class Record>
Record readRecord(ByteReader& reader) {
    return RecordCodec<Record>::read(reader);
}

// One record as a whole buffer.
template <class Record>
std::vector<std::uint8_t> encodeRecord(const Record& record) {
    ByteWriter writer;
    writeRecord(writer, record);
    return writer.take();
}

// One record from a whole buffer; throws DecodeError when the buffer is cut short or goes on
// past the record.
template <class Record>
Record decodeRecord(std::span<const std::uint8_t> bytes) {
    ByteReader reader(bytes);
    Record record = readRecord<Record>(reader);
    reader.finish();
    return record;
}

} // namespace nativecore::boundary
