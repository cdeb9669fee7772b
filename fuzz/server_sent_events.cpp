// The realtime database's event stream: bytes arrive in three pieces (cut where the first two
// bytes say) and are cut into events. Any bytes give events or a FormatError, never a crash; an
// event always has data, and neither its name nor its data holds a line end.
#include "app/cloud/server_sent_event_parser.h"
#include "app/design/errors.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace mivo::cloud;
    if (size < 2) {
        return 0;
    }
    const QByteArray bytes(reinterpret_cast<const char*>(data) + 2, qsizetype(size - 2));
    const qsizetype first = data[0] % (bytes.size() + 1);
    const qsizetype second = first + data[1] % (bytes.size() - first + 1);
    ServerSentEventParser parser;
    for (const QByteArray& piece :
         {bytes.left(first), bytes.mid(first, second - first), bytes.mid(second)}) {
        try {
            for (const ServerSentEvent& event : parser.feed(piece)) {
                if (event.data.isEmpty() || event.name.contains(u'\n') ||
                    event.name.contains(u'\r') || event.data.contains(u'\n') ||
                    event.data.contains(u'\r')) {
                    std::abort();
                }
            }
        } catch (const mivo::design::FormatError&) {
            parser.reset();
        }
    }
    return 0;
}
