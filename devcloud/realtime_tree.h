#pragma once

#include "devcloud/database.h"

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

// The realtime database's one JSON tree. A node is addressed by its path parts; a node that is
// null or an empty object does not exist, so writes prune emptied parents the way the hosted
// database does. With a data folder the tree is kept in devcloud's database after each write.
namespace devcloud {

using Json = nlohmann::ordered_json;
using RealtimePath = std::vector<std::string>;

// The parts of a slash path with empty parts dropped; absent when a part holds a character the
// database does not allow in keys (". $ # [ ]" or a control character).
std::optional<RealtimePath> parseRealtimePath(std::string_view path);
std::string joinRealtimePath(const RealtimePath& parts); // "/a/b", "/" for none
bool isPrefixOf(const RealtimePath& prefix, const RealtimePath& path);

class RealtimeTree {
  public:
    explicit RealtimeTree(Database& database);

    // The value at a path, null when there is none. Callers hold no lock of the tree: each call
    // is one step; writes and the events they cause are ordered by the caller's own lock.
    Json get(const RealtimePath& path) const;
    // Replaces the value at the path; null removes it.
    void set(const RealtimePath& path, const Json& value);
    // Each member of the object is set at path + its key, which may itself hold slashes.
    void update(const RealtimePath& path, const Json& members);

  private:
    void save();

    Database& database_;
    Json root_ = nullptr;
};

} // namespace devcloud
