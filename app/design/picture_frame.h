#pragma once

#include <QImage>
#include <QImageIOHandler>
#include <thread>

namespace mivo::design {

// The pixels one composition decodes its JPEG pictures into. A print usually
// shows several photos from one camera, all of one size; decoding each into
// the frame the previous one filled, rather than into a fresh image, spares
// the system mapping and zeroing the whole frame again for every photo
// (about 96 MB for 24 megapixels), which costs a large part of a decode.
//
// So the frame outlives the element whose picture it held, but never the
// composition: the renderer makes one per page and drops it before the page
// is encoded. It holds at most one picture's pixels at any time (a picture
// that does not fit it releases it first), so the memory a print needs stays
// that of its largest picture.
//
// A fresh frame still needs its pages mapped once, and unmapped when it goes.
// It asks for large pages, which leave the system a few hundred times fewer
// pages to map, zero and free, and a helper thread maps them while the
// decoder fills the frame from the top, so that the decoder rarely waits.
class PictureFrame {
  public:
    PictureFrame() = default;
    PictureFrame(const PictureFrame&) = delete;
    PictureFrame& operator=(const PictureFrame&) = delete;
    ~PictureFrame();

    // An RGB32 image of that size to decode into, its old pixels undefined:
    // the held frame when it has that size and nothing else still shares it,
    // else a new one, the old frame released before the new one is made. A
    // null image when there is not enough memory.
    QImage& reuse(int width, int height);

    // Waits until the pages of a fresh frame are mapped; the decoder calls
    // this when it is done, so that no work of an element outlasts it.
    void finishMapping();

    // The picture in the frame turned as Qt's reader turns it for that EXIF
    // orientation. Mirroring happens within the frame, which stays for the
    // next picture; a quarter turn needs an image of its own, and the frame is
    // released once it is made, so that no more than the two images Qt's turn
    // needs are ever held.
    QImage upright(QImageIOHandler::Transformations orientation);

    // Drops the held frame (before a picture that will not use it is decoded).
    void release();

  private:
    QImage image_;
    std::thread mapping_;
};

} // namespace mivo::design
