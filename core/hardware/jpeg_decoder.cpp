#include "core/hardware/jpeg_decoder.h"

#include "core/hardware/photo_error.h"

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

// jpeglib.h needs size_t and FILE declared before it; jerror.h needs jpeglib.h's configuration.
// clang-format off
#include <jpeglib.h>
#include <jerror.h>
// clang-format on

namespace nativecore::hardware {
namespace {

// Progressive files with absurd scan counts are refused rather than decoded for minutes.
constexpr int scanLimit = 500;

// The warnings that say the picture's data is missing or damaged: the decoder would fill the
// gap with grey or with garbage and carry on.
bool damagesThePicture(int code) {
    switch (code) {
    case JWRN_JPEG_EOF:          // the file ends early
    case JWRN_HIT_MARKER:        // a scan ends before its data is complete
    case JWRN_HUFF_BAD_CODE:     // undecodable entropy-coded data
    case JWRN_ARITH_BAD_CODE:    // the same, arithmetic coding
    case JWRN_MUST_RESYNC:       // a restart marker is missing
    case JWRN_NOT_SEQUENTIAL:    // scan parameters that contradict the frame
    case JWRN_BOGUS_PROGRESSION: // progressive scans that do not build up the picture
        return true;
    default:
        return false;
    }
}

// The decoder's error manager: errors and damaging warnings jump back to runGuarded() with the
// codec's own text; harmless warnings are dropped (the library would print them to stderr).
struct DecoderErrors {
    jpeg_error_mgr base{};
    jpeg_progress_mgr progress{};
    std::jmp_buf jump{};
    char message[JMSG_LENGTH_MAX] = {};
};

DecoderErrors& errorsOf(j_common_ptr cinfo) {
    return *reinterpret_cast<DecoderErrors*>(cinfo->err);
}

[[noreturn]] void jumpWithMessage(j_common_ptr cinfo) {
    DecoderErrors& errors = errorsOf(cinfo);
    errors.base.format_message(cinfo, errors.message);
    std::longjmp(errors.jump, 1);
}

void onError(j_common_ptr cinfo) {
    jumpWithMessage(cinfo);
}

void onMessage(j_common_ptr cinfo, int level) {
    if (level < 0) {
        ++cinfo->err->num_warnings;
        if (damagesThePicture(cinfo->err->msg_code)) {
            jumpWithMessage(cinfo);
        }
    }
}

void onOutput(j_common_ptr) {}

void onProgress(j_common_ptr cinfo) {
    if (cinfo->is_decompressor &&
        reinterpret_cast<j_decompress_ptr>(cinfo)->input_scan_number > scanLimit) {
        DecoderErrors& errors = errorsOf(cinfo);
        std::snprintf(errors.message, sizeof errors.message,
                      "Progressive JPEG image has more than %d scans", scanLimit);
        std::longjmp(errors.jump, 1);
    }
}

// One decompression of a buffer. Every libjpeg call runs inside runGuarded(), the one frame that
// longjmp returns to; it holds nothing with a destructor, so the jump skips none.
class Decompression {
  public:
    Decompression() {
        cinfo_.err = jpeg_std_error(&errors_.base);
        errors_.base.error_exit = onError;
        errors_.base.emit_message = onMessage;
        errors_.base.output_message = onOutput;
        errors_.progress.progress_monitor = onProgress;
        guarded(
            [](Decompression& d, const void*) {
                jpeg_create_decompress(&d.cinfo_);
                d.created_ = true;
            },
            nullptr, "The JPEG decoder could not start: ");
    }

    void readHeader(std::span<const std::uint8_t> jpeg) {
        guarded(
            [](Decompression& d, const void* argument) {
                const auto* bytes = static_cast<const std::span<const std::uint8_t>*>(argument);
                jpeg_mem_src(&d.cinfo_, bytes->data(), static_cast<unsigned long>(bytes->size()));
                d.cinfo_.progress = &d.errors_.progress;
                jpeg_read_header(&d.cinfo_, TRUE);
            },
            &jpeg, "The JPEG header could not be read: ");
    }

    ~Decompression() {
        if (created_) {
            jpeg_destroy_decompress(&cinfo_);
        }
    }

    Decompression(const Decompression&) = delete;
    Decompression& operator=(const Decompression&) = delete;

    JpegFrame frame() const {
        return {cinfo_.image_width, cinfo_.image_height, cinfo_.jpeg_color_space == JCS_GRAYSCALE};
    }

    RasterImage decode() {
        const bool grey = cinfo_.jpeg_color_space == JCS_GRAYSCALE;
        const bool cmyk =
            cinfo_.jpeg_color_space == JCS_CMYK || cinfo_.jpeg_color_space == JCS_YCCK;
        // Any other colour space is asked for as RGB; the library refuses what it cannot convert.
        cinfo_.out_color_space = grey ? JCS_GRAYSCALE : (cmyk ? JCS_CMYK : JCS_RGB);
        guarded([](Decompression& d, const void*) { jpeg_start_decompress(&d.cinfo_); }, nullptr,
                "The JPEG could not be decoded: ");
        RasterImage image(cinfo_.output_width, cinfo_.output_height, grey ? 1 : 3);
        rows_.resize(cinfo_.output_height);
        for (std::uint32_t y = 0; y < cinfo_.output_height; ++y) {
            rows_[y] = image.row(y);
        }
        if (cmyk) {
            // Four samples a pixel for the rows in flight only; the picture itself is RGB.
            const auto inFlight = static_cast<std::size_t>(cinfo_.rec_outbuf_height);
            inkSamples_.resize(std::size_t{cinfo_.output_width} * 4 * inFlight);
            inkRows_.resize(inFlight);
            for (std::size_t i = 0; i < inFlight; ++i) {
                inkRows_[i] = inkSamples_.data() + i * std::size_t{cinfo_.output_width} * 4;
            }
            inverted_ = cinfo_.saw_Adobe_marker != FALSE;
        }
        guarded([](Decompression& d, const void*) { d.readRows(); }, nullptr,
                "The JPEG could not be decoded: ");
        return image;
    }

  private:
    using Step = void (*)(Decompression&, const void*);

    void guarded(Step step, const void* argument, const char* context) {
        if (!runGuarded(step, argument)) {
            throw PhotoError(PhotoErrorKind::decodeFailed, std::string(context) + errors_.message);
        }
    }

    bool runGuarded(Step step, const void* argument) {
        if (setjmp(errors_.jump) != 0) {
            return false;
        }
        step(*this, argument);
        return true;
    }

    void readRows() {
        if (inkSamples_.empty()) {
            while (cinfo_.output_scanline < cinfo_.output_height) {
                jpeg_read_scanlines(&cinfo_, rows_.data() + cinfo_.output_scanline,
                                    cinfo_.output_height - cinfo_.output_scanline);
            }
        } else {
            readInkRows();
        }
        // Reads on to the end marker, so that a file cut short after its last row still fails.
        jpeg_finish_decompress(&cinfo_);
    }

    void readInkRows() {
        while (cinfo_.output_scanline < cinfo_.output_height) {
            const JDIMENSION first = cinfo_.output_scanline;
            const JDIMENSION read = jpeg_read_scanlines(&cinfo_, inkRows_.data(),
                                                        static_cast<JDIMENSION>(inkRows_.size()));
            for (JDIMENSION r = 0; r < read; ++r) {
                const std::uint8_t* from = inkRows_[r];
                std::uint8_t* to = rows_[first + r];
                for (JDIMENSION x = 0; x < cinfo_.output_width; ++x) {
                    cmykToRgb(from + std::size_t{x} * 4, to + std::size_t{x} * 3, inverted_);
                }
            }
        }
    }

    jpeg_decompress_struct cinfo_{};
    DecoderErrors errors_;
    bool created_ = false;
    bool inverted_ = false;
    std::vector<JSAMPROW> rows_;
    std::vector<JSAMPLE> inkSamples_;
    std::vector<JSAMPROW> inkRows_;
};

} // namespace

JpegFrame readJpegFrame(std::span<const std::uint8_t> jpeg) {
    Decompression decompression;
    decompression.readHeader(jpeg);
    return decompression.frame();
}

RasterImage decodeJpegPixels(std::span<const std::uint8_t> jpeg) {
    Decompression decompression;
    decompression.readHeader(jpeg);
    return decompression.decode();
}

void cmykToRgb(const std::uint8_t* cmyk, std::uint8_t* rgb, bool inverted) {
    const unsigned k = inverted ? cmyk[3] : 255u - cmyk[3];
    for (int c = 0; c < 3; ++c) {
        const unsigned value = inverted ? cmyk[c] : 255u - cmyk[c];
        // value k / 255 is never exactly a half (255 is odd): adding 127 rounds to the nearest.
        rgb[c] = static_cast<std::uint8_t>((value * k + 127u) / 255u);
    }
}

} // namespace nativecore::hardware
