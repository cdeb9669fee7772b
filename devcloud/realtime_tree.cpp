/*
 * Keeps one JSON tree in memory and writes it whole to a single SQLite row after a set or update.
 * A recursive write walks down the path's parts and prunes emptied objects on its way back up, so
 * a removed leaf takes its emptied parents along. Reads walk the copy in memory; the database is
 * read once, on construction.
 */
#include "devcloud/realtime_tree.h"

#include "devcloud/text_util.h"

#include <stdexcept>

namespace devcloud {
namespace {

bool allowedKey(std::string_view key) {
    // Bytes are compared unsigned, so those of a multi-byte UTF-8 character (0x80 and up) pass
    // instead of counting as below 0x20.
    for (const unsigned char c : key) {
        if (c < 0x20 || c == 0x7f || c == '.' || c == '$' || c == '#' || c == '[' || c == ']') {
            return false;
        }
    }
    return true;
}

bool absent(const Json& value) {
    return value.is_null() || (value.is_object() && value.empty());
}

// Drops null members and emptied objects below a written value, as the hosted database never
// stores them.
Json normalised(const Json& value) {
    if (!value.is_object()) {
        return value;
    }
    Json out = Json::object();
    for (const auto& [key, item] : value.items()) {
        // Children are cleaned first, so emptiness travels upwards: {"a":{"b":null}} loses b, then
        // a, and ends as null. Arrays are returned as they are, nulls included.
        Json child = normalised(item);
        if (!absent(child)) {
            out[key] = std::move(child);
        }
    }
    return out.empty() ? Json(nullptr) : out;
}

void setAt(Json& node, const RealtimePath& path, std::size_t index, const Json& value) {
    if (index == path.size()) {
        node = normalised(value);
        return;
    }
    // A scalar or array in the way is replaced by an object, but a removal stops here, as nothing
    // exists below it.
    if (!node.is_object()) {
        if (value.is_null()) {
            return;
        }
        node = Json::object();
    }
    // Indexing creates a missing child as null; the check after the recursion erases it again, so
    // removing an unknown key leaves no trace.
    Json& child = node[path[index]];
    setAt(child, path, index + 1, value);
    if (absent(child)) {
        node.erase(path[index]);
    }
    if (node.empty()) {
        node = nullptr;
    }
}

} // namespace

std::optional<RealtimePath> parseRealtimePath(std::string_view path) {
    RealtimePath parts;
    for (const auto& part : split(path, '/')) {
        if (part.empty()) {
            continue;
        }
        if (!allowedKey(part)) {
            return std::nullopt;
        }
        parts.push_back(part);
    }
    // No parts at all, as from "/", addresses the root and is distinct from nullopt.
    return parts;
}

std::string joinRealtimePath(const RealtimePath& parts) {
    if (parts.empty()) {
        return "/";
    }
    std::string out;
    for (const auto& part : parts) {
        out += "/" + part;
    }
    return out;
}

bool isPrefixOf(const RealtimePath& prefix, const RealtimePath& path) {
    if (prefix.size() > path.size()) {
        return false;
    }
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        if (prefix[i] != path[i]) {
            return false;
        }
    }
    return true;
}

RealtimeTree::RealtimeTree(Database& database) : database_(database) {
    auto guard = database_.lock();
    database_.db().exec(
        "CREATE TABLE IF NOT EXISTS realtime_tree(id INTEGER PRIMARY KEY CHECK(id = 1), "
        "tree TEXT NOT NULL)");
    SQLite::Statement query(database_.db(), "SELECT tree FROM realtime_tree WHERE id = 1");
    if (query.executeStep()) {
        root_ = Json::parse(query.getColumn(0).getString(), nullptr, false);
        // Parsing runs with exceptions off, so bad text shows up as a discarded value. Without a
        // stored row the root stays null.
        if (root_.is_discarded()) {
            throw std::runtime_error("the stored realtime tree is damaged");
        }
    }
}

Json RealtimeTree::get(const RealtimePath& path) const {
    const Json* node = &root_;
    for (const auto& part : path) {
        // The const operator[] must not be used with a missing key, so membership is checked
        // first.
        if (!node->is_object() || !node->contains(part)) {
            return nullptr;
        }
        node = &(*node)[part];
    }
    return *node;
}

void RealtimeTree::set(const RealtimePath& path, const Json& value) {
    setAt(root_, path, 0, value);
    save();
}

void RealtimeTree::update(const RealtimePath& path, const Json& members) {
    for (const auto& [key, value] : members.items()) {
        const auto relative = parseRealtimePath(key);
        if (!relative) {
            throw std::invalid_argument("invalid key " + key);
        }
        RealtimePath full = path;
        full.insert(full.end(), relative->begin(), relative->end());
        setAt(root_, full, 0, value);
    }
    save();
}

void RealtimeTree::save() {
    auto guard = database_.lock();
    SQLite::Statement write(database_.db(), "INSERT INTO realtime_tree(id, tree) VALUES(1, ?) "
                                            "ON CONFLICT(id) DO UPDATE SET tree = excluded.tree");
    write.bind(1, root_.dump());
    write.exec();
}

} // namespace devcloud
