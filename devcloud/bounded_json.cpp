#include "devcloud/bounded_json.h"

#include <algorithm>

namespace devcloud {

BoundedJson parseBoundedJson(std::string_view text, int maxDepth) {
    BoundedJson out;
    // The parser tells the depth of every object and array it starts (0 for the outermost);
    // one that would go past the bound is dropped with all it holds, and the parse fails.
    const Json::parser_callback_t bound = [&](int depth, Json::parse_event_t event, Json&) {
        if ((event == Json::parse_event_t::object_start ||
             event == Json::parse_event_t::array_start) &&
            depth >= maxDepth) {
            out.tooDeep = true;
            return false;
        }
        return true;
    };
    Json parsed = Json::parse(text, bound, false);
    if (!out.tooDeep && !parsed.is_discarded()) {
        out.value = std::move(parsed);
    }
    return out;
}

int nestingDepth(const Json& value) {
    if (!value.is_structured()) {
        return 0;
    }
    int deepest = 0;
    for (const auto& item : value) {
        deepest = std::max(deepest, nestingDepth(item));
    }
    return deepest + 1;
}

} // namespace devcloud
