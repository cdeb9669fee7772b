#include "platform/bounded_json.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace platform {

BoundedJson parseBoundedJson(std::string_view text, int maxDepth) {
    using Json = BoundedJsonValue;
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
    try {
        Json parsed = Json::parse(text, bound);
        if (!out.tooDeep && !parsed.is_discarded()) {
            out.value = std::move(parsed);
        }
    } catch (const Json::exception& error) {
        out.error = error.what();
    }
    return out;
}

int nestingDepth(const BoundedJsonValue& value) {
    int deepest = 0;
    std::vector<std::pair<const BoundedJsonValue*, int>> pending{{&value, 0}};
    while (!pending.empty()) {
        const auto [node, above] = pending.back();
        pending.pop_back();
        if (!node->is_structured()) {
            continue;
        }
        deepest = std::max(deepest, above + 1);
        for (const auto& item : *node) {
            pending.emplace_back(&item, above + 1);
        }
    }
    return deepest;
}

} // namespace platform
