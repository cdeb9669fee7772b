#pragma once

#include <QString>
#include <QStringView>

namespace mivo::storage {

// An event's folder name made from its name: lower case, accents of Latin letters folded
// ("Zimní ples 2024" gives "zimni-ples-2024", composed or decomposed alike), every run of other
// characters one "-", no hyphen at either end; "event" when nothing is left.
QString stableEventSlug(QStringView name);

// Whether a text has the form that stableEventSlug (and the unique suffixes "-2", "-3", ...)
// produce: letters a to z and digits in groups joined by single hyphens. Only such a text is ever
// joined to the events root, so no slug can name ".." or an absolute path.
bool isStoreSlug(QStringView slug);

} // namespace mivo::storage
