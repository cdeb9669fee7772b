#include "core/hardware/jpeg_row_reader.h"

#include "core/hardware/photo_error.h"

#include <csetjmp>
#include <cstdio>
#include <jpeglib.h>
#include <string>
#include <vector>

namespace nativecore::hardware {
namespace {

constexpr int maxScans = 500;

// libjpeg reports failures through these hooks; each one jumps back to the call that started
// the work, which turns the text into a PhotoError. libjpeg is C: no exception may pass it, and
// the hooks hold nothing that needs destroying when they jump.
struct ErrorHandler {
    jpeg_error_mgr manager{};
    std::jmp_buf jump{};
    char text[JMSG_LENGTH_MAX] = {};
};

[[noreturn]] void jumpBack(j_common_ptr info) {
    std::longjmp(reinterpret_cast<ErrorHandler*>(info->err)->jump, 1);
}

void onError(j_common_ptr info) {
    (*info->err->format_message)(info, reinterpret_cast<ErrorHandler*>(info->err)->text);
    jumpBack(info);
}

// A warning (negative level) means data the decoder made up or skipped: it fails the picture.
void onMessage(j_common_ptr info, int level) {
    if (level < 0) {
        onError(info);
    }
}

void onProgress(j_common_ptr info) {
    const auto* decompress = reinterpret_cast<j_decompress_ptr>(info);
    if (decompress->input_scan_number > maxScans) {
        auto* handler = reinterpret_cast<ErrorHandler*>(info->err);
        std::snprintf(handler->text, sizeof handler->text,
                      "Progressive JPEG image has more than %d scans", maxScans);
        jumpBack(info);
    }
}

} // namespace

struct JpegRowReader::Decoder {
    jpeg_decompress_struct info{};
    ErrorHandler errors;
    jpeg_progress_mgr progress{};
    bool created = false;
    bool ink = false;
    std::vector<std::uint8_t> inkRow;

    ~Decoder() {
        if (created) {
            jpeg_destroy_decompress(&info);
        }
    }
};

JpegRowReader::JpegRowReader(std::span<const std::uint8_t> jpeg, const JpegFrame& frame)
    : frame_(frame), decoder_(std::make_unique<Decoder>()) {
    Decoder& d = *decoder_;
    d.info.err = jpeg_std_error(&d.errors.manager);
    d.errors.manager.error_exit = &onError;
    d.errors.manager.emit_message = &onMessage;
    if (setjmp(d.errors.jump) != 0) {
        throw PhotoError(PhotoErrorKind::decodeFailed,
                         std::string("The JPEG could not be decoded: ") + d.errors.text);
    }
    jpeg_create_decompress(&d.info);
    d.created = true;
    d.progress.progress_monitor = &onProgress;
    d.info.progress = &d.progress;
    jpeg_mem_src(&d.info, jpeg.data(), static_cast<unsigned long>(jpeg.size()));
    jpeg_read_header(&d.info, TRUE);
    // The settings of the whole-picture decoder: accurate integer transform, smooth chroma
    // upsampling, full size.
    d.ink = frame.colours == JpegColours::ink;
    d.info.out_color_space = frame.colours == JpegColours::grey ? JCS_GRAYSCALE
                             : d.ink                            ? JCS_CMYK
                                                                : JCS_RGB;
    d.info.dct_method = JDCT_ISLOW;
    d.info.do_fancy_upsampling = TRUE;
    jpeg_start_decompress(&d.info);
    if (d.info.output_width != frame.width || d.info.output_height != frame.height) {
        throw PhotoError(PhotoErrorKind::decodeFailed,
                         "The JPEG could not be decoded: its size changed while it was read");
    }
    if (d.ink) {
        d.inkRow.resize(std::size_t{frame.width} * 4);
    }
}

JpegRowReader::~JpegRowReader() = default;

void JpegRowReader::readRows(std::span<std::uint8_t* const> rows) {
    Decoder& d = *decoder_;
    if (setjmp(d.errors.jump) != 0) {
        throw PhotoError(PhotoErrorKind::decodeFailed,
                         std::string("The JPEG could not be decoded: ") + d.errors.text);
    }
    for (std::uint8_t* row : rows) {
        JSAMPROW target = d.ink ? d.inkRow.data() : row;
        if (jpeg_read_scanlines(&d.info, &target, 1) != 1) {
            throw PhotoError(PhotoErrorKind::decodeFailed,
                             "The JPEG could not be decoded: it ends before its last row");
        }
        if (d.ink) {
            for (std::uint32_t x = 0; x < frame_.width; ++x) {
                cmykToRgb(d.inkRow.data() + std::size_t{x} * 4, row + std::size_t{x} * 3);
            }
        }
    }
}

} // namespace nativecore::hardware
