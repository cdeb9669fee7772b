#pragma once

#include "app/design/json.h"

#include <QString>

// The local copy of an event's collaboration node and how the realtime stream's events change
// it. The copy is a JSON object; a path such as "state/details/eventName" names a member below
// nested objects.
namespace mivo::cloud::collaboration {

// The realtime database keeps no key more than 32 levels below its root.
inline constexpr int kMaxKeyLevels = 32;
// How deeply a stream event's JSON may nest: its data lies one level inside the event's object.
inline constexpr int kMaxEventDepth = kMaxKeyLevels + 1;

// Sets the value at the slash path (empty parts dropped; no parts changes nothing), making
// objects of whatever lies on the way; null removes the member.
void setPath(design::Json& tree, const QString& path, const design::Json& value);

// Applies one stream event ({"path", "data"}) of the given name: "patch" sets each member of an
// object below the path, every other name puts the value at the path. A patch at the root sets
// its members as paths too, so a multi-path update ({"state/layout": ...}) lands nested, where
// it was written. A put at the root replaces the copy with an object, empties it with null and
// leaves it alone otherwise. Data that would put a key more than kMaxKeyLevels below the root
// fails with design::FormatError and changes nothing.
void applyStreamEvent(design::Json& tree, const QString& name, const design::Json& event);

} // namespace mivo::cloud::collaboration
