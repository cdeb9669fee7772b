// The realtime database's event stream: bytes arrive in three pieces (cut where the first two
// bytes say) and are cut into events by a parser whose line and event limits the next two bytes
// set. Any bytes give events or a FormatError, never a crash; an event always has data, neither
// its name nor its data holds a line end, and no event is larger than its limit.
#include "app/cloud/server_sent_event_parser.h"
#include "app/design/errors.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace mivo::cloud;
    if (size < 4) {
        return 0;
    }
    const ServerSentEventParser::Limits limits{1 + data[2] % 96, 1 + data[3] % 192};
    const QByteArray bytes(reinterpret_cast<const char*>(data) + 4, qsizetype(size - 4));
    const qsizetype first = data[0] % (bytes.size() + 1);
    const qsizetype second = first + data[1] % (bytes.size() - first + 1);
    ServerSentEventParser parser(limits);
    for (const QByteArray& piece :
         {bytes.left(first), bytes.mid(first, second - first), bytes.mid(second)}) {
        try {
            for (const ServerSentEvent& event : parser.feed(piece)) {
                if (event.data.isEmpty() || event.name.contains(u'\n') ||
                    event.name.contains(u'\r') || event.data.contains(u'\n') ||
                    event.data.contains(u'\r') || event.data.toUtf8().size() > limits.eventBytes ||
                    event.name.toUtf8().size() > limits.lineBytes) {
                    std::abort();
                }
            }
        } catch (const mivo::design::FormatError&) {
            parser.reset();
        }
    }
    return 0;
}
