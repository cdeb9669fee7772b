/*
 * Turns stream bytes into events in two steps: feed gathers bytes in partial_ up to a line end,
 * and takeLine decodes the line and either adds to the pending event or, on an empty line, hands
 * it out. Unfinished work lives in the members, so a piece may end anywhere. When feed throws, the
 * events already cut from that piece are lost and the half-read state stays until reset.
 */
#include "app/cloud/server_sent_event_parser.h"

#include "app/design/errors.h"

#include <QStringDecoder>
#include <string>

namespace mivo::cloud {

namespace {

// Takes whole lines only, so a character split between pieces is complete again by now. Stateless
// makes a sequence cut off at the line's end an error instead of holding it back for a later call.
QString decodeLine(const QByteArray& line) {
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(line);
    if (decoder.hasError()) {
        throw design::FormatError("The realtime event stream holds text that is not UTF-8.");
    }
    return text;
}

} // namespace

std::vector<ServerSentEvent> ServerSentEventParser::feed(const QByteArray& piece) {
    std::vector<ServerSentEvent> events;
    for (const char byte : piece) {
        if (byte == '\n' && afterCarriageReturn_) {
            afterCarriageReturn_ = false; // the second half of CR LF
            continue;
        }
        afterCarriageReturn_ = byte == '\r';
        if (byte == '\n' || byte == '\r') {
            takeLine(partial_, events);
            // Emptied, not let go: the next line reuses the buffer.
            partial_.resize(0);
        } else {
            // Checked before the append, so a line of exactly lineBytes still passes.
            if (partial_.size() >= limits_.lineBytes) {
                throw design::FormatError("The realtime event stream holds a line longer than " +
                                          std::to_string(limits_.lineBytes) + " bytes.");
            }
            partial_.append(byte);
        }
    }
    return events;
}

void ServerSentEventParser::reset() {
    partial_.clear();
    afterCarriageReturn_ = false;
    name_.clear();
    data_.clear();
    dataBytes_ = 0;
}

void ServerSentEventParser::takeLine(const QByteArray& bytes,
                                     std::vector<ServerSentEvent>& events) {
    const QString line = decodeLine(bytes);
    if (line.isEmpty()) {
        if (!data_.isEmpty()) {
            events.push_back(ServerSentEvent{name_, data_});
        }
        name_.clear();
        data_.clear();
        dataBytes_ = 0;
    } else if (line.startsWith(QLatin1String("event:"))) {
        name_ = line.mid(6).trimmed();
    } else if (line.startsWith(QLatin1String("data:"))) {
        // Counts the raw line with its field name: "data: 1" adds 7 bytes, though only "1" is
        // kept.
        dataBytes_ += bytes.size();
        if (dataBytes_ > limits_.eventBytes) {
            throw design::FormatError("The realtime event stream holds an event larger than " +
                                      std::to_string(limits_.eventBytes) + " bytes.");
        }
        data_ += line.mid(5).trimmed();
    }
}

} // namespace mivo::cloud
