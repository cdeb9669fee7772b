#pragma once

#include <QString>

namespace mivo::cloud {

inline constexpr int kFirestoreIdLength = 20;

// A new document id as the document database makes them: 20 characters, each drawn uniformly
// from the 62 letters and digits with the system's secure generator, so that ids made on
// different booths of one account do not meet.
QString newFirestoreId();

} // namespace mivo::cloud
