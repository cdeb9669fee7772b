#include "app/design/print_text.h"

#include <QFont>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QPainter>
#include <QStringList>
#include <QtDebug>

namespace mivo::design {
namespace {

// Text is laid out at this size and scaled to the size asked for, so that
// fractional sizes are honoured exactly.
constexpr int layoutPixelSize = 200;

const char* const fontFiles[] = {
    "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
    "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf",
};

// The family of the loaded font files; "DejaVu Sans" as asked by name when a
// file cannot be loaded.
QString printFontFamily() {
    static const QString family = [] {
        QString loaded;
        for (const char* file : fontFiles) {
            const int id = QFontDatabase::addApplicationFont(QString::fromUtf8(file));
            const QStringList families = QFontDatabase::applicationFontFamilies(id);
            if (id < 0 || families.isEmpty()) {
                qWarning("print font %s could not be loaded; the system's match is used", file);
                continue;
            }
            loaded = families.front();
        }
        return loaded.isEmpty() ? QStringLiteral("DejaVu Sans") : loaded;
    }();
    return family;
}

} // namespace

void drawCentredText(QPainter& painter, const QString& text, double pixelSize, int weight,
                     const QColor& color) {
    if (text.isEmpty() || !(pixelSize > 0)) {
        return;
    }
    QFont font(printFontFamily());
    font.setPixelSize(layoutPixelSize);
    font.setWeight(static_cast<QFont::Weight>(weight));
    font.setHintingPreference(QFont::PreferNoHinting);
    font.setKerning(true);
    const QFontMetricsF metrics(font);
    const double advance = metrics.horizontalAdvance(text);
    const double lineHeight = metrics.ascent() + metrics.descent();

    painter.save();
    const double scale = pixelSize / layoutPixelSize;
    painter.scale(scale, scale);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    painter.setLayoutDirection(Qt::LeftToRight);
    painter.setFont(font);
    painter.setPen(color);
    painter.drawText(QPointF(-advance / 2, -lineHeight / 2 + metrics.ascent()), text);
    painter.restore();
}

} // namespace mivo::design
