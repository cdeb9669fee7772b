/*
 * Turns records into bytes and back through pairs of straight field sequences. The bytes carry no
 * field names or type marks, so write and read agree only by visiting the same fields, with the
 * same types, in the same order; a field added to one belongs at the same place in the other.
 * Nested records and record lists go back through writeRecord and readRecord, so a change to
 * CameraStatus or PrinterDevice also changes the bytes of the records that hold them.
 */
#include "core/boundary/record_codec.h"

namespace nativecore::boundary {

using namespace nativecore::hardware;

// The flags come first, one byte each: a camera that is detected and connected but not previewing
// begins 1, 1, 0. Two flags swapped on one side would still decode without an error, just with the
// wrong meaning.
void RecordCodec<CameraStatus>::write(ByteWriter& writer, const CameraStatus& record) {
    writer.writeBool(record.detected);
    writer.writeBool(record.connected);
    writer.writeBool(record.previewing);
    writer.writeText(record.name);
    writer.writeText(record.code);
    writer.writeText(record.detail);
    writer.writeText(record.message);
}

// The fields are filled by separate statements, so the reads happen in the written order. When a
// read throws, the half-filled record is dropped and the caller gets none.
CameraStatus RecordCodec<CameraStatus>::read(ByteReader& reader) {
    CameraStatus record;
    record.detected = reader.readBool();
    record.connected = reader.readBool();
    record.previewing = reader.readBool();
    record.name = reader.readText();
    record.code = reader.readText();
    record.detail = reader.readText();
    record.message = reader.readText();
    return record;
}

void RecordCodec<CapturedPhoto>::write(ByteWriter& writer, const CapturedPhoto& record) {
    writer.writeText(record.path);
    // The image is sent with its byte count, so zero bytes inside it are ordinary data and
    // mime_type starts right behind its last byte.
    writer.writeBytes(record.jpeg_bytes);
    writer.writeText(record.mime_type);
}

CapturedPhoto RecordCodec<CapturedPhoto>::read(ByteReader& reader) {
    CapturedPhoto record;
    record.path = reader.readText();
    record.jpeg_bytes = reader.readBytes();
    record.mime_type = reader.readText();
    return record;
}

void RecordCodec<HardwareActionResult>::write(ByteWriter& writer,
                                              const HardwareActionResult& record) {
    writer.writeBool(record.ok);
    writer.writeText(record.code);
    writer.writeText(record.detail);
    writer.writeText(record.message);
    // The camera has no presence byte: it is written for failed actions as well, and the reader
    // expects it there.
    writeRecord(writer, record.camera);
    // Without a photo this adds a single 0 byte; with one it adds 1 and then the photo's three
    // fields.
    writer.writeOptional(record.photo, writeRecord<CapturedPhoto>);
}

HardwareActionResult RecordCodec<HardwareActionResult>::read(ByteReader& reader) {
    HardwareActionResult record;
    record.ok = reader.readBool();
    record.code = reader.readText();
    record.detail = reader.readText();
    record.message = reader.readText();
    record.camera = readRecord<CameraStatus>(reader);
    // The presence byte decides whether a photo is read; a 0 leaves the field empty and ends the
    // record.
    record.photo = reader.readOptional(readRecord<CapturedPhoto>);
    return record;
}

void RecordCodec<CameraPreviewFrame>::write(ByteWriter& writer, const CameraPreviewFrame& record) {
    writer.writeBytes(record.jpeg_bytes);
    writer.writeText(record.mime_type);
    // Width goes before height. Both are 32-bit numbers, so a swap would pass the decoder
    // unnoticed; 640 by 0 is sent as 80 02 00 00 00 00 00 00.
    writer.writeU32(record.width);
    writer.writeU32(record.height);
}

CameraPreviewFrame RecordCodec<CameraPreviewFrame>::read(ByteReader& reader) {
    CameraPreviewFrame record;
    record.jpeg_bytes = reader.readBytes();
    record.mime_type = reader.readText();
    record.width = reader.readU32();
    record.height = reader.readU32();
    return record;
}

void RecordCodec<PrinterDevice>::write(ByteWriter& writer, const PrinterDevice& record) {
    writer.writeText(record.name);
    writer.writeText(record.driver);
    writer.writeText(record.port);
    // The flag closes the record, so in a printer list the next device's name follows it directly.
    writer.writeBool(record.selected);
}

PrinterDevice RecordCodec<PrinterDevice>::read(ByteReader& reader) {
    PrinterDevice record;
    record.name = reader.readText();
    record.driver = reader.readText();
    record.port = reader.readText();
    record.selected = reader.readBool();
    return record;
}

// Begins with the printer's name and then four flags. The two optional numbers make the later
// offsets vary, so the record can be read only from front to back.
void RecordCodec<PrinterStatus>::write(ByteWriter& writer, const PrinterStatus& record) {
    writer.writeText(record.printer_name);
    writer.writeBool(record.online);
    writer.writeBool(record.ready);
    writer.writeBool(record.paper_out);
    writer.writeBool(record.has_error);
    // Absent and zero stay distinct: an absent value is one 0 byte, while zero is a 1 followed by
    // four 0 bytes. The lambda adapts the member function to the callback that writeOptional
    // takes.
    writer.writeOptional(record.media_remaining,
                         [](ByteWriter& w, std::uint32_t value) { w.writeU32(value); });
    writer.writeText(record.media_type);
    // This counter is 64 bits wide, so it takes nine bytes when present and one when absent.
    writer.writeOptional(record.lifetime_prints,
                         [](ByteWriter& w, std::uint64_t value) { w.writeU64(value); });
    writer.writeText(record.serial_number);
    writer.writeText(record.code);
    writer.writeText(record.detail);
    writer.writeText(record.message);
}

PrinterStatus RecordCodec<PrinterStatus>::read(ByteReader& reader) {
    PrinterStatus record;
    record.printer_name = reader.readText();
    record.online = reader.readBool();
    record.ready = reader.readBool();
    record.paper_out = reader.readBool();
    record.has_error = reader.readBool();
    // The width must match the writer's. Reading 64 bits here would swallow four bytes of
    // media_type and shift the fields behind it.
    record.media_remaining = reader.readOptional([](ByteReader& r) { return r.readU32(); });
    record.media_type = reader.readText();
    record.lifetime_prints = reader.readOptional([](ByteReader& r) { return r.readU64(); });
    record.serial_number = reader.readText();
    record.code = reader.readText();
    record.detail = reader.readText();
    record.message = reader.readText();
    return record;
}

// The flag comes before the printer's name here, while PrinterStatus starts with the name; the two
// layouts are not interchangeable.
void RecordCodec<PrintJobStatus>::write(ByteWriter& writer, const PrintJobStatus& record) {
    writer.writeBool(record.ok);
    writer.writeText(record.printer_name);
    writer.writeText(record.code);
    writer.writeText(record.detail);
    writer.writeText(record.message);
}

PrintJobStatus RecordCodec<PrintJobStatus>::read(ByteReader& reader) {
    PrintJobStatus record;
    record.ok = reader.readBool();
    record.printer_name = reader.readText();
    record.code = reader.readText();
    record.detail = reader.readText();
    record.message = reader.readText();
    return record;
}

// The camera and the printer list have variable length, so the settings behind them have no fixed
// offset.
void RecordCodec<HardwareSnapshot>::write(ByteWriter& writer, const HardwareSnapshot& record) {
    writeRecord(writer, record.camera);
    // An empty list is a count of zero, four 0 bytes, and selected_printer follows at once.
    writer.writeList(std::span<const PrinterDevice>(record.printers), writeRecord<PrinterDevice>);
    writer.writeText(record.selected_printer);
    writer.writeBool(record.printer_supports_cut);
    writer.writeText(record.gphoto_runtime_folder);
    writer.writeText(record.last_photo_path);
    writer.writeBool(record.camera_mirrored);
    writer.writeBool(record.studio_flash);
}

HardwareSnapshot RecordCodec<HardwareSnapshot>::read(ByteReader& reader) {
    HardwareSnapshot record;
    record.camera = readRecord<CameraStatus>(reader);
    // Reads the count and then that many devices, leaving the reader at selected_printer.
    record.printers = reader.readList(readRecord<PrinterDevice>);
    record.selected_printer = reader.readText();
    record.printer_supports_cut = reader.readBool();
    record.gphoto_runtime_folder = reader.readText();
    record.last_photo_path = reader.readText();
    record.camera_mirrored = reader.readBool();
    record.studio_flash = reader.readBool();
    return record;
}

void RecordCodec<RuntimeProcessSnapshot>::write(ByteWriter& writer,
                                                const RuntimeProcessSnapshot& record) {
    writer.writeU32(record.pid);
    // The presence byte moves what follows: the name's count starts at offset 5 without a parent
    // and at offset 9 with one.
    writer.writeOptional(record.parent_pid,
                         [](ByteWriter& w, std::uint32_t value) { w.writeU32(value); });
    writer.writeText(record.name);
    writer.writeF32(record.cpu_percent);
    writer.writeU64(record.memory_bytes);
    writer.writeU64(record.run_seconds);
}

RuntimeProcessSnapshot RecordCodec<RuntimeProcessSnapshot>::read(ByteReader& reader) {
    RuntimeProcessSnapshot record;
    record.pid = reader.readU32();
    // A missing parent stays an empty optional and is not turned into process number 0.
    record.parent_pid = reader.readOptional([](ByteReader& r) { return r.readU32(); });
    record.name = reader.readText();
    record.cpu_percent = reader.readF32();
    record.memory_bytes = reader.readU64();
    record.run_seconds = reader.readU64();
    return record;
}

// A group carries a process count in place of process numbers, and its name comes first, unlike in
// a single process record.
void RecordCodec<RuntimeProcessGroupSnapshot>::write(ByteWriter& writer,
                                                     const RuntimeProcessGroupSnapshot& record) {
    writer.writeText(record.name);
    writer.writeU32(record.count);
    writer.writeF32(record.cpu_percent);
    writer.writeU64(record.memory_bytes);
}

RuntimeProcessGroupSnapshot RecordCodec<RuntimeProcessGroupSnapshot>::read(ByteReader& reader) {
    RuntimeProcessGroupSnapshot record;
    record.name = reader.readText();
    record.count = reader.readU32();
    record.cpu_percent = reader.readF32();
    record.memory_bytes = reader.readU64();
    return record;
}

void RecordCodec<RuntimeHealthSnapshot>::write(ByteWriter& writer,
                                               const RuntimeHealthSnapshot& record) {
    writer.writeF32(record.system_cpu_percent);
    writer.writeU64(record.total_memory_bytes);
    writer.writeU64(record.available_memory_bytes);
    writer.writeU64(record.page_file_total_bytes);
    writer.writeU64(record.page_file_used_bytes);
    // The process is laid in place without a presence byte, so a snapshot carries one even when
    // both lists are empty.
    writeRecord(writer, record.app_process);
    // The two lists stand back to back, each with its own count. With no descendants, a count of
    // zero is still sent, and the groups' count comes right after it.
    writer.writeList(std::span<const RuntimeProcessSnapshot>(record.descendants),
                     writeRecord<RuntimeProcessSnapshot>);
    writer.writeList(std::span<const RuntimeProcessGroupSnapshot>(record.largest_groups),
                     writeRecord<RuntimeProcessGroupSnapshot>);
}

RuntimeHealthSnapshot RecordCodec<RuntimeHealthSnapshot>::read(ByteReader& reader) {
    RuntimeHealthSnapshot record;
    record.system_cpu_percent = reader.readF32();
    record.total_memory_bytes = reader.readU64();
    record.available_memory_bytes = reader.readU64();
    record.page_file_total_bytes = reader.readU64();
    record.page_file_used_bytes = reader.readU64();
    record.app_process = readRecord<RuntimeProcessSnapshot>(reader);
    // The element types differ in layout, so these two reads must keep the writer's order;
    // swapped, process numbers would be taken for name lengths.
    record.descendants = reader.readList(readRecord<RuntimeProcessSnapshot>);
    record.largest_groups = reader.readList(readRecord<RuntimeProcessGroupSnapshot>);
    return record;
}

} // namespace nativecore::boundary
