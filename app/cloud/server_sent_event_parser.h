#pragma once

#include <QByteArray>
#include <QString>
#include <vector>

namespace mivo::cloud {

struct ServerSentEvent {
    QString name; // empty when the event named none
    QString data; // its data lines, trimmed and joined with nothing between them

    bool operator==(const ServerSentEvent&) const = default;
};

// Cuts an event stream's body, fed in pieces as they arrive, into events. A line ends at a line
// feed, a carriage return or both (a carriage return at the end of one piece and a line feed at
// the start of the next make one line end). "event:" names the event, "data:" adds to its data,
// other lines (comments such as ": ping", unknown fields) are ignored, and an empty line ends
// the event; an event without data is dropped. A line that is not UTF-8, a line longer than the
// line limit and an event whose data lines add up to more than the event limit fail with
// design::FormatError, before more than the limit is held. What follows the last line end waits
// for the next piece.
class ServerSentEventParser {
  public:
    struct Limits {
        qsizetype lineBytes = 8 << 20;  // the line end not counted
        qsizetype eventBytes = 8 << 20; // the data lines' bytes, as they came
    };

    ServerSentEventParser() = default;
    explicit ServerSentEventParser(Limits limits) : limits_(limits) {}

    std::vector<ServerSentEvent> feed(const QByteArray& piece);
    void reset();

  private:
    void takeLine(const QByteArray& line, std::vector<ServerSentEvent>& events);

    Limits limits_;
    QByteArray partial_;
    qsizetype dataBytes_ = 0;
    bool afterCarriageReturn_ = false;
    QString name_;
    QString data_;
};

} // namespace mivo::cloud
