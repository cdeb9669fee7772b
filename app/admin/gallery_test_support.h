/*
 * Gives the gallery tests real picture files on disk and filled-in photo records. The writers
 * return the path they were given, so a call can stand directly where localPhoto() or cloudPhoto()
 * expects a path. A failed save or open marks the running test as failed but does not stop it, and
 * the path is returned all the same.
 */
#pragma once

#include "app/storage/gallery_records.h"

#include <QColor>
#include <QFile>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QSize>
#include <QString>
#include <filesystem>
#include <gtest/gtest.h>
#include <ostream>

// Photo files and records for the gallery pieces' tests.
#ifndef MIVO_QSTRING_PRINT_TO
#define MIVO_QSTRING_PRINT_TO 1
// GoogleTest finds PrintTo through the argument's namespace, so it has to sit in the one QString
// belongs to, even when Qt is built inside a namespace. The macro above keeps a second header with
// the same guard from defining it twice.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}
QT_END_NAMESPACE
#endif

namespace mivo::admin::testing {

// A JPEG of one colour.
inline QString writePhoto(const QString& path, QSize size, QColor colour = QColor(200, 40, 60)) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    EXPECT_TRUE(image.save(path, "JPG")) << path.toStdString();
    return path;
}

// A JPEG that reads as a photo in a screenshot: a sky-to-sand gradient with a sun and a hill, in
// one of a few palettes.
inline QString writeSamplePhoto(const QString& path, QSize size, int palette = 0) {
    static const QColor skies[] = {QColor(0x4A, 0x90, 0xE2), QColor(0xF5, 0x8A, 0x5B),
                                   QColor(0x6C, 0x5B, 0xB8), QColor(0x2E, 0xB8, 0x9A)};
    // The remainder wraps large numbers, so 5 picks the second colour. A negative palette would
    // index before the array, so pass 0 or more.
    const QColor sky = skies[palette % 4];
    QImage image(size, QImage::Format_RGB32);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient gradient(0, 0, 0, size.height());
    gradient.setColorAt(0, sky.lighter(130));
    gradient.setColorAt(1, QColor(0xF4, 0xE1, 0xB5));
    painter.fillRect(image.rect(), gradient);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0xFF, 0xD5, 0x4F));
    const double side = std::min(size.width(), size.height());
    // For 600x400 the sun is centred at (420, 120) with radius 48. The hill below is centred at
    // (180, 440), under the bottom edge, so just its top from y 260 is seen.
    painter.drawEllipse(QPointF(size.width() * 0.7, size.height() * 0.3), side * 0.12, side * 0.12);
    painter.setBrush(sky.darker(160));
    painter.drawEllipse(QPointF(size.width() * 0.3, size.height() * 1.1), size.width() * 0.6,
                        size.height() * 0.45);
    // Painting has to end before the image is saved.
    painter.end();
    EXPECT_TRUE(image.save(path, "JPG")) << path.toStdString();
    return path;
}

inline QString writeFile(const QString& path, const QByteArray& bytes) {
    QFile out(path);
    EXPECT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    // The file is closed when out goes out of scope, so the bytes are written out before the
    // caller gets the path.
    out.write(bytes);
    return path;
}

// The file's modification time as the file system keeps it, to the last digit.
inline std::filesystem::file_time_type modifiedTime(const QString& path) {
    return std::filesystem::last_write_time(std::filesystem::path(path.toStdU16String()));
}
// Goes through UTF-16 so that names outside ASCII survive; a failure throws a filesystem error.
inline void setModifiedTime(const QString& path, std::filesystem::file_time_type when) {
    std::filesystem::last_write_time(std::filesystem::path(path.toStdU16String()), when);
}

// The download address stays blank, so galleryQrData() falls back to the code, and without a code
// there is no QR at all.
inline storage::GalleryPhotoRecord localPhoto(QString id, QString path, QString code = {}) {
    storage::GalleryPhotoRecord record;
    record.id = std::move(id);
    record.kind = QStringLiteral("final");
    record.path = std::move(path);
    record.mimeType = QStringLiteral("image/jpeg");
    record.uploadStatus = QStringLiteral("pending");
    record.downloadCode = std::move(code);
    record.createdAt = QDateTime(QDate(2025, 6, 1), QTime(14, 3, 7));
    return record;
}

inline storage::GalleryPhotoRecord cloudPhoto(QString id, QString code, QString thumbUrl,
                                              QString thumbPath = {}) {
    storage::GalleryPhotoRecord record;
    record.id = std::move(id);
    record.kind = QStringLiteral("remote");
    record.path = std::move(thumbPath);
    record.uploadStatus = QStringLiteral("remote");
    record.downloadCode = std::move(code);
    // Reads the code from the record, because the parameter was moved from one line earlier. The
    // address is never blank, so it wins over the code in galleryQrData().
    record.downloadUrl = QStringLiteral("https://photos.example/full/") + record.downloadCode;
    record.createdAt = QDateTime(QDate(2025, 6, 1), QTime(9, 5));
    record.isRemote = true;
    record.thumbUrl = std::move(thumbUrl);
    return record;
}

} // namespace mivo::admin::testing
