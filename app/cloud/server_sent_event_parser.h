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
// the event; an event without data is dropped. A line that is not UTF-8 fails with
// design::FormatError. What follows the last line end waits for the next piece.
class ServerSentEventParser {
  public:
    std::vector<ServerSentEvent> feed(const QByteArray& piece);
    void reset();

  private:
    void takeLine(const QByteArray& line, std::vector<ServerSentEvent>& events);

    QByteArray partial_;
    bool afterCarriageReturn_ = false;
    QString name_;
    QString data_;
};

} // namespace mivo::cloud
