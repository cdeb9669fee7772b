#pragma once

#include "app/design/json.h"

#include <cstdint>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace mivo::editor {

// One step from a JSON value to a part of it: a member name of an object or an index into a list.
using JsonStep = std::variant<std::string, std::int64_t>;
// The steps from the root of a design document to one of its values.
using JsonPath = std::vector<JsonStep>;

JsonPath operator+(JsonPath path, JsonStep step);

// The value at the path, or nullptr when a step does not fit (a missing member, an index
// outside the list, a step of the wrong kind).
const design::Json* jsonAt(const design::Json& root, const JsonPath& path);

// Writes the value at the path. On the way a missing member of an object is created, as a list
// when the next step is an index, else as an object; any other step that does not fit ends the
// walk and nothing is written. An existing member keeps its place, a new one goes last; a list
// entry is written only inside the list. Answers whether it wrote.
bool setJsonAt(design::Json& root, const JsonPath& path, design::Json value);

// A copy that shares nothing with its source, made through text so that every member keeps its
// order and every number its kind.
design::Json deepCopyJson(const design::Json& value);

} // namespace mivo::editor
