#pragma once

#include "app/design/photo_filter.h"

#include <QByteArray>
#include <QFutureWatcher>
#include <QHash>
#include <QImage>
#include <QObject>
#include <QRectF>
#include <optional>

class QPainter;

namespace mivo::guest {

// The guest's photo as the filter strip's thumbnails show it: its JPEG bytes decoded, upright, at
// 260 pixels wide off the UI thread, and each filter's look of it worked out once. The result
// screen rebuilds its stage on every change, so the pictures live here rather than in a tile,
// and the previous photo stays on screen until the new one is decoded. UI thread only.
class FilterThumbnails : public QObject {
    Q_OBJECT

  public:
    static constexpr int kDecodeWidth = 260;

    explicit FilterThumbnails(QObject* parent = nullptr);
    ~FilterThumbnails() override;

    // The process-wide pictures, made on first use and ended with the application.
    static FilterThumbnails& shared();

    // The photo through the filter ("original" unfiltered): the decoded picture of these bytes,
    // or, while they decode (the decode starts on the first ask), of the previous photo; none
    // before any photo was decoded or when the bytes are no picture.
    std::optional<QImage> picture(const QByteArray& jpeg, const design::PhotoFilter& filter);

    // Draws picture(...) covering the box, cropped and centred; nothing when it is none.
    void paint(QPainter& painter, const QRectF& box, const QByteArray& jpeg,
               const design::PhotoFilter& filter);

  signals:
    // A photo was decoded; thumbnails repaint.
    void decoded();

  private:
    static bool sameBytes(const QByteArray& a, const QByteArray& b);
    void startDecode(const QByteArray& jpeg);
    void dropDecode();

    QByteArray wanted_;  // the bytes asked for last
    QByteArray decoded_; // the bytes behind shown_
    std::optional<QImage> shown_;
    QHash<QString, QImage> filtered_; // by filter id, of shown_
    QFutureWatcher<std::optional<QImage>>* watcher_ = nullptr;
    QByteArray decoding_;
};

} // namespace mivo::guest
