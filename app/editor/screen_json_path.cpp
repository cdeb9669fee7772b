/*
 * Walks a JSON tree along a path of names and indices, to read one value or to write one, and
 * copies whole trees. Reader and writer hold each step to the same rule: a name fits only an
 * object, an index only a list and only inside its bounds. The writer also looks one step ahead,
 * so that it can create a missing member as the right kind of container.
 */
#include "app/editor/screen_json_path.h"

namespace mivo::editor {

using design::Json;

// The path is taken by value, so the caller's own path stays as it was and can be extended again
// for a sibling.
JsonPath operator+(JsonPath path, JsonStep step) {
    path.push_back(std::move(step));
    return path;
}

const Json* jsonAt(const Json& root, const JsonPath& path) {
    const Json* node = &root;
    for (const JsonStep& step : path) {
        if (const auto* name = std::get_if<std::string>(&step)) {
            if (!node->is_object()) {
                return nullptr;
            }
            const auto found = node->find(*name);
            if (found == node->end()) {
                return nullptr;
            }
            node = &*found;
        } else {
            const std::int64_t index = std::get<std::int64_t>(step);
            // The sign is tested before the cast to std::size_t, which would turn -1 into a huge
            // index.
            if (!node->is_array() || index < 0 || index >= std::int64_t(node->size())) {
                return nullptr;
            }
            node = &(*node)[std::size_t(index)];
        }
    }
    // Points into root, so it holds only as long as that tree is alive and not restructured. An
    // empty path gives root itself.
    return node;
}

bool setJsonAt(Json& root, const JsonPath& path, Json value) {
    if (path.empty()) {
        return false;
    }
    Json* node = &root;
    // Stops one step short, because the last step is assigned below rather than entered. Writing 5
    // at "a", "b" into an empty object first creates "a" as an object and then sets "b" in it.
    for (std::size_t i = 0; i + 1 < path.size(); ++i) {
        const JsonStep& step = path[i];
        if (const auto* name = std::get_if<std::string>(&step)) {
            if (!node->is_object()) {
                return false;
            }
            if (!node->contains(*name)) {
                const bool listNext = std::holds_alternative<std::int64_t>(path[i + 1]);
                (*node)[*name] = listNext ? Json::array() : Json::object();
            }
            node = &(*node)[*name];
        } else {
            const std::int64_t index = std::get<std::int64_t>(step);
            if (!node->is_array() || index < 0 || index >= std::int64_t(node->size())) {
                return false;
            }
            node = &(*node)[std::size_t(index)];
        }
        // A plain value in the way, null included, is not replaced by a container.
        if (!node->is_object() && !node->is_array()) {
            return false;
        }
    }
    const JsonStep& last = path.back();
    if (const auto* name = std::get_if<std::string>(&last)) {
        if (!node->is_object()) {
            return false;
        }
        (*node)[*name] = std::move(value);
        return true;
    }
    const std::int64_t index = std::get<std::int64_t>(last);
    if (!node->is_array() || index < 0 || index >= std::int64_t(node->size())) {
        return false;
    }
    (*node)[std::size_t(index)] = std::move(value);
    return true;
}

Json deepCopyJson(const Json& value) {
    return design::json::parse(design::json::dump(value));
}

} // namespace mivo::editor
