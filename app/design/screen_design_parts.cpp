/*
 * Builds the typed parts of a screen design from JSON objects. Most readers make a default record
 * d and pass its fields as the fallback for each key, so the defaults are kept in the struct
 * declarations and a change there takes effect here. Nested boxes and styles go through boxAt and
 * styleAt, and lists go through recordsFromJson, which calls the record's own fromJson for each
 * object. The readers share no state, and their results depend on the arguments alone.
 */
#include "app/design/screen_design_parts.h"

#include "app/design/lenient_json.h"

#include <algorithm>

namespace mivo::design {
namespace {

using lenient::emptyObject;

// Swapping in an empty object lets ScreenBox::fromJson supply all the defaults, so a box that is
// missing or no object becomes 0, 0, 1920, 1080 without a special case.
ScreenBox boxAt(const Json& object, std::string_view key) {
    return ScreenBox::fromJson(lenient::objectAt(object, key, emptyObject()));
}

ScreenTextStyle styleAt(const Json& object, std::string_view key) {
    return ScreenTextStyle::fromJson(lenient::objectAt(object, key, emptyObject()));
}

// Keeps the order of the list but not its positions: for an object, the number 7 and another
// object, the second object ends up at index 1, not 2.
template <class Record>
std::vector<Record> recordsFromJson(const Json& list) {
    std::vector<Record> records;
    for (const Json* object : lenient::objects(list)) {
        records.push_back(Record::fromJson(*object));
    }
    return records;
}

} // namespace

bool ScreenBox::overlaps(const ScreenBox& other) const {
    // The strict comparisons are what lets boxes touch. A box at y 290 with height 86 ends at 376,
    // and against one starting at 376 the test 376 < 376 is false. The result is the same
    // whichever box is asked; rotation and zIndex play no part.
    return x < other.x + other.w && other.x < x + w && y < other.y + other.h && other.y < y + h;
}

ScreenBox ScreenBox::fromJson(const Json& object) {
    const ScreenBox d;
    // Designated initialisers must follow the order in which the struct declares its fields, here
    // and in the other readers, so reordering a struct means reordering its reader too.
    return {
        .x = lenient::number(object, "x", d.x),
        .y = lenient::number(object, "y", d.y),
        .w = lenient::number(object, "w", d.w),
        .h = lenient::number(object, "h", d.h),
        .zIndex = lenient::integer(object, "zIndex", d.zIndex),
        .rotation = lenient::number(object, "rotation", d.rotation),
    };
}

ScreenTextStyle ScreenTextStyle::fromJson(const Json& object) {
    const ScreenTextStyle d;
    return {
        .backgroundColor = lenient::text(object, "background_color", d.backgroundColor),
        .backgroundOpacity = lenient::opacity(object, "background_opacity", d.backgroundOpacity),
        .textColor = lenient::text(object, "text_color", d.textColor),
        .fontSize = lenient::number(object, "font_size", d.fontSize),
        .fontWeight = lenient::integer(object, "font_weight", d.fontWeight),
        .borderRadius = lenient::number(object, "border_radius", d.borderRadius),
    };
}

// Texts are taken as they stand. The type, colour and fit are not compared with the known values
// here, so code using the record has to cope with others.
BackgroundDesign BackgroundDesign::fromJson(const Json& object) {
    const BackgroundDesign d;
    return {
        .type = lenient::text(object, "type", d.type),
        .color = lenient::text(object, "color", d.color),
        .url = lenient::text(object, "url", d.url),
        .assetId = lenient::text(object, "asset_id", d.assetId),
        .fit = lenient::text(object, "fit", d.fit),
    };
}

// An empty object still yields a button: visible, without text, with the action "noop" and a box
// covering the whole canvas.
ScreenButtonDesign ScreenButtonDesign::fromJson(const Json& object) {
    const ScreenButtonDesign d;
    return {
        .id = lenient::text(object, "id", d.id),
        .text = lenient::text(object, "text", d.text),
        .action = lenient::text(object, "action", d.action),
        .box = boxAt(object, "box"),
        .style = styleAt(object, "style"),
        .imageUrl = lenient::text(object, "image_url", d.imageUrl),
        .imageAssetId = lenient::text(object, "image_asset_id", d.imageAssetId),
        .hidden = lenient::truth(object, "hidden", d.hidden),
        .icon = lenient::text(object, "icon", d.icon),
        .iconOnly = lenient::truth(object, "icon_only", d.iconOnly),
    };
}

std::vector<ScreenButtonDesign> ScreenButtonDesign::listFromJson(const Json& list) {
    // The template is local to this source file, so the header offers plain functions for the
    // lists instead.
    return recordsFromJson<ScreenButtonDesign>(list);
}

// The element's opacity is separate from the background_opacity inside its style; each is read
// from its own object and defaults to 1.
ScreenCustomElement ScreenCustomElement::fromJson(const Json& object) {
    const ScreenCustomElement d;
    return {
        .id = lenient::text(object, "id", d.id),
        .type = lenient::text(object, "type", d.type),
        .label = lenient::text(object, "label", d.label),
        .text = lenient::text(object, "text", d.text),
        .url = lenient::text(object, "url", d.url),
        .assetId = lenient::text(object, "asset_id", d.assetId),
        .box = boxAt(object, "box"),
        .style = styleAt(object, "style"),
        .fit = lenient::text(object, "fit", d.fit),
        .opacity = lenient::opacity(object, "opacity", d.opacity),
        .hidden = lenient::truth(object, "hidden", d.hidden),
    };
}

std::vector<ScreenCustomElement> ScreenCustomElement::listFromJson(const Json& list) {
    return recordsFromJson<ScreenCustomElement>(list);
}

// Sees the picker's object alone, so a missing name_color becomes #FFFFFF whatever the background
// is. A colour that contrasts with the screen has to be chosen where the background is known too.
LayoutPickerDesign LayoutPickerDesign::fromJson(const Json& object) {
    const LayoutPickerDesign d;
    return {
        .box = boxAt(object, "box"),
        .direction = lenient::text(object, "direction", d.direction),
        .spacing = lenient::number(object, "spacing", d.spacing),
        .selectedColor = lenient::text(object, "selected_color", d.selectedColor),
        .nameColor = lenient::text(object, "name_color", d.nameColor),
        .label = lenient::text(object, "label", d.label),
        .hidden = lenient::truth(object, "hidden", d.hidden),
    };
}

// An absent opacity gives 0.55, but a number below the range, such as -0.2, gives 0.
OverlayDesign OverlayDesign::fromJson(const Json& object) {
    const OverlayDesign d;
    return {
        .url = lenient::text(object, "url", d.url),
        .assetId = lenient::text(object, "asset_id", d.assetId),
        .box = boxAt(object, "box"),
        .opacity = lenient::opacity(object, "opacity", d.opacity),
    };
}

// Has no default record because the one fallback it needs, the hint, depends on the language and
// must come from the caller. A hint that is no text, such as 3, takes it as well.
CountdownDisplayDesign CountdownDisplayDesign::fromJson(const Json& object,
                                                        const QString& defaultHint) {
    return {
        .box = boxAt(object, "box"),
        .style = styleAt(object, "style"),
        .hint = lenient::text(object, "hint", defaultHint),
    };
}

// Limits the count after the fallback is applied: 900 becomes 500 and -4 becomes 1, while a text
// takes 50, which is already in range. The explicit clamp type lets the plain int limits go with
// the 64-bit value. A strip without a hidden flag is hidden.
RecentPhotoStripDesign RecentPhotoStripDesign::fromJson(const Json& object) {
    const RecentPhotoStripDesign d;
    return {
        .box = boxAt(object, "box"),
        .direction = lenient::text(object, "direction", d.direction),
        .spacing = lenient::number(object, "spacing", d.spacing),
        .selectedColor = lenient::text(object, "selected_color", d.selectedColor),
        .maxPhotos =
            std::clamp<std::int64_t>(lenient::integer(object, "max_photos", d.maxPhotos), 1, 500),
        .hidden = lenient::truth(object, "hidden", d.hidden),
    };
}

// Worked out anew on each call, so filterIds can keep the ids as the document gave them, unknown
// and repeated ones included.
std::vector<PhotoFilter> FilterStripDesign::filters() const {
    return photoFiltersFor(filterIds);
}

// Serves as the initial value of filterIds, and through it as the fallback in fromJson.
QStringList FilterStripDesign::defaultFilterIds() {
    return {QStringLiteral("original"), QStringLiteral("vivid"), QStringLiteral("warm"),
            QStringLiteral("cool"),     QStringLiteral("retro"), QStringLiteral("black_white")};
}

FilterStripDesign FilterStripDesign::fromJson(const Json& object) {
    const FilterStripDesign d;
    // Looked up once because its kind decides the source of the ids: a list is used even when it
    // is empty, and its items that are no text are dropped, while a value of another kind, such as
    // the text "warm", gives the six default ids.
    const Json& filters = lenient::at(object, "filters");
    return {
        .box = boxAt(object, "box"),
        .direction = lenient::text(object, "direction", d.direction),
        .spacing = lenient::number(object, "spacing", d.spacing),
        .selectedColor = lenient::text(object, "selected_color", d.selectedColor),
        .textColor = lenient::text(object, "text_color", d.textColor),
        .filterIds = filters.is_array() ? lenient::texts(filters) : d.filterIds,
        .hidden = lenient::truth(object, "hidden", d.hidden),
    };
}

} // namespace mivo::design
