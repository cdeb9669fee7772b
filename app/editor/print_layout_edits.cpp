/*
 * Computes the layout editor's edits: a change to a page or an element comes back as a new value
 * built with copyWith or from copied fields, and the one passed in stays as it was. The makers of
 * new elements only read the page for its size, photo numbers and element count, and withAppended
 * then puts their result on a page. Elements are matched by id throughout, and an id that isn't on
 * the page leads to an unchanged page or an empty optional rather than an error. List order is
 * what counts for stacking in the end, because normalizePrintLayout later renumbers zIndex from
 * it.
 */
#include "app/editor/print_layout_edits.h"

#include "app/editor/canvas_geometry.h"

#include <QRandomGenerator>
#include <algorithm>
#include <chrono>
#include <cmath>

namespace mivo::editor {
namespace {

using design::PrintLayout;
using design::PrintLayoutElement;
using design::PrintLayoutElementType;

// The same value as kMinSide in the normalising step. If this one were smaller, a QR resized down
// to it would grow again when the page is normalised.
constexpr double kMinEditSide = 40;
constexpr double kDuplicateOffset = 40;

// Brings an angle into [0, 360). fmod keeps the sign of its first argument, so a negative
// remainder needs one more turn: -90 gives 270, -450 gives -90 and then 270, and 720 gives 0.
double normalisedDegrees(double degrees) {
    const double turned = std::fmod(degrees, 360.0);
    const double positive = turned < 0 ? turned + 360.0 : turned;
    // fmod of a value just below 0 can round up to 360 itself.
    return positive >= 360.0 ? 0.0 : positive;
}

// Sets only the fields that all element kinds share; the rest keep the defaults of Fields, and
// callers add what their kind needs through copyWith.
PrintLayoutElement elementOf(PrintLayoutElementType type, QString id, QRectF box, double zIndex) {
    PrintLayoutElement::Fields fields;
    fields.id = std::move(id);
    fields.type = type;
    fields.x = box.x();
    fields.y = box.y();
    fields.width = box.width();
    fields.height = box.height();
    fields.zIndex = std::int64_t(zIndex);
    return PrintLayoutElement(std::move(fields));
}

// The result points into the page's own element list, so it must not be used after the page is
// gone. If two elements share an id, the first one is returned.
const PrintLayoutElement* find(const PrintLayout& page, const QString& id) {
    for (const PrintLayoutElement& element : page.elements()) {
        if (element.id() == id) {
            return &element;
        }
    }
    return nullptr;
}

} // namespace

QString newLayoutElementId(PrintLayoutElementType type) {
    const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(
                            std::chrono::system_clock::now().time_since_epoch())
                            .count();
    // A generator seeded by the system: ids made within one microsecond (the copies of one
    // duplication) must still differ.
    return QStringLiteral("%1-%2-%3")
        .arg(design::elementTypeName(type))
        .arg(qint64(micros))
        .arg(QRandomGenerator::global()->bounded(9999));
}

PrintLayoutElement newPhotoElement(const PrintLayout& page, QString id) {
    // Taking back() as the largest number relies on the list being in ascending order. Gaps are
    // not filled: with 1 and 3 in use, the new slot gets 4.
    const std::vector<std::int64_t> inUse = page.requiredPhotoNumbers();
    const std::int64_t number = inUse.empty() ? 1 : inUse.back() + 1;
    const double w = page.width();
    const double h = page.height();
    // On a 1200 by 1800 page this is a box of 480 by 720 at (360, 540). The element count serves
    // as zIndex because that is the index the element gets once it is appended.
    return elementOf(PrintLayoutElementType::photo, std::move(id),
                     QRectF((w - 0.4 * w) / 2, (h - 0.4 * h) / 2, 0.4 * w, 0.4 * h),
                     double(page.elements().size()))
        .copyWith({.photoNumber = number});
}

PrintLayoutElement newImageElement(const PrintLayout& page, QString id, QString path) {
    const double w = page.width();
    const double h = page.height();
    // On a 1200 by 1800 page this is a box of 372 by 270 at (408, 1296). The asset id is left
    // empty, so the picture is referred to by its path alone.
    return elementOf(PrintLayoutElementType::image, std::move(id),
                     QRectF(0.34 * w, 0.72 * h, 0.31 * w, 0.15 * h), double(page.elements().size()))
        .copyWith({.assetPath = std::move(path), .assetId = QString()});
}

PrintLayoutElement newQrElement(const PrintLayout& page, QString id) {
    const double w = page.width();
    const double h = page.height();
    // Measured on the smaller side so that the square fits in both orientations. At 1200 by 1800
    // the side is 216 and x is 984, which ends exactly at the right edge; at 1800 by 1200 the side
    // is again 216 and x is 1476, which ends at 1692.
    const double side = 0.18 * std::min(w, h);
    return elementOf(PrintLayoutElementType::qr, std::move(id),
                     QRectF(0.82 * w, 0.72 * h, side, side), double(page.elements().size()));
}

PrintLayout withAppended(const PrintLayout& page, std::vector<PrintLayoutElement> added) {
    std::vector<PrintLayoutElement> elements = page.elements();
    elements.insert(elements.end(), std::make_move_iterator(added.begin()),
                    std::make_move_iterator(added.end()));
    return page.copyWith({.elements = std::move(elements)});
}

// If no element has the id, the page comes back with the same elements; nothing is added.
PrintLayout withReplaced(const PrintLayout& page, const PrintLayoutElement& element) {
    std::vector<PrintLayoutElement> elements = page.elements();
    for (PrintLayoutElement& e : elements) {
        if (e.id() == element.id()) {
            e = element;
        }
    }
    return page.copyWith({.elements = std::move(elements)});
}

PrintLayout withoutIds(const PrintLayout& page, const QSet<QString>& ids) {
    std::vector<PrintLayoutElement> elements;
    for (const PrintLayoutElement& e : page.elements()) {
        if (!ids.contains(e.id())) {
            elements.push_back(e);
        }
    }
    return page.copyWith({.elements = std::move(elements)});
}

// Starts from all the fields, so whatever isn't set below carries over, including rotation, zIndex
// and the photo number: a copied photo slot shows the same photo as its source. The offset runs
// along the page's axes even when the element is rotated.
PrintLayoutElement duplicateOf(const PrintLayoutElement& element, QString id) {
    PrintLayoutElement::Fields fields = element.fields();
    fields.id = std::move(id);
    fields.x += kDuplicateOffset;
    fields.y += kDuplicateOffset;
    return PrintLayoutElement(std::move(fields));
}

std::optional<PrintLayout> withOrderChanged(const PrintLayout& page, const QString& id, int delta) {
    std::vector<PrintLayoutElement> elements = page.elements();
    const auto found = std::find_if(elements.begin(), elements.end(),
                                    [&](const PrintLayoutElement& e) { return e.id() == id; });
    if (found == elements.end()) {
        return std::nullopt;
    }
    const auto from = std::distance(elements.begin(), found);
    // The index the element has in the finished list. A delta of 0 passes the range check and
    // returns a page in the same order, not an empty optional.
    const auto to = from + delta;
    if (to < 0 || to >= std::ssize(elements)) {
        return std::nullopt;
    }
    // Taken out before the erase, which shifts the later elements down by one. Because of that
    // shift, inserting at the target index is right in both directions: in A B C D, moving B by 2
    // leaves A C D, and inserting at 3 gives A C D B.
    PrintLayoutElement moving = elements[std::size_t(from)];
    elements.erase(elements.begin() + from);
    elements.insert(elements.begin() + to, std::move(moving));
    return page.copyWith({.elements = std::move(elements)});
}

std::optional<PrintLayout> withOrientation(const PrintLayout& page, bool portrait) {
    const double targetWidth = portrait ? 1200 : 1800;
    const double targetHeight = portrait ? 1800 : 1200;
    if (page.width() == targetWidth && page.height() == targetHeight) {
        return std::nullopt;
    }
    // The axes scale separately, so shapes stretch: from 1200 by 1800 to 1800 by 1200 the factors
    // are 1.5 and 2/3, and a QR of 216 by 216 becomes 324 by 144. Normalising then squares it to
    // 324. Rotation is not touched.
    const double sx = targetWidth / page.width();
    const double sy = targetHeight / page.height();
    std::vector<PrintLayoutElement> elements;
    for (const PrintLayoutElement& e : page.elements()) {
        elements.push_back(e.copyWith({.x = e.x() * sx,
                                       .y = e.y() * sy,
                                       .width = e.width() * sx,
                                       .height = e.height() * sy}));
    }
    return page.copyWith(
        {.width = targetWidth, .height = targetHeight, .elements = std::move(elements)});
}

PrintLayoutElement movedBy(const PrintLayoutElement& element, QPointF delta) {
    return element.copyWith({.x = element.x() + delta.x(), .y = element.y() + delta.y()});
}

PrintLayoutElement resizedBy(const PrintLayoutElement& element, QPointF delta) {
    const double width = element.width() + delta.x();
    const double height = element.height() + delta.y();
    if (element.type() == PrintLayoutElementType::qr) {
        // The larger side wins, so a QR only shrinks when both sides do: 100 by 100 dragged by
        // (30, -20) becomes 130, and dragged by (-30, -10) becomes 90.
        const double side = std::max({width, height, kMinEditSide});
        return element.copyWith({.width = side, .height = side});
    }
    return element.copyWith(
        {.width = std::max(width, kMinEditSide), .height = std::max(height, kMinEditSide)});
}

// From 350 to 10 the difference of -340 normalises to 20; from 10 to 350 it is 340, which becomes
// -20. An exact half turn comes out as +180 either way.
double rotationDelta(double from, double to) {
    const double d = normalisedDegrees(to - from);
    return d > 180 ? d - 360 : d;
}

PrintLayout rotated(const PrintLayout& page, const QSet<QString>& active,
                    const QString& referenceId, double angle) {
    const PrintLayoutElement* reference = find(page, referenceId);
    if (!reference) {
        return page;
    }
    // Worked out once from the reference's rotation before the edit and applied to all active
    // elements, so their angles relative to one another stay the same.
    const double delta = rotationDelta(reference->rotation(), angle);
    std::vector<PrintLayoutElement> elements = page.elements();
    // The position stays as it is, since x and y describe the box before rotation and its centre
    // doesn't move. An empty selection also ends up here and changes nothing.
    if (active.size() <= 1) {
        for (PrintLayoutElement& e : elements) {
            if (active.contains(e.id())) {
                e = e.copyWith({.rotation = normalisedDegrees(e.rotation() + delta)});
            }
        }
        return page.copyWith({.elements = std::move(elements)});
    }
    // Collected in full before any element moves; a centre worked out along the way would drift
    // and pull the group apart.
    std::vector<std::pair<QRectF, double>> boxes;
    for (const PrintLayoutElement& e : elements) {
        if (active.contains(e.id())) {
            boxes.emplace_back(QRectF(e.x(), e.y(), e.width(), e.height()), e.rotation());
        }
    }
    const QPointF centre = boundsOfRotatedRects(boxes).center();
    for (PrintLayoutElement& e : elements) {
        if (!active.contains(e.id())) {
            continue;
        }
        // The element's centre travels round the group's centre, and half the size is then taken
        // off to get back to the corner. With the group centred at (500, 500), a 100 by 50 box at
        // (550, 475) has its centre at (600, 500); a turn of 180 puts that at (400, 500) and the
        // corner at (350, 475).
        const QPointF turned =
            rotatePoint(QPointF(e.x() + e.width() / 2, e.y() + e.height() / 2), centre, delta);
        e = e.copyWith({.x = turned.x() - e.width() / 2,
                        .y = turned.y() - e.height() / 2,
                        .rotation = normalisedDegrees(e.rotation() + delta)});
    }
    return page.copyWith({.elements = std::move(elements)});
}

// Switching on a number already listed leaves the list alone, so no duplicate arises; switching
// off removes all its occurrences. A new number goes to the end, so the list is in the order of
// switching, not sorted.
PrintLayout withPhotoAi(const PrintLayout& page, std::int64_t n, bool on) {
    std::vector<std::int64_t> numbers = page.aiPhotoNumbers();
    const bool present = std::find(numbers.begin(), numbers.end(), n) != numbers.end();
    if (!on) {
        std::erase(numbers, n);
    } else if (!present) {
        numbers.push_back(n);
    }
    return page.copyWith({.aiPhotoNumbers = std::move(numbers)});
}

design::PhotoStyle photoStyleOf(const PrintLayout& page, std::int64_t n) {
    const design::PhotoStyle* style = page.photoStyles().find(n);
    return style ? *style : design::PhotoStyle();
}

} // namespace mivo::editor
