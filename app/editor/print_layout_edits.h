#pragma once

#include "app/design/print_layout.h"

#include <QPointF>
#include <QSet>
#include <QString>
#include <optional>

namespace mivo::editor {

// The print layout editor's edits as plain functions of the page, so that each rule reads in one
// place and the panel only chooses which to run. Nothing here normalises: the panel reports
// every result through normalizePrintLayout.

// "<type>-<microseconds since the epoch>-<0..9998>".
QString newLayoutElementId(design::PrintLayoutElementType type);

// A photo slot for the next photo number (one above the largest in use, else 1), centred,
// 40 % of the page each way.
design::PrintLayoutElement newPhotoElement(const design::PrintLayout& page, QString id);
// A picture low in the middle of the page.
design::PrintLayoutElement newImageElement(const design::PrintLayout& page, QString id,
                                           QString path);
// A square of 18 % of the page's smaller side, near the bottom-right corner.
design::PrintLayoutElement newQrElement(const design::PrintLayout& page, QString id);

design::PrintLayout withAppended(const design::PrintLayout& page,
                                 std::vector<design::PrintLayoutElement> added);
// Every element with the given element's id replaced by it.
design::PrintLayout withReplaced(const design::PrintLayout& page,
                                 const design::PrintLayoutElement& element);
design::PrintLayout withoutIds(const design::PrintLayout& page, const QSet<QString>& ids);

// The copy of an element 40 to the right and 40 down under a new id.
design::PrintLayoutElement duplicateOf(const design::PrintLayoutElement& element, QString id);

// The element with the id moved by delta places in the list; none when it would leave the list
// or no element has the id.
std::optional<design::PrintLayout> withOrderChanged(const design::PrintLayout& page,
                                                    const QString& id, int delta);
// The page turned to 1200 by 1800 (portrait) or 1800 by 1200, every element scaled with it;
// none when it has that size already.
std::optional<design::PrintLayout> withOrientation(const design::PrintLayout& page, bool portrait);

design::PrintLayoutElement movedBy(const design::PrintLayoutElement& element, QPointF delta);
// QR elements stay square at the larger of the new sides; no side below 40.
design::PrintLayoutElement resizedBy(const design::PrintLayoutElement& element, QPointF delta);

// The shortest turn from one angle to another, in (-180, 180].
double rotationDelta(double from, double to);
// Turns the active elements so that the reference element reaches the angle: one element about
// its own centre, a group rigidly about the centre of its rotated bounds.
design::PrintLayout rotated(const design::PrintLayout& page, const QSet<QString>& active,
                            const QString& referenceId, double angle);

// The page with n added to or removed from its AI photo numbers.
design::PrintLayout withPhotoAi(const design::PrintLayout& page, std::int64_t n, bool on);
// The page's style of photo n, or the empty style.
design::PhotoStyle photoStyleOf(const design::PrintLayout& page, std::int64_t n);

} // namespace mivo::editor
