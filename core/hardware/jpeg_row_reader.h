#pragma once

#include "core/hardware/jpeg_decoder.h"
#include "core/hardware/raster_image.h"

#include <cstdint>
#include <memory>
#include <span>

namespace nativecore::hardware {

// A JPEG decoded a few rows at a time, top to bottom, so that a pass over the picture needs only
// the band of rows it works on rather than the whole decoded picture. The pixels are those of
// decodeJpegPixels, with its refusals: any warning fails the picture with the decoder's text,
// and progressive files with more than 500 scans are refused. Grey comes as one channel, colour
// and ink as RGB. Throws PhotoError.
class JpegRowReader final : public RowSource {
  public:
    // The caller has read the frame and checked it against the decoding limit; the bytes must
    // outlive the reader.
    JpegRowReader(std::span<const std::uint8_t> jpeg, const JpegFrame& frame);
    JpegRowReader(const JpegRowReader&) = delete;
    JpegRowReader& operator=(const JpegRowReader&) = delete;
    ~JpegRowReader() override;

    std::uint32_t width() const override { return frame_.width; }
    std::uint32_t height() const override { return frame_.height; }
    int channels() const override { return frame_.colours == JpegColours::grey ? 1 : 3; }

    // Decodes the next rows.size() rows into those rows (each width() * channels() bytes).
    void readRows(std::span<std::uint8_t* const> rows) override;

  private:
    struct Decoder;
    JpegFrame frame_;
    std::unique_ptr<Decoder> decoder_;
};

} // namespace nativecore::hardware
