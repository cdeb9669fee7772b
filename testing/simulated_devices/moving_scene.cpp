/*
 * Paints one frame of the scene for the elapsed time and encodes it as a JPEG in memory. The
 * layers go on in order: bars, disc, then the caption band, which stays readable when the disc
 * passes beneath it. The disc's place follows from the time passed in, but the caption shows the
 * wall clock, so two calls with equal arguments can give different bytes.
 */
#include "testing/simulated_devices/moving_scene.h"

#include <QBuffer>
#include <QColor>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QTime>
#include <array>
#include <cmath>

namespace mivo::simulated {

QByteArray movingSceneJpeg(QSize size, std::chrono::milliseconds at) {
    QImage image(size, QImage::Format_RGB32);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    static const std::array<QColor, 6> bars{QColor(200, 60, 60), QColor(220, 170, 50),
                                            QColor(70, 170, 80), QColor(50, 150, 190),
                                            QColor(70, 80, 190), QColor(160, 70, 170)};
    const int width = size.width();
    const int height = size.height();
    for (std::size_t index = 0; index < bars.size(); ++index) {
        // Multiplying before dividing makes each bar start where the last one ended: 640 pixels
        // give edges at 0, 106, 213 and so on up to 640.
        const int left = static_cast<int>(index) * width / static_cast<int>(bars.size());
        const int right = static_cast<int>(index + 1) * width / static_cast<int>(bars.size());
        painter.fillRect(QRect(left, 0, right - left, height), bars[index]);
    }
    // One sweep across the frame every four seconds, up and down once every three.
    const double seconds = static_cast<double>(at.count()) / 1000.0;
    const double sweep = std::fmod(seconds / 4.0, 1.0);
    const int radius = height / 5;
    // The path runs from one radius left of the frame to one radius right of it, so the jump back
    // is unseen. At 640x426 and 5 seconds, sweep is 0.25, radius 85 and x 202 - 85 = 117.
    const int x = static_cast<int>(sweep * (width + 2 * radius)) - radius;
    const int y = height / 2 + static_cast<int>(std::sin(seconds * 2.0 * M_PI / 3.0) * height / 5);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(245, 245, 240));
    painter.drawEllipse(QPoint(x, y), radius, radius);
    painter.setBrush(QColor(30, 30, 30));
    painter.drawEllipse(QPoint(x, y), radius / 3, radius / 3);

    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(std::max(12, height / 14));
    painter.setFont(font);
    painter.setPen(Qt::white);
    const QRect band(0, height - height / 8, width, height / 8);
    painter.fillRect(band, QColor(0, 0, 0, 140));
    painter.drawText(band, Qt::AlignCenter,
                     QStringLiteral("Simulated camera  ") +
                         QTime::currentTime().toString(QStringLiteral("HH:mm:ss.zzz")));
    painter.end();

    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 88);
    return jpeg;
}

} // namespace mivo::simulated
