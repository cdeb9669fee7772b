#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string_view>

// JSON from outside, parsed with a bound on how deeply it nests. The bound is checked while the
// text is parsed (the parser itself keeps its stack on the heap), so no value that devcloud
// goes on to copy, compare, write out or walk recursively can be deep enough to run it out of
// stack.
namespace devcloud {

using Json = nlohmann::ordered_json;

// How deeply the bodies of ordinary calls may nest. The deepest body the booth sends, a
// document of the database's 20 map levels inside a commit, nests about 70 levels.
inline constexpr int kMaxBodyDepth = 100;

struct BoundedJson {
    std::optional<Json> value; // absent when the text is not JSON or nests too deeply
    bool tooDeep = false;
};

// Every object and array is one level: "1" nests 0 levels, "[1]" one, "{"a": [1]}" two.
BoundedJson parseBoundedJson(std::string_view text, int maxDepth);

// The levels a value nests (as above); only for values already bounded.
int nestingDepth(const Json& value);

} // namespace devcloud
