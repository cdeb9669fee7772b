#pragma once

#include "platform/bounded_json.h"

// devcloud reads every body through the shared depth-bounded reader.
namespace devcloud {

using Json = nlohmann::ordered_json;
using platform::BoundedJson;
using platform::nestingDepth;
using platform::parseBoundedJson;

// How deeply the bodies of ordinary calls may nest. The deepest body the booth sends, a
// document of the database's 20 map levels inside a commit, nests about 70 levels.
inline constexpr int kMaxBodyDepth = 100;

} // namespace devcloud
