#pragma once

#include <QByteArray>
#include <QImage>
#include <cstddef>
#include <memory>
#include <span>

namespace mivo::design {

// The image as an 8-bit RGBA PNG (colour type 6, no interlacing). The rows
// are filtered and compressed in bands on several cores at once; the bands
// join into one zlib stream, as a single-threaded encoder would have written
// it apart from the block boundaries, so every PNG reader takes it.
// Throws FormatError when the image is empty or compression fails.
QByteArray encodeRgbaPng(const QImage& image);

// Rows [top, bottom) of a page that drawing may still change.
struct RowSpan {
    int top = 0;
    int bottom = 0;
};

// The same PNG as encodeRgbaPng, of a page that is still being drawn on: a
// band whose rows nothing will draw on any more is compressed in the
// background at once, while the page's later elements are drawn, and the rest
// when `finish` is called. The bytes are those of encodeRgbaPng whatever the
// order.
//
// The page (32-bit pixels without a colour table, else FormatError) must
// outlive the encoder and keep its pixels where they are: the bands read them
// from other threads, so it is drawn on only through a painter begun on it,
// never copied and written to. Destroying the encoder waits for the bands.
class PngPageEncoder {
  public:
    explicit PngPageEncoder(const QImage& page);
    PngPageEncoder(const PngPageEncoder&) = delete;
    PngPageEncoder& operator=(const PngPageEncoder&) = delete;
    ~PngPageEncoder();

    // Starts every band that reads no row of `changing`.
    void startBandsClearOf(std::span<const RowSpan> changing);

    // Compresses what is left and joins the bands; the page is final now.
    // Throws FormatError when compression fails.
    QByteArray finish();

  private:
    struct Bands;
    void startBand(std::size_t index);

    const QImage& page_;
    std::unique_ptr<Bands> bands_;
};

} // namespace mivo::design
