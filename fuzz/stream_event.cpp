// The events of the realtime stream as they change the booth's copy of an event's collaboration
// node: the first byte picks the event's name ("put", "patch" or another), the rest is the
// event's JSON. Any event changes the copy or leaves it alone, never a crash; the copy stays an
// object, and its text can always be written.
#include "app/cloud/collaboration_tree.h"
#include "app/design/errors.h"
#include "app/design/json.h"

#include <array>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace mivo;
    if (size == 0) {
        return 0;
    }
    static const std::array<QString, 3> names = {u"put"_qs, u"patch"_qs, u"keep-alive"_qs};
    // Read as the service reads an event's data.
    const auto event =
        design::json::tryParse(std::string_view(reinterpret_cast<const char*>(data) + 1, size - 1),
                               cloud::collaboration::kMaxEventDepth);
    if (!event) {
        return 0;
    }
    design::Json tree = design::json::parse(R"({"state":{"details":{"eventName":"Party"}}})");
    try {
        cloud::collaboration::applyStreamEvent(tree, names[data[0] % names.size()], *event);
        cloud::collaboration::applyStreamEvent(tree, names[(data[0] / 3) % names.size()], *event);
    } catch (const design::FormatError&) {
    }
    if (!tree.is_object()) {
        std::abort();
    }
    design::json::dump(tree);
    return 0;
}
