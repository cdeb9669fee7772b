// Grabs the whole screen of the display it is started on and writes it as a PNG:
//   screen_grab OUT.png [X Y #RRGGBB]
// With a point and a colour it grabs again until that point shows the colour (at most 15 s), so
// that the image is taken after the window under test has painted.
#include <QColor>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QThread>
#include <cstdio>
#include <cstdlib>

namespace {

bool near(QColor a, QColor b) {
    return std::abs(a.red() - b.red()) <= 8 && std::abs(a.green() - b.green()) <= 8 &&
           std::abs(a.blue() - b.blue()) <= 8;
}

} // namespace

int main(int argc, char** argv) {
    QGuiApplication application(argc, argv);
    if (argc != 2 && argc != 5) {
        std::fputs("usage: screen_grab OUT.png [X Y #RRGGBB]\n", stderr);
        return 2;
    }
    QScreen* screen = QGuiApplication::primaryScreen();
    if (screen == nullptr) {
        std::fputs("screen_grab: no screen\n", stderr);
        return 1;
    }
    const QPoint point = argc == 5 ? QPoint(std::atoi(argv[2]), std::atoi(argv[3])) : QPoint();
    const QColor colour = argc == 5 ? QColor(QString::fromLatin1(argv[4])) : QColor();
    QImage image;
    QElapsedTimer waited;
    waited.start();
    do {
        image = screen->grabWindow(0).toImage().convertToFormat(QImage::Format_RGB32);
        if (!colour.isValid() || near(image.pixelColor(point), colour)) {
            break;
        }
        QThread::msleep(100);
    } while (waited.elapsed() < 15000);
    return image.save(QString::fromLocal8Bit(argv[1]), "PNG") ? 0 : 1;
}
