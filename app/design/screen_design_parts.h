#pragma once

#include "app/design/json.h"
#include "app/design/photo_filter.h"

#include <QString>
#include <QStringList>
#include <cstdint>
#include <vector>

// The building blocks of a guest screen design. Each is read leniently from
// one JSON object (see lenient_json.h): a missing key or a value of the wrong
// kind takes the default given beside the field, and a nested box or style
// that is no object takes all its defaults. Geometry is in design pixels on a
// 1920 by 1080 canvas; colours are "#RRGGBB" texts.
namespace mivo::design {

// x and y are the top-left corner; rotation in degrees. A missing box covers
// the whole canvas.
struct ScreenBox {
    double x = 0;
    double y = 0;
    double w = 1920;
    double h = 1080;
    std::int64_t zIndex = 0;
    double rotation = 0;

    // Unrotated rectangles that share some area; touching edges do not count.
    bool overlaps(const ScreenBox& other) const;

    static ScreenBox fromJson(const Json& object);
};

struct ScreenTextStyle {
    QString backgroundColor = QStringLiteral("#FFFFFF");
    double backgroundOpacity = 1; // 0..1
    QString textColor = QStringLiteral("#111827");
    double fontSize = 28;
    std::int64_t fontWeight = 700;
    double borderRadius = 8;

    static ScreenTextStyle fromJson(const Json& object);
};

struct BackgroundDesign {
    QString type = QStringLiteral("color"); // "color", "image" or "video"
    QString color = QStringLiteral("#000000");
    QString url;
    QString assetId;
    QString fit = QStringLiteral("cover");

    static BackgroundDesign fromJson(const Json& object);
};

// A button of a guest screen. Actions the guest screens carry out: "print",
// "show_qr", "send_email", "retake", "regenerate_ai", "done", "pay",
// "gallery"; "noop" does nothing.
struct ScreenButtonDesign {
    QString id;
    QString text;
    QString action = QStringLiteral("noop");
    ScreenBox box;
    ScreenTextStyle style;
    QString imageUrl;
    QString imageAssetId;
    bool hidden = false;
    QString icon;
    bool iconOnly = false;

    static ScreenButtonDesign fromJson(const Json& object);
    // The JSON objects of a list as buttons; other items are skipped.
    static std::vector<ScreenButtonDesign> listFromJson(const Json& list);
};

// A text, image or video that the operator adds to a screen.
struct ScreenCustomElement {
    QString id;
    QString type = QStringLiteral("text");
    QString label;
    QString text;
    QString url;
    QString assetId;
    ScreenBox box;
    ScreenTextStyle style;
    QString fit = QStringLiteral("cover");
    double opacity = 1; // 0..1
    bool hidden = false;

    static ScreenCustomElement fromJson(const Json& object);
    // The JSON objects of a list as elements; other items are skipped.
    static std::vector<ScreenCustomElement> listFromJson(const Json& list);
};

// The strip of print layouts on the welcome screen, or of AI styles on the
// style-choice screen.
struct LayoutPickerDesign {
    ScreenBox box;
    QString direction = QStringLiteral("horizontal");
    double spacing = 24;
    QString selectedColor = QStringLiteral("#2563EB");
    QString nameColor = QStringLiteral("#FFFFFF");
    QString label;
    bool hidden = false;

    static LayoutPickerDesign fromJson(const Json& object);
};

// The overlay graphic over the live preview.
struct OverlayDesign {
    QString url;
    QString assetId;
    ScreenBox box;
    double opacity = 0.55; // 0..1

    static OverlayDesign fromJson(const Json& object);
};

struct CountdownDisplayDesign {
    ScreenBox box;
    ScreenTextStyle style;
    QString hint; // the language's recording hint when the document has none

    static CountdownDisplayDesign fromJson(const Json& object, const QString& defaultHint);
};

// The strip of the event's recent results on the sharing screen.
struct RecentPhotoStripDesign {
    ScreenBox box;
    QString direction = QStringLiteral("vertical");
    double spacing = 16;
    QString selectedColor = QStringLiteral("#2563EB");
    std::int64_t maxPhotos = 50; // 1..500
    bool hidden = true;

    static RecentPhotoStripDesign fromJson(const Json& object);
};

// The strip of colour filters on the sharing screen.
struct FilterStripDesign {
    ScreenBox box;
    QString direction = QStringLiteral("vertical");
    double spacing = 12;
    QString selectedColor = QStringLiteral("#2563EB");
    QString textColor = QStringLiteral("#FFFFFF");
    QStringList filterIds = defaultFilterIds();
    bool hidden = true;

    // The filters to offer for filterIds.
    std::vector<PhotoFilter> filters() const;

    static QStringList defaultFilterIds();
    static FilterStripDesign fromJson(const Json& object);
};

} // namespace mivo::design
