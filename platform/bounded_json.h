#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

// JSON from outside, parsed with a bound on how deeply it nests. The bound is checked while the
// text is parsed (the parser itself keeps its stack on the heap), so no value that is then
// copied, compared, written out or walked recursively can be deep enough to run the program out
// of stack. The booth and the local cloud back end both read through it.
namespace platform {

using BoundedJsonValue = nlohmann::ordered_json;

struct BoundedJson {
    std::optional<BoundedJsonValue> value; // absent when the text is not JSON or nests too deeply
    bool tooDeep = false;
    std::string error; // the decoder's message when the text is not JSON
};

// Every object and array is one level: "1" nests 0 levels, "[1]" one, "{"a": [1]}" two.
BoundedJson parseBoundedJson(std::string_view text, int maxDepth);

// The levels a value nests (as above), walked without recursion.
int nestingDepth(const BoundedJsonValue& value);

} // namespace platform
