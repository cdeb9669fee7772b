/*
 * Walks a slash path through a JSON tree to set or remove one member, and turns a stream event
 * into one or more such writes. The depth check comes before the first write, so a refused event
 * leaves the tree as it was. A patch becomes one setPath call per member, and a key that holds
 * slashes splits into further levels there.
 */
#include "app/cloud/collaboration_tree.h"

#include "app/design/errors.h"
#include "platform/bounded_json.h"

#include <QStringList>
#include <string>

namespace mivo::cloud::collaboration {

using design::Json;

void setPath(Json& tree, const QString& path, const Json& value) {
    const QStringList parts = path.split(u'/', Qt::SkipEmptyParts);
    if (parts.isEmpty()) {
        return;
    }
    if (!tree.is_object()) {
        tree = Json::object();
    }
    Json* node = &tree;
    for (qsizetype index = 0; index + 1 < parts.size(); ++index) {
        // A missing member appears as null here and then becomes an object, so removing "a/b" from
        // {} leaves {"a":{}}.
        Json& member = (*node)[parts[index].toStdString()];
        if (!member.is_object()) {
            member = Json::object();
        }
        node = &member;
    }
    const std::string last = parts.last().toStdString();
    if (value.is_null()) {
        node->erase(last);
    } else {
        (*node)[last] = value;
    }
}

void applyStreamEvent(Json& tree, const QString& name, const Json& event) {
    const Json* pathValue = design::json::present(event, "path");
    const QString path = pathValue && pathValue->is_string() ? design::json::toQString(*pathValue)
                                                             : QStringLiteral("/");
    const Json* present = design::json::present(event, "data");
    // "/state/layout" has 2 levels, so its data may nest 30 deep.
    const qsizetype levels = path.split(u'/', Qt::SkipEmptyParts).size();
    // Checked before anything is copied; the count itself keeps its own stack.
    if (present && levels + platform::nestingDepth(*present) > kMaxKeyLevels) {
        throw design::FormatError("Realtime event data nests more than " +
                                  std::to_string(kMaxKeyLevels) + " key levels deep.");
    }
    // An event without data counts as null: a put then removes the member at its path.
    const Json value = present ? *present : Json();
    const bool atRoot = levels == 0;
    if (name == QLatin1String("patch") && value.is_object()) {
        for (const auto& [key, member] : value.items()) {
            setPath(tree, path + u'/' + QString::fromStdString(key), member);
        }
    } else if (atRoot) {
        if (value.is_object()) {
            tree = value;
        } else if (value.is_null()) {
            tree = Json::object();
        }
    } else {
        setPath(tree, path, value);
    }
}

} // namespace mivo::cloud::collaboration
